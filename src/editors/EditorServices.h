// Start-up step of the item editors: the position source of the location search (GeoClue2) and
// the time panes' controls.
#pragma once

namespace EditorServices {

// Main thread, once at start-up; again replaces what was registered (tests).
void registerServices();

} // namespace EditorServices
