#include "platform/objectstore/ObjectID.h"

#include "platform/objectstore/Model.h"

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
    ObjectID id;
    id.m_entity = entity;
    id.m_temp = QUuid::createUuid();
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
    if (a.m_entity == b.m_entity && a.m_pk == b.m_pk && a.m_temp == b.m_temp && a.m_store == b.m_store)
        return true;
    if (!a.m_entity || !b.m_entity)
        return false;
    if (a.m_pk == 0 || b.m_pk == 0)
        return false;
    return a.m_pk == b.m_pk && a.m_entity->root() == b.m_entity->root() && a.m_store == b.m_store;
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

size_t qHash(const ObjectID &id, size_t seed)
{
    if (!id.m_entity)
        return seed;
    if (id.m_pk != 0)
        return qHashMulti(seed, id.m_entity->root(), id.m_pk);
    return qHashMulti(seed, id.m_entity->root(), id.m_temp);
}

} // namespace km::ostore
