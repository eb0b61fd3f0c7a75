#include "sync/evernote/EvernoteCredentials.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "sync/evernote/NoteStoreClient.h"

#include <QVariant>
#include <mutex>

namespace km::evernote {

namespace {

void registerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        km::KeyedUnarchiver::registerClass(kEvernoteCredentialsClass, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            auto c = std::make_shared<EvernoteCredentials>();
            const QStringList text{km::coder::kString};
            const std::pair<const char *, QString *> fields[] = {{"host", &c->host},
                                                                 {"edamUserId", &c->edamUserId},
                                                                 {"noteStoreUrl", &c->noteStoreUrl},
                                                                 {"webApiUrlPrefix", &c->webApiUrlPrefix}};
            for (const auto &[key, field] : fields) {
                const QString name = QString::fromLatin1(key);
                if (!coder.containsValueForKey(name))
                    continue;
                const QVariant v = coder.decodeObjectOfClasses(text, name);
                if (v.typeId() != QMetaType::QString) {
                    coder.failWithError(km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                                        QStringLiteral("%1 is no text").arg(name)));
                    return nullptr;
                }
                *field = v.toString();
            }
            if (coder.containsValueForKey(QStringLiteral("expirationDate"))) {
                const QVariant v = coder.decodeObjectOfClasses({km::coder::kDate}, QStringLiteral("expirationDate"));
                if (v.typeId() != qMetaTypeId<km::Date>()) {
                    coder.failWithError(km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                                        QStringLiteral("expirationDate is no date")));
                    return nullptr;
                }
                c->expirationDate = v.value<km::Date>();
            }
            return c;
        });
        km::KeyedUnarchiver::registerClass(kEvernoteCredentialStoreClass, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            auto s = std::make_shared<EvernoteCredentialStore>();
            const QVariant v = coder.decodeObjectOfClasses({km::coder::kDictionary, kEvernoteCredentialsClass},
                                                           QStringLiteral("store"));
            if (!coder.error().isNull())
                return nullptr;
            const QVariantMap map = v.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                auto c = std::dynamic_pointer_cast<EvernoteCredentials>(it.value().value<km::CodablePtr>());
                if (c)
                    s->store.insert(it.key(), c);
            }
            return s;
        });
    });
}

} // namespace

void EvernoteCredentials::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(host, QStringLiteral("host"));
    coder.encodeString(edamUserId, QStringLiteral("edamUserId"));
    coder.encodeString(noteStoreUrl, QStringLiteral("noteStoreUrl"));
    coder.encodeString(webApiUrlPrefix, QStringLiteral("webApiUrlPrefix"));
    if (expirationDate)
        coder.encodeDate(*expirationDate, QStringLiteral("expirationDate"));
}

void EvernoteCredentialStore::encodeWithCoder(km::KeyedArchiver &coder) const
{
    QVariantMap map;
    for (auto it = store.cbegin(); it != store.cend(); ++it)
        map.insert(it.key(), QVariant::fromValue(km::CodablePtr(it.value())));
    coder.encodeObject(QVariant(map), QStringLiteral("store"));
}

QByteArray EvernoteCredentialStore::archivedData() const
{
    return km::KeyedArchiver::archivedData(*this);
}

std::optional<StoredCredentials> credentialsForHost(const QByteArray &archive, const QString &serviceHost,
                                                    QString *problem)
{
    auto fail = [problem](const QString &why) -> std::optional<StoredCredentials> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (archive.isEmpty())
        return fail(QStringLiteral("no stored credentials"));
    registerClasses();
    km::KeyedCoderLimits limits;
    limits.maximumBytes = kMaximumCredentialsArchiveBytes;
    limits.maximumDepth = 4;
    limits.maximumElements = 1024;
    km::Error error;
    const auto root = km::KeyedUnarchiver::unarchivedObjectOfClass<EvernoteCredentialStore>(
        archive, {kEvernoteCredentialStoreClass, kEvernoteCredentialsClass, km::coder::kDictionary, km::coder::kString,
                  km::coder::kDate},
        &error, limits);
    if (!root)
        return fail(QStringLiteral("the stored credentials are unreadable (%1 %2)").arg(error.domain()).arg(error.code()));
    const auto entry = root->store.constFind(serviceHost);
    if (entry == root->store.cend() || !entry.value())
        return fail(QStringLiteral("no stored credentials for the service host"));
    const EvernoteCredentials &c = *entry.value();
    if (c.host.compare(serviceHost, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("the stored credentials name another host"));
    if (c.edamUserId.isEmpty())
        return fail(QStringLiteral("the stored credentials have no user id"));
    const QUrl address(c.noteStoreUrl, QUrl::StrictMode);
    if (!NoteStoreClient::isAcceptedNoteStoreAddress(address, serviceHost))
        return fail(QStringLiteral("the stored note store address is not on the service host over https"));
    return StoredCredentials{c.host, c.edamUserId, address, c.webApiUrlPrefix, c.expirationDate};
}

} // namespace km::evernote
