// The daily look for a message published for all users: a small JSON file under the message
// server's base address (the setting kBaseAddressKey, no default: without it nothing is asked).
// The last downloaded file is kept as "message.txt" in the caches folder and evaluated at each
// check while it is younger than the check's interval; an older one is fetched again. A message
// that is due and newer than the last one shown becomes the notification "Alert-ServerMessage"
// with a "View" button. Failures end the check silently. Main thread.
#pragma once

#include "platform/base/Date.h"

#include <QObject>
#include <QString>
#include <functional>

class KMSharedUserDefaultsController;

namespace km::unotify {
class UserNotificationCenter;
}

namespace km::app {

class ServerMessageCheck : public QObject {
    Q_OBJECT
public:
    static inline const QString kCheckKey = QStringLiteral("KMMessageCheck");
    static inline const QString kLastMessageIDKey = QStringLiteral("KMMessageLastMessageID");
    static inline const QString kBaseAddressKey = QStringLiteral("KMMessageServerBaseAddress");
    static inline const QString kMessagePath = QStringLiteral("/Messages/almander_OSX_paid.txt");
    static inline const QString kCacheFileName = QStringLiteral("message.txt");
    static constexpr double kInterval = 86400.0;
    static constexpr unsigned kPriority = 2;
    static constexpr double kTimeout = 60.0;
    // Replies and cached files above this size are not read.
    static constexpr qint64 kMaximumMessageSize = 64 * 1024;

    // The scheduler's registration (periodic block, start-up block, interval, priority, key).
    using AddPeriodicBlock = std::function<void(std::function<void()> periodic, std::function<void()> startup,
                                                double interval, unsigned priority, const QString &key)>;

    ServerMessageCheck(KMSharedUserDefaultsController *defaults, km::unotify::UserNotificationCenter *center,
                       const QString &cachesFolder, QObject *parent = nullptr);

    // Registers the check to run once after launch and then daily under kCheckKey.
    void setupMessageCheck(const AddPeriodicBlock &addPeriodicBlock);
    void setupMessageLocalNotificationOnBackground() {}

    // Evaluates a fresh cached file, else downloads.
    void messageCheck();
    // Shows the message of a message file's text when it is due and new; true when shown.
    bool evaluateMessageText(const QString &text);

    QString cacheFilePath() const;

Q_SIGNALS:
    // A check has ended, whatever came of it (after its download, when it made one).
    void checkEnded();

private:
    void download();
    void downloadEnded(const QByteArray &data);
    // Writes the file atomically; false when that failed.
    bool writeCache(const QString &text) const;
    // The cached text when the file is readable, not empty and younger than the interval.
    QString freshCachedText() const;

    KMSharedUserDefaultsController *m_defaults;
    km::unotify::UserNotificationCenter *m_center;
    QString m_cachesFolder;
};

} // namespace km::app
