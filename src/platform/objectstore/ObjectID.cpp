#include "platform/objectstore/ObjectID.h"

#include "platform/objectstore/Model.h"

#include <atomic>
#include <mutex>

namespace km::ostore {

namespace {

struct StoreNames {
    std::mutex mutex;
    // Never shrinks: a process opens few stores, and IDs of a closed store may still be held.
    QHash<QString, const QString *> names;
};
StoreNames &storeNames()
{
    static StoreNames *n = new StoreNames;   // outlives static IDs destroyed at exit
    return *n;
}

} // namespace

const QString *ObjectID::internStoreSlow(const QString &storeUuid, const QString *last)
{
    if (storeUuid.isEmpty())
        return nullptr;
    if (last && *last == storeUuid)
        return last;
    StoreNames &n = storeNames();
    std::lock_guard lock(n.mutex);
    const QString *&slot = n.names[storeUuid];
    if (!slot)
        slot = new QString(storeUuid);
    return slot;
}

const QString &ObjectID::emptyStore()
{
    static const QString empty;
    return empty;
}

namespace {
// A random process prefix: with a counter, temporary keys are unique without a system call per object.
const QUuid &temporaryBase()
{
    static const QUuid base = QUuid::createUuid();
    return base;
}
} // namespace

ObjectID ObjectID::temporary(const EntityDesc *entity)
{
    static std::atomic<quint64> counter{0};
    ObjectID id;
    id.m_entity = entity;
    id.m_serial = ++counter;
    return id;
}

QUuid ObjectID::temporaryKey() const
{
    if (m_serial == 0)
        return QUuid();
    const QUuid &base = temporaryBase();
    const quint64 n = m_serial;
    return QUuid(base.data1, base.data2, base.data3, uchar(n >> 56), uchar(n >> 48), uchar(n >> 40), uchar(n >> 32),
                 uchar(n >> 24), uchar(n >> 16), uchar(n >> 8), uchar(n));
}

QString ObjectID::uriString() const
{
    if (!m_entity)
        return {};
    if (isTemporary())
        return QStringLiteral("x-coredata:///%1/t%2").arg(m_entity->name(), temporaryKey().toString(QUuid::WithoutBraces).toUpper());
    // Put together in one buffer: IDs are turned into text for every object a save announces.
    const QString &uuid = storeUuid();
    const QString &name = m_entity->name();
    const QString pk = QString::number(m_pk);
    QString uri;
    uri.reserve(15 + uuid.size() + name.size() + pk.size());
    uri.append(QLatin1StringView("x-coredata://")).append(uuid).append(u'/').append(name).append(QLatin1StringView("/p")).append(pk);
    return uri;
}

QUrl ObjectID::uriRepresentation() const
{
    return QUrl(uriString(), QUrl::StrictMode);
}

bool operator==(const ObjectID &a, const ObjectID &b)
{
    if (a.m_pk != b.m_pk)
        return false;
    if (a.m_pk == 0)
        return a.m_entity == b.m_entity && a.m_serial == b.m_serial;
    if (a.m_entity != b.m_entity && (!a.m_entity || !b.m_entity || a.m_entity->root() != b.m_entity->root()))
        return false;
    return a.m_store == b.m_store;
}

bool operator<(const ObjectID &a, const ObjectID &b)
{
    const auto ra = a.m_entity ? a.m_entity->root() : nullptr;
    const auto rb = b.m_entity ? b.m_entity->root() : nullptr;
    if (ra != rb)
        return std::less<const EntityDesc *>()(ra, rb);
    if (a.m_pk != b.m_pk)
        return a.m_pk < b.m_pk;
    return a.m_serial < b.m_serial;   // the order of the keys' bytes
}

size_t qHash(const ObjectID &id, size_t seed)
{
    if (!id.m_entity)
        return seed;
    // One mix of the key, the root entity and the seed (temporary IDs never equal permanent ones).
    const quint64 key = id.m_pk != 0 ? quint64(id.m_pk) : id.m_serial;
    return mixKey(key ^ (quint64(quintptr(id.m_entity->root())) * 0x9e3779b97f4a7c15ULL) ^ quint64(seed));
}

} // namespace km::ostore
