// What the last good refresh of a subscribed calendar saw, kept in the caches folder
// ("ICSSubscriptions/<SHA-256 of the address>.json"): the address, the calendar's object URI, the
// server's ETag and Last-Modified, and the SHA-256 of the body that was imported. The next refresh
// asks with If-None-Match / If-Modified-Since and skips the import of an unchanged body.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace km::sync {

struct ICSSubscriptionValidators {
    QString address;
    QString calendarURI;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray bodySHA256; // hex

    // The entry of the address; none when there is none or it is unreadable.
    static std::optional<ICSSubscriptionValidators> load(const QString &address);
    // Written by temporary file and rename; false when it could not be written.
    bool store() const;
    static void remove(const QString &address);
    static QString pathForAddress(const QString &address);
    static QByteArray digestOfBody(const QByteArray &body);
};

} // namespace km::sync
