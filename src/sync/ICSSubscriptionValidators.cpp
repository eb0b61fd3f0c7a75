/*
 * Persists one small JSON entry for each subscribed address, so that a refresh can tell whether
 * the feed has changed. Storing, loading and removing all find the file through pathForAddress,
 * which makes the address the only key. Loading treats the entry as a cache: one that is missing,
 * too large or written for another address is reported as absent. There is no lock or shared state
 * here beyond the files themselves.
 */
#include "sync/ICSSubscriptionValidators.h"

#include "foundation/FileManagerExpanded.h"
#include "foundation/LibCrypto.h"
#include "platform/base/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace km::sync {

namespace {
constexpr qint64 kMaxEntryBytes = 64 * 1024;
}

QString ICSSubscriptionValidators::pathForAddress(const QString &address)
{
    // Hashing gives a fixed name of 64 hex digits, whatever the length of the address and whatever
    // slashes or other characters it holds. Changing the hash or the encoding would orphan the
    // existing entries.
    const QByteArray name = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
    return cachesDirectory() + QStringLiteral("/ICSSubscriptions/") + QString::fromLatin1(name) + QStringLiteral(".json");
}

QByteArray ICSSubscriptionValidators::digestOfBody(const QByteArray &body)
{
    // The same SHA-256 from libcrypto, several times faster than Qt's over a feed of megabytes.
    if (const km::crypto::LibCrypto *c = km::crypto::libCrypto()) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (c->EVP_Digest(body.constData(), size_t(body.size()), digest, &size, c->EVP_sha256(), nullptr) == 1)
            return QByteArray(reinterpret_cast<const char *>(digest), qsizetype(size)).toHex();
    }
    // Used when libcrypto is not available or its digest call fails. Both ways give the same
    // lower-case hex, so digests stored by one can be compared with those of the other.
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

std::optional<ICSSubscriptionValidators> ICSSubscriptionValidators::load(const QString &address)
{
    QFile f(pathForAddress(address));
    // The size is checked before anything is read: 65536 bytes still pass, 65537 do not.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxEntryBytes)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    ICSSubscriptionValidators v;
    v.address = o.value(QStringLiteral("address")).toString();
    // Broken JSON becomes an empty object, whose empty address does not match a non-empty one, so
    // this test also turns away unreadable entries.
    if (v.address != address)
        return std::nullopt;
    v.calendarURI = o.value(QStringLiteral("calendar")).toString();
    v.etag = o.value(QStringLiteral("etag")).toString().toLatin1();
    v.lastModified = o.value(QStringLiteral("lastModified")).toString().toLatin1();
    v.bodySHA256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
    return v;
}

bool ICSSubscriptionValidators::store() const
{
    // The result of mkpath is not looked at, since a missing folder makes the open below fail and
    // that is reported.
    const QString path = pathForAddress(address);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The header values pass through Latin-1 in both directions, which maps each byte to one
    // character, so load returns exactly the bytes the server sent.
    const QJsonObject o{{QStringLiteral("address"), address},
                        {QStringLiteral("calendar"), calendarURI},
                        {QStringLiteral("etag"), QString::fromLatin1(etag)},
                        {QStringLiteral("lastModified"), QString::fromLatin1(lastModified)},
                        {QStringLiteral("sha256"), QString::fromLatin1(bodySHA256)}};
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 || !f.commit()) {
        KM_LOG_WARN(QStringLiteral("[ICSSubscriptionValidators] Could not write %1").arg(path));
        return false;
    }
    return true;
}

// The result of the removal is dropped, so removing an address that has no entry is not an error.
void ICSSubscriptionValidators::remove(const QString &address) { QFile::remove(pathForAddress(address)); }

} // namespace km::sync
