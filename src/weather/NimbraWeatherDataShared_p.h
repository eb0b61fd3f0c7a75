// Private to NimbraWeatherData's sources: the lock that keeps one report at a time configuring the
// shared formatters.
#pragma once

#include <mutex>

namespace nimbra::detail {

// Held while a report is configured and while the shared formatters' zones change (re-entrant:
// configuring a report sets its zone).
std::recursive_mutex &configureMutex();

} // namespace nimbra::detail
