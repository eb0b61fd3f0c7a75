// The object store's side of the predicate layer: the SQL schema the translator reads, and the adapters
// through which predicates read managed objects and object IDs held in QVariants.
#pragma once

#include "platform/objectstore/Schema.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/SqlTranslator.h"

namespace km::ostore {

class ManagedObject;

class StoreSqlSchema : public pred::SqlSchema {
public:
    StoreSqlSchema(const Schema &schema, QString storeUuid) : m_schema(schema), m_storeUuid(std::move(storeUuid)) {}
    std::optional<pred::SqlEntity> entity(const QString &name) const override;
    // Keys the model does not know are derived keys of the entity classes: filtered in memory.
    std::optional<pred::SqlProperty> property(const QString &entity, const QString &key) const override;
    pred::ObjectKey objectKey(const QVariant &value, const QString &entity) const override;

private:
    const Schema &m_schema;
    QString m_storeUuid;
};

// Registers the predicate adapters for ObjectRef<> and ObjectID (once per process).
void registerPredicateAdapters();

// A managed object as a predicate's key-value object.
class ManagedObjectKeyValue : public pred::KeyValueObject {
public:
    explicit ManagedObjectKeyValue(ManagedObject *o) : m_object(o) {}
    QVariant valueForKey(const QString &key) const override;
    QVariant selfValue() const override;

private:
    ManagedObject *m_object;
};

} // namespace km::ostore
