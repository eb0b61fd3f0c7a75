// Ends the Qt event loop cleanly on SIGTERM and SIGINT.
#pragma once

namespace km::app {

// Installs handlers that turn SIGTERM/SIGINT into QCoreApplication::quit() on the main thread
// (self-pipe, so the handler itself does only an async-signal-safe write).
void installQuitOnSignals();

} // namespace km::app
