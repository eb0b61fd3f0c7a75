// Start-up steps of the program that need no other service: the strings tables and the log level.
#pragma once

#include <QLocale>
#include <QString>

class KMSharedUserDefaultsController;

namespace km::app {

// The setting that turns on debug and verbose log lines; without it the log keeps error, warning
// and info lines.
inline constexpr const char *kVerboseLoggingKey = "KMVerboseLogging";

// Installs the built-in strings table of the locale, or the English one when the locale has none,
// so that no key is ever shown as text. False only when no table could be loaded.
bool installProgramTranslations(const QLocale &locale = QLocale());

// Shows one notification when the keyring refuses or does not answer the start-up lookup of the
// installation identifier, saying what does not work until it is unlocked. Call before
// KMDefaultKeys::initializeDefaults(); the notification is delivered on the main thread.
void installKeyringNotice();
QString keyringNoticeIdentifier();

// Shows a calendar folder that cannot be read (its events are missing until it can) in a
// notification, once each time the folder layer reports it; from any thread.
void installUnreadableFolderNotice();
QString unreadableFolderNoticeIdentifier(const QString &path);

// Sets the process-wide log level from the verbose-logging setting.
void applyLogLevelSetting(const KMSharedUserDefaultsController &settings);

} // namespace km::app
