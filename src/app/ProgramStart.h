// Start-up steps of the program that need no other service: the strings tables and the log level.
#pragma once

#include <QLocale>

class KMSharedUserDefaultsController;

namespace km::app {

// The setting that turns on debug and verbose log lines; without it the log keeps error, warning
// and info lines.
inline constexpr const char *kVerboseLoggingKey = "KMVerboseLogging";

// Installs the built-in strings table of the locale, or the English one when the locale has none,
// so that no key is ever shown as text. False only when no table could be loaded.
bool installProgramTranslations(const QLocale &locale = QLocale());

// Sets the process-wide log level from the verbose-logging setting.
void applyLogLevelSetting(const KMSharedUserDefaultsController &settings);

} // namespace km::app
