// The item editors as the Today list and the calendar views open them: the focus list's editors
// (a stored event or task in its editor, null when the editor refuses it), the calendar views'
// factory of editors for new events and tasks, the event menus' move to another calendar, and the event
// editor's meeting questions and mail through the invitations.
#pragma once

#include <memory>

class IItemEditor;
class KMCalEvent;
class KMCalTask;

namespace ItemEditorsRegistration {

// Main thread, once at start-up (main.cpp and the peers call the same); again replaces (tests).
void registerServices();
void unregisterServices();

// An event editor set up with the event, as its hosts take it; null when it refuses the event.
std::unique_ptr<IItemEditor> editorForEvent(KMCalEvent *event);
// A task editor set up with the task; null for a task that cannot be changed.
std::unique_ptr<IItemEditor> editorForTask(KMCalTask *task);

} // namespace ItemEditorsRegistration
