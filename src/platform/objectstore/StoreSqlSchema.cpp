/*
 * Answers the predicate layer's questions about the store: which table, column or join a key
 * stands for, which primary key an object has, and what an object held in a QVariant gives for a
 * key. The schema lookups go through the model by name, while the adapters and the key-value
 * wrapper read the objects themselves. Both readers pass values through one conversion, so to-many
 * lists look the same from either. The adapters take effect only once registerPredicateAdapters()
 * has run.
 */
#include "platform/objectstore/StoreSqlSchema.h"

#include "platform/objectstore/ManagedObject.h"

#include <mutex>

namespace km::ostore {

namespace {

// Store values in the predicate layer's conventions: to-many as a list of object values.
QVariant forPredicates(const QVariant &v)
{
    // An empty to-many becomes an empty list, not a null value.
    if (v.metaType() == QMetaType::fromType<ObjectList>()) {
        QVariantList l;
        for (const auto &o : v.value<ObjectList>())
            l.append(QVariant::fromValue(o));
        return l;
    }
    return v;
}

class ObjectRefAdapter : public pred::ObjectAdapter {
public:
    QString identity(const QVariant &v) const override
    {
        const auto o = v.value<ObjectRef<>>();
        return o ? o->objectID().uriString() : QString();
    }
    QUrl uriRepresentation(const QVariant &v) const override
    {
        const auto o = v.value<ObjectRef<>>();
        return o ? o->objectID().uriRepresentation() : QUrl();
    }
    // Decided by type alone: a null reference counts too, though its identity is a null string.
    bool isManagedObject(const QVariant &) const override { return true; }
    QString entityName(const QVariant &v) const override
    {
        const auto o = v.value<ObjectRef<>>();
        return o && o->entity() ? o->entity()->name() : QString();
    }
    QVariant valueForKey(const QVariant &v, const QString &key) const override
    {
        const auto o = v.value<ObjectRef<>>();
        return o ? forPredicates(o->value(key)) : QVariant();
    }
};

class ObjectIDAdapter : public pred::ObjectAdapter {
public:
    QString identity(const QVariant &v) const override { return v.value<ObjectID>().uriString(); }
    QUrl uriRepresentation(const QVariant &v) const override { return v.value<ObjectID>().uriRepresentation(); }
    bool isManagedObject(const QVariant &) const override { return false; }
    QString entityName(const QVariant &v) const override
    {
        const ObjectID id = v.value<ObjectID>();
        return id.entity() ? id.entity()->name() : QString();
    }
    // An ID carries no property values, so every key reads as an invalid QVariant.
    QVariant valueForKey(const QVariant &, const QString &) const override { return {}; }
};

} // namespace

void registerPredicateAdapters()
{
    // A concurrent first call waits until both adapters are registered; later calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        pred::registerObjectAdapter(QMetaType::fromType<ObjectRef<>>(), std::make_shared<ObjectRefAdapter>());
        pred::registerObjectAdapter(QMetaType::fromType<ObjectID>(), std::make_shared<ObjectIDAdapter>());
    });
}

QVariant ManagedObjectKeyValue::valueForKey(const QString &key) const
{
    return m_object ? forPredicates(m_object->value(key)) : QVariant();
}

QVariant ManagedObjectKeyValue::selfValue() const
{
    // Wrapped in the type ObjectRefAdapter is registered for, so the object itself can be compared
    // by identity.
    return QVariant::fromValue(ObjectRef<>(m_object));
}

std::optional<pred::SqlEntity> StoreSqlSchema::entity(const QString &name) const
{
    const EntityDesc *e = m_schema.model().entity(name);
    if (!e)
        return std::nullopt;
    pred::SqlEntity s;
    s.name = e->name();
    // An inheritance tree shares its root's table, so the entity numbers tell the rows apart: for
    // Dog under the root Animal, the table is Animal and the number is Dog's.
    s.table = e->root()->name();
    s.entityNumber = m_schema.entityNumber(e);
    for (const EntityDesc *sub : e->subEntities(true))
        s.subEntityNumbers.append(m_schema.entityNumber(sub));
    return s;
}

std::optional<pred::SqlProperty> StoreSqlSchema::property(const QString &entityName, const QString &key) const
{
    const EntityDesc *e = m_schema.model().entity(entityName);
    if (!e)
        return std::nullopt;
    // Returned unfilled, p means the key has no SQL form here; nullopt is kept for an unknown
    // entity.
    pred::SqlProperty p;
    if (const AttributeDesc *a = e->attribute(key)) {
        // Transformables are stored encoded: compare them in memory.
        if (a->transient || a->type == AttrType::Transformable)
            return p;
        p.kind = pred::SqlProperty::Kind::Attribute;
        p.column = a->name;
        const QString type = m_schema.columnType(a);
        if (type == QLatin1String("INTEGER") || type == QLatin1String("REAL"))
            p.affinity = pred::SqlProperty::Affinity::Numeric;
        else if (type == QLatin1String("TEXT"))
            p.affinity = pred::SqlProperty::Affinity::Text;
        return p;
    }
    const RelationshipDesc *r = e->relationship(key);
    if (!r)
        return p;   // derived key of the entity class
    const RelMapping &m = m_schema.mapping(r);
    p.destinationEntity = r->destination->name();
    // Drops one character at each end unchecked, so the name must be quoted: "owner" with its
    // quotes has 7 characters, and mid(1, 5) leaves owner.
    auto bare = [](const QString &quoted) { return quoted.mid(1, quoted.size() - 2); };
    switch (m.storage) {
    case RelStorage::ForeignKey:
        p.kind = pred::SqlProperty::Kind::ToOne;
        p.column = bare(m.column);
        break;
    case RelStorage::InverseForeignKey:
        if (r->toMany) {
            p.kind = pred::SqlProperty::Kind::ToManyForeignKey;
            p.foreignKeyColumn = bare(m.column);
            // The key column sits in the rows of the other side, so the inverse must be set for
            // this storage.
            p.foreignKeyEntity = r->inverse->entity->name();
        }
        // The key-less side of a one-to-one is evaluated in memory.
        break;
    case RelStorage::JoinTable:
        if (r->toMany) {
            p.kind = pred::SqlProperty::Kind::ToManyJoinTable;
            p.joinTable = bare(m.joinTable);
            p.joinSourceColumn = m.selfColumn;
            p.joinDestinationColumn = m.otherColumn;
        }
        break;
    }
    return p;
}

pred::ObjectKey StoreSqlSchema::objectKey(const QVariant &value, const QString &entityName) const
{
    ObjectID id;
    if (value.metaType() == QMetaType::fromType<ObjectRef<>>()) {
        const auto o = value.value<ObjectRef<>>();
        if (!o)
            return {};
        id = o->objectID();
    } else if (value.metaType() == QMetaType::fromType<ObjectID>()) {
        id = value.value<ObjectID>();
    } else {
        return {};
    }
    const EntityDesc *e = m_schema.model().entity(entityName);
    pred::ObjectKey k;
    k.kind = pred::ObjectKey::Kind::NoMatch;
    // The null check has to come before id.entity() is dereferenced. The store is compared because
    // primary keys repeat between stores: key 7 of another store is a different row from key 7
    // here. Such objects give NoMatch, unlike the default key returned above for a null reference
    // or a value that is no object.
    if (!e || id.isNull() || id.isTemporary() || id.storeUuid() != m_storeUuid || !id.entity()->isKindOf(e))
        return k;
    k.kind = pred::ObjectKey::Kind::Key;
    k.primaryKey = id.primaryKey();
    return k;
}

} // namespace km::ostore
