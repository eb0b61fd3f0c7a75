// Start-up registrations of the time panes' controls: the alarm rows (and later the custom repeat
// editor and the expanded date picker window) the time chooser is given through its factories.
#pragma once

namespace TimePaneControls {

// Main thread; again replaces what was registered.
void registerServices();

} // namespace TimePaneControls
