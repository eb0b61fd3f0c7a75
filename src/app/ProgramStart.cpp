/*
 * Runs independent start-up steps: loading text tables, hooking two problem reports up to user
 * notifications, and setting the log filter. The two install functions only register callbacks; a
 * notification is built later, when the settings layer or the calendar folder layer reports a
 * problem. Both look up their texts at that moment, so a strings table has to be installed by
 * then.
 */
#include "app/ProgramStart.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QCoreApplication>
#include <QCryptographicHash>

namespace km::app {

bool installProgramTranslations(const QLocale &locale)
{
    if (km::installTranslations(km::kBuiltInTranslations, locale))
        return true;
    // Reached only when the locale has no table of its own, so the result is false only if the
    // English table fails too.
    return km::installTranslations(km::kBuiltInTranslations, QLocale(QLocale::English, QLocale::UnitedStates));
}

QString keyringNoticeIdentifier() { return QStringLiteral("Alert-KeyringLocked"); }

void installKeyringNotice()
{
    // Kept for the life of the process: a second call finds a non-zero token and adds no second
    // observer, which would deliver the notice twice.
    static km::NotificationCenter::Token token = 0;
    if (token)
        return;
    token = km::NotificationCenter::defaultCenter().observe(
        KMDefaultKeys::kKeyringProblemNotification, nullptr, QCoreApplication::instance(), [](const km::Notification &) {
            km::unotify::UserNotification n;
            n.identifier = keyringNoticeIdentifier();
            n.title = KMLocalizedString(QStringLiteral("KeyringLockedTitle"));
            n.informativeText = KMLocalizedString(QStringLiteral("KeyringLockedText"));
            km::unotify::UserNotificationCenter::defaultUserNotificationCenter()->deliverNotification(n);
        });
}

QString unreadableFolderNoticeIdentifier(const QString &path)
{
    // The same path always gives the same identifier, and different folders get different ones.
    // Sixteen hex digits are the first 8 bytes of the hash, which keeps the identifier short
    // whatever the path's length.
    return QStringLiteral("Alert-UnreadableFolder-") +
           QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

void installUnreadableFolderNotice()
{
    km::syscal::setUnreadableFolderHandler([](const QString &path, const QString &reason) {
        // The handler may run on any thread. With the application object as context the lambda
        // runs on the main thread, and it holds its own copies of both strings because the
        // references may be gone by then.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [path, reason] {
            km::unotify::UserNotification n;
            n.identifier = unreadableFolderNoticeIdentifier(path);
            n.title = KMLocalizedString(QStringLiteral("UnreadableFolderTitle"));
            // Both values go in with one call, so a "%1" or "%2" inside a folder's path is not
            // taken for a placeholder.
            n.informativeText = KMLocalizedString(QStringLiteral("UnreadableFolderText")).arg(path, reason);
            km::unotify::UserNotificationCenter::defaultUserNotificationCenter()->deliverNotification(n);
        });
    });
}

void applyLogLevelSetting(const KMSharedUserDefaultsController &settings)
{
    int levels = km::log::Error | km::log::Warning | km::log::Info;
    if (settings.boolForKey(QString::fromLatin1(kVerboseLoggingKey)))
        levels |= km::log::Debug | km::log::Verbose;
    km::log::setLevelFilter(levels);
}

} // namespace km::app
