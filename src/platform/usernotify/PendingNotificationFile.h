// The centre's list of scheduled notifications on disk ("ScheduledNotifications.data" in the
// app-group container): a keyed archive of the list, written whole after every change through a
// temporary file and a rename, readable by the user only. Read back at the next start as outside
// input: only notification classes, within the coder's limits; a file that does not read is
// renamed "….corrupt", logged, and the list starts empty.
#pragma once

#include "platform/usernotify/UserNotification.h"

#include <QList>
#include <QString>

namespace km::unotify {

class PendingNotificationFile {
public:
    static inline const QString kFileName = QStringLiteral("ScheduledNotifications.data");
    static constexpr qint64 kMaximumBytes = 8 * 1024 * 1024;

    explicit PendingNotificationFile(QString path) : m_path(std::move(path)) {}
    // The file in the app-group container.
    static QString defaultPath();

    const QString &path() const { return m_path; }
    // The list stored (empty when there is no file, or it was corrupt and has been set aside). Call
    // it before any save of this run: it also removes the temporaries of saves cut short.
    QList<UserNotification> load() const;
    // Replaces the file with the list; false (logged) when it could not be written.
    bool save(const QList<UserNotification> &notifications) const;

private:
    QString m_path;
};

} // namespace km::unotify
