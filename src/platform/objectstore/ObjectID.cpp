#include "platform/objectstore/ObjectID.h"

#include "platform/objectstore/Model.h"

#include <atomic>

namespace km::ostore {

ObjectID ObjectID::permanent(const EntityDesc *entity, const QString &storeUuid, qint64 pk)
{
    ObjectID id;
    id.m_entity = entity;
    id.m_store = storeUuid;
    id.m_pk = pk;
    return id;
}

ObjectID ObjectID::temporary(const EntityDesc *entity)
{
    // A random process prefix and a counter: unique without a system call per object.
    static const QUuid base = QUuid::createUuid();
    static std::atomic<quint64> counter{0};
    const quint64 n = ++counter;
    ObjectID id;
    id.m_entity = entity;
    id.m_temp = QUuid(base.data1, base.data2, base.data3, uchar(n >> 56), uchar(n >> 48), uchar(n >> 40),
                      uchar(n >> 32), uchar(n >> 24), uchar(n >> 16), uchar(n >> 8), uchar(n));
    return id;
}

QString ObjectID::uriString() const
{
    if (!m_entity)
        return {};
    if (isTemporary())
        return QStringLiteral("x-coredata:///%1/t%2").arg(m_entity->name(), m_temp.toString(QUuid::WithoutBraces).toUpper());
    return QStringLiteral("x-coredata://%1/%2/p%3").arg(m_store, m_entity->name()).arg(m_pk);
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
        return a.m_entity == b.m_entity && a.m_temp == b.m_temp;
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
    return a.m_temp < b.m_temp;
}

namespace {
// Keys and counters are sequential; spread them so open addressing does not build long runs.
inline size_t mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return size_t(h);
}
} // namespace

size_t qHash(const ObjectID &id, size_t seed)
{
    if (!id.m_entity)
        return seed;
    if (id.m_pk != 0)
        return mix(qHashMulti(seed, id.m_entity->root(), id.m_pk));
    return mix(qHashMulti(seed, id.m_entity->root(), id.m_temp));
}

} // namespace km::ostore
