// The item editors as the Today list and the calendar views open them: the focus list's editors
// (a stored event in the event editor, null when the editor refuses it), the calendar views'
// factory of editors for new items, the event menus' move to another calendar, and the event
// editor's meeting questions and mail through the invitations.
#pragma once

#include <memory>

class IItemEditor;
class KMCalEvent;

namespace ItemEditorsRegistration {

// Main thread, once at start-up (main.cpp and the peers call the same); again replaces (tests).
void registerServices();
void unregisterServices();

// An event editor set up with the event, as its hosts take it; null when it refuses the event.
std::unique_ptr<IItemEditor> editorForEvent(KMCalEvent *event);

} // namespace ItemEditorsRegistration
