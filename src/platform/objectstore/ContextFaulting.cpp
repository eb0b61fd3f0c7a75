// Faulting: reading an object's row into it (one object, or many of an entity with one query per
// entity), and the awakeFromFetch hooks of the objects read.
#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"
#include "platform/objectstore/AttributeColumn.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"

#include <QSet>
#include <new>

namespace km::ostore {

ObjectRef<> Context::existingObject(const ObjectID &id, km::Error *error)
{
    checkThread();
    if (id.isNull()) {
        if (error)
            *error = makeError(GenericError, QStringLiteral("no object ID"));
        return {};
    }
    bool made = false;
    ObjectRef<> o = registeredOrNewFault(id, &made);
    if (!o) {
        if (error)
            *error = makeError(ObjectInaccessible, QStringLiteral("%1 is not an object of this store").arg(id.uriString()));
        return {};
    }
    if (o->m_fault && !fireFault(o.get(), error)) {
        if (made)
            m_registered.remove(id);
        return {};
    }
    if (o->m_inaccessible) {
        if (error)
            *error = makeError(ObjectInaccessible, QStringLiteral("%1 no longer exists").arg(id.uriString()));
        return {};
    }
    return o;
}

bool Context::loadRow(ManagedObject *o, Statement &s, int first, const QList<int> *positions)
{
    return loadRow(o, s, first, positions, m_coordinator->schema()->layout(o->m_entity));
}

bool Context::loadRow(ManagedObject *o, Statement &s, int first, const QList<int> *positions, const EntityLayout &l)
{
    const int *at = positions ? positions->constData() : nullptr;
    const auto column = [first, at](qsizetype k) { return first + (at ? at[k] : int(k)); };
    // One list: the row's values are both the committed and the current ones until a stored
    // attribute is written (ManagedObject::splitCommitted); transients take their defaults.
    const QList<const AttributeDesc *> &attributes = o->m_entity->attributes();
    // The stored attributes come in slot order (Schema). Each value is made in its slot: a null
    // QVariant owns nothing, so its storage is reused without destroying it first. The values go
    // into the room made for them beside the object when nothing else holds it (the object's lists
    // let go of their values first: every value is read anew), else into a list of their own.
    const qsizetype n = attributes.size();
    o->m_committed.clear();
    o->m_values = QVariantList();
    const bool inBlock = o->rowBlockIsFree(n);
    QVariantList values;
    if (!inBlock)
        values = QVariantList(n);
    QVariant *const start = inBlock ? o->takeRowBlock(n) : values.data();
    QVariant *out = start;
    qsizetype k = 0;
    for (const AttributeDesc *a : attributes) {
        Q_ASSERT(a->index == out - start);
        if (a->transient) {
            if (a->defaultValue.isValid())
                new (out) QVariant(a->defaultValue);
        } else {
            Q_ASSERT(l.storedAttributes.at(k) == a);
            sqlite3_value *v = s.columnValue(column(k++));
            if (sqlite3_value_type(v) != SQLITE_NULL)
                readAttributeInto(out, v, a);
        }
        ++out;
    }
    if (inBlock) {
        o->adoptRowBlock(o->m_values, n);
    } else {
        o->m_values = std::move(values);
        o->dropUnheldRowValues();
    }
    o->m_committedIsValues = true;
    if (l.foreignKeys.isEmpty())
        return true;
    const Schema *schema = m_coordinator->schema();
    // Without a block the keys are kept as they are: most read objects never touch a relationship.
    ManagedObject::RowKey *keys = o->m_rels.hasSlots() ? nullptr : o->m_rels.rowKeys(size_t(l.foreignKeys.size()));
    for (const RelationshipDesc *r : l.foreignKeys) {
        ObjectID one;
        sqlite3_value *key = s.columnValue(column(k));
        const bool isNull = sqlite3_value_type(key) == SQLITE_NULL;
        const qint64 pk = sqlite3_value_int64(key);
        const EntityDesc *target = schema->entityForNumber(int(sqlite3_value_int64(s.columnValue(column(k + 1)))));
        k += 2;
        if (!isNull && target && target->isKindOf(r->destination))
            one = m_coordinator->objectID(target, pk);
        if (keys) {
            *keys++ = {r->index, one};
            continue;
        }
        auto &c = o->m_relCommitted[size_t(r->index)];
        c.one = one;
        c.loaded = true;
        o->m_rels[size_t(r->index)].loaded = false;
    }
    return true;
}

bool Context::fireFault(ManagedObject *o, km::Error *error)
{
    o->m_fault = false;
    km::Error err;
    SqliteConnection *c = conn(&err);
    bool found = false;
    if (c) {
        const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
        Statement s = c->prepare(l.selectByPk, &err);
        if (s.isValid()) {
            s.keepBindings();   // its one parameter is the key, bound on every use
            s.bindInt(1, o->m_id.primaryKey());
            int rc = 0;
            if (s.step(&rc)) {
                const EntityDesc *e = m_coordinator->schema()->entityForNumber(int(s.columnInt(0)));
                if (e && e->isKindOf(o->m_entity)) {
                    o->m_opt = s.columnInt(1);
                    loadRow(o, s, 2, nullptr, l);
                    found = true;
                }
            } else if (rc != SQLITE_DONE) {
                err = c->errorForCode(rc, QStringLiteral("cannot read %1").arg(o->m_id.uriString()));
            }
        }
    }
    if (!found) {
        if (err.isNull())
            err = makeError(ObjectInaccessible, QStringLiteral("%1 no longer exists").arg(o->m_id.uriString()));
        KM_LOG_WARN(QStringLiteral("fault for %1 could not be fulfilled: %2").arg(o->m_id.uriString(), err.toString()));
        o->m_inaccessible = true;
        for (auto &v : o->m_values)
            v = QVariant();
        o->m_committed.clear();
        o->m_committedIsValues = true;
        o->markRelationshipsKnown();
        if (error)
            *error = err;
        return false;
    }
    o->m_inAwakeFromFetch = true;
    o->awakeFromFetch();
    o->m_inAwakeFromFetch = false;
    return true;
}

void Context::fireFaults(const ObjectList &objects)
{
    const auto firable = [this](const ObjectRef<> &o) { return o && o->m_fault && o->m_context == this; };
    // Lists already read (a prefetch walks one level once per key) need no grouping.
    const auto firstFault = std::find_if(objects.begin(), objects.end(), firable);
    if (firstFault == objects.end())
        return;
    QHash<const EntityDesc *, QList<ManagedObject *>> byEntity;
    for (auto it = firstFault; it != objects.end(); ++it)
        if (firable(*it))
            byEntity[(*it)->m_entity].append(it->get());
    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c)
        return;
    for (auto it = byEntity.begin(); it != byEntity.end(); ++it) {
        const EntityLayout &l = m_coordinator->schema()->layout(it.key());
        QHash<qint64, ManagedObject *> byPk;
        byPk.reserve(it.value().size());
        QList<qint64> pks;
        pks.reserve(it.value().size());
        for (ManagedObject *o : it.value()) {
            // A list may name one object many times (the targets of a prefetched to-one).
            const qsizetype before = byPk.size();
            byPk.insert(o->m_id.primaryKey(), o);
            if (byPk.size() != before)
                pks.append(o->m_id.primaryKey());
        }
        Statement s = c->prepare(QStringLiteral("SELECT _pk, _ent, _opt%1%2 FROM %3 WHERE _pk IN (SELECT value FROM json_each(?))")
                                     .arg(l.columnList.isEmpty() ? QString() : QStringLiteral(", "), l.columnList,
                                          Schema::tableName(it.key())),
                                 &err);
        if (!s.isValid())
            continue;
        s.bindText(1, jsonIntegerList(pks));
        int rc = 0;
        ObjectList loaded;
        while (s.step(&rc)) {
            ManagedObject *o = byPk.value(s.columnInt(0));
            const EntityDesc *e = m_coordinator->schema()->entityForNumber(int(s.columnInt(1)));
            if (!o || !o->m_fault || !e || !e->isKindOf(o->m_entity))
                continue;
            loadFault(o, s, 2);
            loaded.append(ObjectRef<>(o));
        }
        awakeFromFetch(loaded);
        // Rows that vanished: the normal path marks them inaccessible.
        for (ManagedObject *o : it.value())
            if (o->m_fault)
                fireFault(o, nullptr);
    }
}

ObjectList Context::existingObjects(const QList<ObjectID> &ids)
{
    checkThread();
    ObjectList candidates;
    QSet<ObjectID> made;
    candidates.reserve(ids.size());
    for (const ObjectID &id : ids) {
        if (id.isNull())
            continue;
        bool isNew = false;
        ObjectRef<> o = registeredOrNewFault(id, &isNew);
        if (isNew)
            made.insert(id);
        if (o)
            candidates.append(o);
    }
    fireFaults(candidates);
    ObjectList found;
    found.reserve(candidates.size());
    for (const auto &o : candidates) {
        if (o->m_fault)
            fireFault(o.get(), nullptr);
        if (o->m_inaccessible) {
            if (made.contains(o->m_id))
                m_registered.remove(o->m_id);
            continue;
        }
        found.append(o);
    }
    return found;
}

void Context::loadFault(ManagedObject *o, Statement &s, int optColumn, const QList<int> *positions)
{
    o->m_fault = false;
    o->m_opt = s.columnInt(optColumn);
    loadRow(o, s, optColumn + 1, positions);
}

void Context::awakeFromFetch(const ObjectList &loaded)
{
    for (const auto &o : loaded) {
        o->m_inAwakeFromFetch = true;
        o->awakeFromFetch();
        o->m_inAwakeFromFetch = false;
    }
}

} // namespace km::ostore
