// Start-up registrations of the time panes' controls: the alarm rows and the expanded date picker
// window the time chooser and its date pickers are given through their factories.
#pragma once

namespace TimePaneControls {

// Main thread; again replaces what was registered.
void registerServices();

} // namespace TimePaneControls
