#include "eventkit/EKMirrorHost.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/usernotify/UserNotificationCenter.h"

quint64 EKMirrorHost::ekPrimaryKeyHasher(const QString &string)
{
    if (string.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("ekPrimaryKeyHasher no string"));
        return 0;
    }
    constexpr quint64 kOffsetBasis = 14695981039346656037ULL;
    constexpr quint64 kPrime = 1099511628211ULL;
    quint64 hash = kOffsetBasis;
    for (const QChar unit : string) {
        hash ^= unit.unicode();
        hash *= kPrime;
    }
    return hash;
}

void EKMirrorHost::reportEditConflict(const QString &eventTitle, const QStringList &fields)
{
    km::unotify::UserNotification alert;
    alert.identifier = kEditConflictAlertIdentifier;
    alert.title = KMLocalizedString(QStringLiteral("\u201C%1\u201D was changed by another program too")).arg(eventTitle);
    alert.informativeText = KMLocalizedString(QStringLiteral("The other program's %1 was kept."))
                                .arg(fields.join(QStringLiteral(", ")));
    KM_LOG_WARN(QStringLiteral("EventKitController: %1 (%2)").arg(alert.title, fields.join(QStringLiteral(", "))));
    km::MainQueue::async([alert] {
        if (auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter())
            center->deliverNotification(alert);
    });
}
