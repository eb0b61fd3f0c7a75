// Start-up registrations of the time panes' controls: the alarm rows, the expanded date picker
// window, the custom repeat editor and the zone pickers the time chooser and its date pickers are
// given through their factories.
#pragma once

namespace TimePaneControls {

// Main thread; again replaces what was registered.
void registerServices();

} // namespace TimePaneControls
