// The notes service's credentials as the main application stores them: a keyed archive under
// "EvernoteCredentials" in the shared settings, whose root object maps each service host to that
// host's credentials; the token itself is in the keyring (service = host, account = user id).
// Both programs use the class names below. The record is outside input: reading it checks its
// size, its classes and every field, and refuses note store addresses off the service host.
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace km::evernote {

inline const QString kEvernoteCredentialsKey = QStringLiteral("EvernoteCredentials");
inline const QString kEvernoteCredentialStoreClass = QStringLiteral("KMEvernoteCredentialStore");
inline const QString kEvernoteCredentialsClass = QStringLiteral("KMEvernoteCredentials");
// Longest archive read.
inline constexpr qint64 kMaximumCredentialsArchiveBytes = 64 * 1024;

// One host's credentials.
class EvernoteCredentials : public km::Codable {
public:
    QString host;
    QString edamUserId;
    QString noteStoreUrl;
    QString webApiUrlPrefix;
    std::optional<km::Date> expirationDate;

    QString archiveClassName() const override { return kEvernoteCredentialsClass; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
};

// The archive's root: host -> credentials under "store".
class EvernoteCredentialStore : public km::Codable {
public:
    QMap<QString, std::shared_ptr<EvernoteCredentials>> store;

    QString archiveClassName() const override { return kEvernoteCredentialStoreClass; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // The archive the main application writes.
    QByteArray archivedData() const;
};

// What a session needs of one host's stored credentials.
struct StoredCredentials {
    QString host;
    QString edamUserId;
    QUrl noteStoreUrl;
    QString webApiUrlPrefix;
    std::optional<km::Date> expirationDate;
};

// The credentials of serviceHost in the archive, or none with *problem saying why (without any
// address's query). Registers the two classes with the keyed coder on first use.
std::optional<StoredCredentials> credentialsForHost(const QByteArray &archive, const QString &serviceHost,
                                                    QString *problem);

} // namespace km::evernote
