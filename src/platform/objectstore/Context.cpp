#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"
#include "platform/objectstore/AttributeColumn.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/MembershipIndex.h"

#include <QSet>
#include <algorithm>
#include <new>
#include <tuple>
#include <vector>

namespace km::ostore {

// ---------------------------------------------------------------------------------------------------

Context::Context(std::shared_ptr<Coordinator> coordinator)
    : m_coordinator(std::move(coordinator)), m_model(m_coordinator ? m_coordinator->model().get() : nullptr),
      m_thread(std::this_thread::get_id())
{
}

Context::~Context()
{
    const bool quiet = true;
    abandonTransaction();
    resetObjects(quiet);
}

void Context::checkThread() const
{
    Q_ASSERT_X(std::this_thread::get_id() == m_thread, "ostore::Context", "used from another thread");
}

SqliteConnection *Context::conn(km::Error *error)
{
    return m_coordinator ? m_coordinator->connection(error) : nullptr;
}

ManagedObject *Context::makeObject(const EntityDesc *e, const ObjectID &id, bool ownValues)
{
    // Objects come mostly many of one entity after another: the last entity's factory is at hand
    // (only this function adds to the table, and it sets the pointer again after adding).
    if (e != m_lastFactoryEntity) {
        auto f = m_factories.find(e);
        if (f == m_factories.end())
            f = m_factories.insert(e, {true, EntityClassRegistry::factoryFor(e)});
        m_lastFactoryEntity = e;
        m_lastFactory = &f->second;
    }
    ManagedObject *o = *m_lastFactory ? (*m_lastFactory)() : new ManagedObject();
    o->m_entity = e;
    o->m_id = id;
    o->m_context = this;
    // A fault's values are replaced when it is read: it shares the defaults. An object written at
    // once gets a list of its own (its first write would otherwise copy the shared one).
    const QVariantList &defaults = e->defaultValues();
    if (ownValues)
        o->m_values = std::none_of(defaults.cbegin(), defaults.cend(), [](const QVariant &v) { return v.isValid(); })
                          ? QVariantList(defaults.size())
                          : QVariantList(defaults.constBegin(), defaults.constEnd());
    else
        o->m_values = defaults;
    o->m_rels.setSize(size_t(e->relationships().size()));
    return o;
}

void Context::registerObject(ManagedObject *o)
{
    // Inserted objects are held by the inserted list until their IDs become permanent.
    if (!o->m_id.isTemporary())
        m_registered.insert(o->m_id, ObjectRef<>(o));
}

void Context::objectChanged(ManagedObject *o)
{
    if (!o->m_listedUpdated) {
        o->m_listedUpdated = true;
        m_updatedList.append(ObjectRef<>(o));
    }
}

const QHash<const EntityDesc *, QList<Context::PendingEntry>> &Context::pendingByEntity() const
{
    const ObjectList *lists[3] = {&m_updatedList, &m_insertedList, &m_deletedList};
    for (int list = 0; list < 3; ++list)
        if (m_pendingIndexed[list] > lists[list]->size()) {
            // A list became shorter without the index being cleared: index everything again.
            m_pendingByEntity.clear();
            std::fill(std::begin(m_pendingIndexed), std::end(m_pendingIndexed), 0);
            break;
        }
    for (int list = 0; list < 3; ++list) {
        const ObjectList &l = *lists[list];
        for (qsizetype i = m_pendingIndexed[list]; i < l.size(); ++i)
            m_pendingByEntity[l.at(i)->entity()].append({list, i, l.at(i).get()});
        m_pendingIndexed[list] = l.size();
    }
    return m_pendingByEntity;
}

void Context::clearPendingIndex()
{
    m_pendingByEntity.clear();
    std::fill(std::begin(m_pendingIndexed), std::end(m_pendingIndexed), 0);
}

ObjectRef<> Context::insert(const QString &entityName)
{
    const EntityDesc *e = m_coordinator ? m_coordinator->model()->entity(entityName) : nullptr;
    if (!e) {
        KM_LOG_ERROR(QStringLiteral("cannot insert: unknown entity %1").arg(entityName));
        return {};
    }
    return insert(e);
}

ObjectRef<> Context::insert(const EntityDesc *e)
{
    checkThread();
    if (!e || !m_coordinator || e->model() != m_coordinator->model().get()) {
        KM_LOG_ERROR(QStringLiteral("cannot insert: entity of another model"));
        return {};
    }
    if (e->isAbstract()) {
        KM_LOG_ERROR(QStringLiteral("cannot insert an object of the abstract entity %1").arg(e->name()));
        return {};
    }
    ManagedObject *o = makeObject(e, ObjectID::temporary(e), true);
    ObjectRef<> ref(o);
    o->m_inserted = true;
    o->m_needsWillSave = true;
    ++m_willSaveMarks;
    o->markRelationshipsKnown();
    registerObject(o);
    m_insertedList.append(ref);
    o->awakeFromInsert();
    return ref;
}

ObjectRef<> Context::registeredObject(const ObjectID &id) const
{
    if (id.isTemporary()) {
        for (const auto &o : m_insertedList)
            if (o->m_id == id && o->m_context == this)
                return o;
        return {};
    }
    return m_registered.value(id);
}

bool Context::mayHoldFault(const ObjectID &id) const
{
    return m_coordinator && id.entity()->model() == m_model && !id.isTemporary()
           && id.storeUuid() == m_coordinator->storeUuid();
}

ObjectRef<> Context::fault(const ObjectID &id)
{
    checkThread();
    if (id.isNull())
        return {};
    if (!m_coordinator || id.entity()->model() != m_model || id.isTemporary())
        return registeredObject(id);
    // One lookup finds the object or the place of the new fault; the store is asked for its
    // identity (under its lock) only for a new one.
    return m_registered.findOrMake(id, [&]() -> ObjectRef<> {
        if (id.storeUuid() != m_coordinator->storeUuid())
            return {};
        ManagedObject *o = makeObject(id.entity(), id);
        o->m_fault = true;
        return ObjectRef<>(o);
    });
}

ObjectRef<> Context::newFault(const ObjectID &id)
{
    if (!mayHoldFault(id))
        return {};
    ManagedObject *o = makeObject(id.entity(), id);
    o->m_fault = true;
    ObjectRef<> ref(o);
    registerObject(o);
    return ref;
}

ObjectRef<> Context::existingObject(const ObjectID &id, km::Error *error)
{
    checkThread();
    if (id.isNull()) {
        if (error)
            *error = makeError(GenericError, QStringLiteral("no object ID"));
        return {};
    }
    ObjectRef<> o = registeredObject(id);
    const bool wasRegistered = bool(o);
    if (!o)
        o = newFault(id);
    if (!o) {
        if (error)
            *error = makeError(ObjectInaccessible, QStringLiteral("%1 is not an object of this store").arg(id.uriString()));
        return {};
    }
    if (o->m_fault && !fireFault(o.get(), error)) {
        if (!wasRegistered)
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
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    const int *at = positions ? positions->constData() : nullptr;
    const auto column = [first, at](qsizetype k) { return first + (at ? at[k] : int(k)); };
    // One list: the row's values are both the committed and the current ones until a stored
    // attribute is written (ManagedObject::splitCommitted); transients take their defaults.
    const QList<const AttributeDesc *> &attributes = o->m_entity->attributes();
    // The stored attributes come in slot order (Schema). Each value is made in its slot: a null
    // QVariant owns nothing, so its storage is reused without destroying it first.
    QVariantList values(attributes.size());
    QVariant *out = values.data();
    qsizetype k = 0;
    for (const AttributeDesc *a : attributes) {
        Q_ASSERT(a->index == out - values.data());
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
    o->m_values = std::move(values);
    o->m_committed.clear();
    o->m_committedIsValues = true;
    if (l.foreignKeys.isEmpty())
        return true;
    const Schema *schema = m_coordinator->schema();
    QString uuid;   // read under the coordinator's lock: only for a key that is set
    for (const RelationshipDesc *r : l.foreignKeys) {
        auto &c = o->m_relCommitted[size_t(r->index)];
        sqlite3_value *key = s.columnValue(column(k));
        const bool isNull = sqlite3_value_type(key) == SQLITE_NULL;
        const qint64 pk = sqlite3_value_int64(key);
        const EntityDesc *target = schema->entityForNumber(int(sqlite3_value_int64(s.columnValue(column(k + 1)))));
        k += 2;
        if (!isNull && target && target->isKindOf(r->destination)) {
            if (uuid.isNull())
                uuid = m_coordinator->storeUuid();
            c.one = ObjectID::permanent(target, uuid, pk);
        } else {
            c.one = ObjectID();
        }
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
            s.bindInt(1, o->m_id.primaryKey());
            int rc = 0;
            if (s.step(&rc)) {
                const EntityDesc *e = m_coordinator->schema()->entityForNumber(int(s.columnInt(0)));
                if (e && e->isKindOf(o->m_entity)) {
                    o->m_opt = s.columnInt(1);
                    loadRow(o, s, 2);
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

void Context::loadRelationship(ManagedObject *o, const RelationshipDesc *r)
{
    auto &committed = o->m_relCommitted[size_t(r->index)];
    committed.loaded = true;
    committed.one = ObjectID();
    committed.many.clear();
    if (o->m_inserted || o->m_id.isTemporary())
        return;
    const Schema *schema = m_coordinator->schema();
    const RelMapping &m = schema->mapping(r);
    if (m.storage == RelStorage::ForeignKey) {
        // Known once the row was read.
        committed.loaded = false;
        if (o->m_fault)
            o->fire();
        if (!committed.loaded) {
            // Reread the row's key.
            km::Error err;
            SqliteConnection *c = conn(&err);
            if (!c)
                return;
            Statement s = c->prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE _pk=?")
                                         .arg(m.column, m.entColumn, Schema::tableName(o->m_entity)));
            if (!s.isValid())
                return;
            s.bindInt(1, o->m_id.primaryKey());
            int rc = 0;
            if (s.step(&rc) && s.columnType(0) != SQLITE_NULL) {
                const EntityDesc *t = schema->entityForNumber(int(s.columnInt(1)));
                if (t)
                    committed.one = ObjectID::permanent(t, m_coordinator->storeUuid(), s.columnInt(0));
            }
            committed.loaded = true;
        }
        return;
    }
    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c) {
        KM_LOG_ERROR(QStringLiteral("cannot load %1: %2").arg(r->name, err.toString()));
        return;
    }
    QString sql;
    if (m.storage == RelStorage::InverseForeignKey) {
        sql = QStringLiteral("SELECT _pk, _ent FROM %1 WHERE %2=? AND _ent IN (%3) ORDER BY _pk")
                  .arg(Schema::tableName(r->destination), m.column, schema->entityNumberList(r->inverse->entity, true));
    } else {
        sql = QStringLiteral("SELECT d._pk, d._ent FROM %1 j JOIN %2 d ON d._pk = j.%3 WHERE j.%4=? ORDER BY j.%5, j.%3")
                  .arg(m.joinTable, Schema::tableName(r->destination), m.otherColumn, m.selfColumn, m.orderColumn);
    }
    Statement s = c->prepare(sql, &err);
    if (!s.isValid())
        return;
    s.bindInt(1, o->m_id.primaryKey());
    int rc = 0;
    const QString uuid = m_coordinator->storeUuid();
    while (s.step(&rc)) {
        const EntityDesc *t = schema->entityForNumber(int(s.columnInt(1)));
        if (!t || !t->isKindOf(r->destination))
            continue;
        const ObjectID id = ObjectID::permanent(t, uuid, s.columnInt(0));
        if (r->toMany) {
            committed.many.append(id);
        } else {
            committed.one = id;
            break;
        }
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        KM_LOG_ERROR(QStringLiteral("cannot load %1.%2: %3")
                         .arg(o->m_entity->name(), r->name, c->errorForCode(rc, QString()).toString()));
}

void Context::deferChange(ManagedObject *o, const RelationshipDesc *r, ManagedObject *member, bool added)
{
    m_deferred[{o, r->index}].append({ObjectRef<>(member), added});
}

void Context::applyDeferred(ManagedObject *o, const RelationshipDesc *r, ObjectList &many)
{
    const QList<DeferredChange> changes = m_deferred.take({o, r->index});
    for (const DeferredChange &d : changes) {
        ManagedObject *m = d.member.get();
        if (m->m_context != this)
            continue;   // left the context meanwhile
        if (d.added) {
            if (!membership::contains(many, m)) {
                many.append(d.member);
                membership::added(many, m);
            }
        } else if (many.removeOne(d.member)) {
            membership::removed(many, m);
        }
    }
}

void Context::dropDeferred(const ManagedObject *o, int relIndex)
{
    m_deferred.remove({o, relIndex});
}

bool Context::deferredChangesList(const ManagedObject *o, const RelationshipDesc *r) const
{
    // Each member changed its own side: it is in the list now when that side names o, and was
    // when its committed side did.
    const RelationshipDesc *inv = r->inverse;
    if (!inv)
        return false;
    const auto it = m_deferred.constFind({o, r->index});
    if (it == m_deferred.constEnd())
        return false;
    for (const DeferredChange &d : *it) {
        const ManagedObject *m = d.member.get();
        if (m->m_context != this)
            continue;
        const auto &ms = m->m_rels[size_t(inv->index)];
        const auto &mc = m->m_relCommitted[size_t(inv->index)];
        const bool committedHas = mc.loaded && (inv->toMany ? mc.many.contains(o->m_id) : mc.one == o->m_id);
        const bool now = ms.loaded ? (inv->toMany ? membership::contains(ms.many, o) : ms.one.get() == o) : committedHas;
        const bool before = !m->m_inserted && committedHas;
        if (now != before)
            return true;
    }
    return false;
}

void Context::loadRelationshipBatch(const QList<ManagedObject *> &objects, const RelationshipDesc *r, bool withRows)
{
    const Schema *schema = m_coordinator->schema();
    const RelMapping &m = schema->mapping(r);
    if (m.storage == RelStorage::ForeignKey)
        return; // read with the row
    // The owners whose committed value is not known yet, once each, by key.
    std::vector<std::pair<qint64, ManagedObject *>> owners;
    owners.reserve(size_t(objects.size()));
    for (ManagedObject *o : objects) {
        const auto &committed = o->m_relCommitted[size_t(r->index)];
        if (committed.loaded || o->m_inserted || o->m_id.isTemporary())
            continue;
        owners.emplace_back(o->m_id.primaryKey(), o);
    }
    const auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
    if (!std::is_sorted(owners.begin(), owners.end(), byKey))
        std::sort(owners.begin(), owners.end(), byKey);
    owners.erase(std::unique(owners.begin(), owners.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                 owners.end());
    if (owners.size() < 2 && !withRows) {
        for (const auto &owner : owners)
            loadRelationship(owner.second, r);
        return;
    }
    if (owners.empty())
        return;
    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c)
        return;
    // The same rows and order as loadRelationship (a to-one takes the first), every owner at once.
    const EntityDesc *dest = r->destination;
    // Owners that are most rows of their table: every row of the relationship is read and the
    // others' skipped, cheaper than a key lookup per owner.
    bool scan = false;
    if (owners.size() >= 256) {
        Statement highest = c->prepare(QStringLiteral("SELECT max(_pk) FROM %1").arg(Schema::tableName(r->entity)), &err);
        int rc = 0;
        scan = highest.isValid() && highest.step(&rc) && qint64(owners.size()) * 2 >= highest.columnInt(0);
    }
    // Owners that fill most of their key range (rows read together are mostly neighbours): one walk
    // of the range, the others' rows skipped, instead of an index lookup per owner.
    const qint64 lowest = owners.front().first, highest = owners.back().first;
    const bool range = !scan && quint64(highest - lowest) < quint64(owners.size()) * 2;
    const bool filtered = scan || range;
    const auto isOwner = [&](qint64 pk) {
        return std::binary_search(owners.begin(), owners.end(), std::pair<qint64, ManagedObject *>(pk, nullptr), byKey);
    };
    QList<qint64> pks;
    if (!filtered) {
        pks.reserve(qsizetype(owners.size()));
        for (const auto &owner : owners)
            pks.append(owner.first);
    }
    const auto bindOwners = [&](Statement &s) {
        if (range) {
            s.bindInt(1, lowest);
            s.bindInt(2, highest);
        } else if (!scan) {
            s.bindText(1, jsonIntegerList(pks));
        }
    };
    const auto failed = [&](int rc) {
        KM_LOG_ERROR(QStringLiteral("cannot load %1.%2: %3")
                         .arg(r->entity->name(), r->name, c->errorForCode(rc, QString()).toString()));
    };
    // Every owner's rows, ordered below by owner, then by order column and destination (join table)
    // or as read (by destination key).
    struct Link {
        qint64 owner, order, pk;
        const EntityDesc *entity;
    };
    std::vector<Link> links;
    int rc = 0;
    const QString uuid = m_coordinator->storeUuid();
    if (m.storage == RelStorage::JoinTable) {
        // The links alone, then the entities of the distinct destinations whose rows exist (the
        // links a join with their table would keep); with rows wanted, the destinations' rows in
        // one query per entity.
        // (The links come in key order either way: the list's values are looked up in order.)
        const QString where = scan    ? QString()
                              : range ? QStringLiteral(" WHERE j.%1 >= ?1 AND j.%1 <= ?2").arg(m.selfColumn)
                                      : QStringLiteral(" WHERE j.%1 IN (SELECT value FROM json_each(?1))").arg(m.selfColumn);
        Statement s = c->prepare(QStringLiteral("SELECT j.%1, j.%2, j.%3 FROM %4 j%5")
                                     .arg(m.selfColumn, m.orderColumn, m.otherColumn, m.joinTable, where),
                                 &err);
        if (!s.isValid())
            return;
        bindOwners(s);
        QHash<qint64, const EntityDesc *> targets;
        QList<qint64> targetPks;
        while (s.step(&rc)) {
            const qint64 owner = s.columnInt(0);
            if (filtered && !isOwner(owner))
                continue;
            const qint64 pk = s.columnInt(2);
            links.push_back({owner, s.columnInt(1), pk, nullptr});
            const qsizetype before = targets.size();
            targets.emplace(pk, nullptr);
            if (targets.size() != before)
                targetPks.append(pk);
        }
        if (rc != SQLITE_DONE) {
            failed(rc);
            return; // left unloaded: each object reads its own on first use
        }
        if (!targetPks.isEmpty()) {
            Statement d = c->prepare(QStringLiteral("SELECT _pk, _ent FROM %1 WHERE _pk IN (SELECT value FROM json_each(?))")
                                         .arg(Schema::tableName(dest)),
                                     &err);
            if (!d.isValid())
                return;
            d.bindText(1, jsonIntegerList(targetPks));
            while (d.step(&rc)) {
                const EntityDesc *t = schema->entityForNumber(int(d.columnInt(1)));
                const auto target = targets.find(d.columnInt(0));
                if (t && t->isKindOf(dest) && target != targets.end())
                    *target = t;
            }
            if (rc != SQLITE_DONE) {
                failed(rc);
                return;
            }
        }
        for (Link &l : links)
            l.entity = targets.value(l.pk);
        if (withRows) {
            ObjectList destinations;
            for (const qint64 pk : std::as_const(targetPks))
                if (const EntityDesc *t = targets.value(pk))
                    if (ObjectRef<> o = fault(ObjectID::permanent(t, uuid, pk)); o && o->m_fault)
                        destinations.append(std::move(o));
            fireFaults(destinations);
        }
    } else {
        // With the destinations' columns after the owner's key when their rows are wanted too.
        const EntityLayout &destLayout = schema->layout(dest);
        const bool tree = !dest->subEntities().isEmpty();
        const QString rowColumns =
            withRows ? QStringLiteral(", ") + (tree ? destLayout.treeRowColumns : destLayout.rowColumns) : QString();
        // The owners' key index, not the entity column's ("+"): without statistics SQLite takes the
        // entity test over the key list and walks every row of the entity. Statistics of a key that
        // most rows leave empty (one huge NULL group) make each key look like most of the table and
        // SQLite walks all of it instead: the key list comes first (CROSS JOIN) and the key's
        // equality is marked selective (unlikely()).
        // A range of keys is marked selective the same way.
        const QString from = scan    ? QStringLiteral("%1 t0 WHERE t0.%2 IS NOT NULL AND ")
                             : range ? QStringLiteral("%1 t0 WHERE unlikely(t0.%2 >= ?1) AND unlikely(t0.%2 <= ?2) AND +")
                                     : QStringLiteral("json_each(?1) k CROSS JOIN %1 t0 ON unlikely(t0.%2 = k.value) WHERE +");
        const QString sql = QStringLiteral("SELECT t0._pk, t0._ent, t0.%2%4 FROM %1t0._ent IN (%3) ORDER BY t0._pk")
                                .arg(from.arg(Schema::tableName(dest), m.column), m.column,
                                     schema->entityNumberList(r->inverse->entity, true), rowColumns);
        Statement s = c->prepare(sql, &err);
        if (!s.isValid())
            return;
        bindOwners(s);
        ObjectList loaded;
        while (s.step(&rc)) {
            const EntityDesc *t = schema->entityForNumber(int(s.columnInt(1)));
            if (!t || !t->isKindOf(dest))
                continue;
            const qint64 owner = s.columnInt(2);
            if (filtered && !isOwner(owner))
                continue;
            const qint64 pk = s.columnInt(0);
            links.push_back({owner, qint64(links.size()), pk, t});
            if (!withRows)
                continue;
            const QList<int> *positions = nullptr;
            if (tree) {
                const auto p = destLayout.treePositions.constFind(t);
                if (p == destLayout.treePositions.constEnd())
                    continue;
                positions = &*p;
            } else if (t != dest) {
                continue;
            }
            ObjectRef<> o = fault(ObjectID::permanent(t, uuid, pk));
            if (o && o->m_fault && o->m_entity == t) {
                loadFault(o.get(), s, 3, positions);
                loaded.append(o);
            }
        }
        awakeFromFetch(loaded);
        if (rc != SQLITE_DONE) {
            failed(rc);
            return; // left unloaded: each object reads its own on first use
        }
    }
    std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) {
        return std::tie(a.owner, a.order, a.pk) < std::tie(b.owner, b.order, b.pk);
    });
    // Owners and links both by owner key: one pass hands each owner its run of links.
    auto link = links.cbegin();
    for (const auto &[pk, o] : owners) {
        while (link != links.cend() && link->owner < pk)
            ++link;
        auto &committed = o->m_relCommitted[size_t(r->index)];
        committed.loaded = true;
        committed.one = ObjectID();
        committed.many.clear();
        auto end = link;
        while (end != links.cend() && end->owner == pk)
            ++end;
        QList<ObjectID> ids;
        if (end != link)
            ids.reserve(end - link);
        for (; link != end; ++link)
            if (link->entity)
                ids.append(ObjectID::permanent(link->entity, uuid, link->pk));
        if (r->toMany)
            committed.many = std::move(ids);
        else if (!ids.isEmpty())
            committed.one = ids.first();
    }
}

void Context::deleteObject(ManagedObject *o)
{
    checkThread();
    if (!o || o->m_context != this) {
        KM_LOG_WARN(QStringLiteral("deleteObject: object of another context"));
        return;
    }
    if (o->m_deleted)
        return;
    o->fire();
    o->m_deleted = true;
    o->m_needsWillSave = true;
    ++m_willSaveMarks;
    if (!o->m_listedDeleted) {
        o->m_listedDeleted = true;
        m_deletedList.append(ObjectRef<>(o));
    }
    m_unprocessedDeletes.append(o);
}

// The deletion below walks every to-many relationship it may cut or cascade along: read them for
// the whole batch, a query per entity and relationship, before the per-object hooks run.
void Context::prefetchForDeletion(const QList<ManagedObject *> &batch)
{
    QHash<const EntityDesc *, QList<ManagedObject *>> byEntity;
    for (ManagedObject *o : batch)
        if (!o->m_inaccessible && !o->m_inserted)
            byEntity[o->m_entity].append(o);
    for (auto it = byEntity.cbegin(); it != byEntity.cend(); ++it)
        for (const RelationshipDesc *r : it.key()->relationships())
            if (r->deleteRule != DeleteRule::Deny && r->deleteRule != DeleteRule::NoAction)
                loadRelationshipBatch(it.value(), r);
}

// Cutting a deleted object's links updates the other side of each: read those sides together.
void Context::prefetchInverses(const QList<ManagedObject *> &closure)
{
    ObjectList targets;
    QHash<const RelationshipDesc *, QList<ManagedObject *>> byInverse;
    for (ManagedObject *o : closure) {
        if (!o->m_deleted)
            continue;
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            if (r->deleteRule == DeleteRule::Deny || r->deleteRule == DeleteRule::NoAction || !r->inverse)
                continue;
            const ManagedObject::RelSlot &slot = o->slot(r);
            if (r->toMany) {
                for (const auto &t : slot.many) {
                    targets.append(t);
                    byInverse[r->inverse].append(t.get());
                }
            } else if (slot.one) {
                targets.append(slot.one);
                byInverse[r->inverse].append(slot.one.get());
            }
        }
    }
    fireFaults(targets);
    for (auto it = byInverse.cbegin(); it != byInverse.cend(); ++it) {
        QList<ManagedObject *> live;
        for (ManagedObject *t : it.value())
            if (!t->m_inaccessible && !t->m_rels[size_t(it.key()->index)].loaded)
                live.append(t);
        loadRelationshipBatch(live, it.key());
    }
}

void Context::processPendingChanges()
{
    checkThread();
    if (m_unprocessedDeletes.isEmpty())
        return;
    // First the whole cascade, each object's hook seeing its relationships intact; then the links
    // of every deleted object are cut (inverse upkeep on the surviving side).
    QList<ManagedObject *> closure;
    while (!m_unprocessedDeletes.isEmpty()) {
        const QList<ManagedObject *> batch = std::exchange(m_unprocessedDeletes, {});
        prefetchForDeletion(batch);
        for (ManagedObject *o : batch) {
            closure.append(o);
            if (!o->m_deletionProcessed) {
                o->m_deletionProcessed = true;
                o->prepareForDeletion();
            }
        }
        ObjectList cascaded;
        for (ManagedObject *o : batch)
            for (const RelationshipDesc *r : o->m_entity->relationships()) {
                if (r->deleteRule != DeleteRule::Cascade)
                    continue;
                if (r->toMany)
                    cascaded += o->toMany(r->name);
                else if (ManagedObject *t = o->toOne(r->name))
                    cascaded.append(ObjectRef<>(t));
            }
        fireFaults(cascaded);
        for (const auto &t : std::as_const(cascaded))
            deleteObject(t.get());
    }
    prefetchInverses(closure);
    for (ManagedObject *o : closure) {
        ObjectRef<> keep(o);
        if (!o->m_deleted)
            continue;
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            if (r->deleteRule == DeleteRule::Deny || r->deleteRule == DeleteRule::NoAction)
                continue;
            if (r->toMany) {
                const ObjectList targets = o->slot(r).many;
                for (const auto &t : targets)
                    o->removeImpl(r, t.get(), false);
            } else if (o->slot(r).one) {
                o->setToOneImpl(r, nullptr, false);
            }
        }
    }
}

ObjectList Context::registeredObjects() const
{
    ObjectList l;
    l.reserve(m_registered.size());
    m_registered.forEach([&l](const ObjectRef<> &o) { l.append(o); });
    for (const auto &o : m_insertedList)
        if (o->m_context == this && o->m_id.isTemporary())
            l.append(o);
    return l;
}

ObjectList Context::insertedObjects() const
{
    ObjectList l;
    for (const auto &o : m_insertedList)
        if (o->isInserted() && o->m_context == this)
            l.append(o);
    return l;
}

ObjectList Context::updatedObjects() const
{
    ObjectList l;
    for (const auto &o : m_updatedList)
        if (o->isUpdated() && o->m_context == this)
            l.append(o);
    return l;
}

ObjectList Context::deletedObjects() const
{
    ObjectList l;
    for (const auto &o : m_deletedList)
        if (o->m_deleted && !o->m_inserted && o->m_context == this)
            l.append(o);
    return l;
}

bool Context::hasChanges() const
{
    for (const auto &o : m_insertedList)
        if (o->isInserted())
            return true;
    for (const auto &o : m_updatedList)
        if (o->isUpdated())
            return true;
    for (const auto &o : m_deletedList)
        if (o->m_deleted && !o->m_inserted)
            return true;
    return false;
}

quint64 Context::addDidSaveObserver(SaveObserver observer)
{
    const quint64 token = m_nextObserver++;
    m_observers.append({token, std::move(observer)});
    return token;
}

void Context::removeDidSaveObserver(quint64 token)
{
    for (qsizetype i = 0; i < m_observers.size(); ++i)
        if (m_observers[i].first == token) {
            m_observers.removeAt(i);
            return;
        }
}

void Context::detach(ManagedObject *o)
{
    o->clearRelationships();
    o->m_context = nullptr;
    o->m_listedUpdated = false;
    o->m_listedDeleted = false;
}

void Context::rollback()
{
    checkThread();
    const ObjectList inserted = m_insertedList;
    const ObjectList touched = m_updatedList + m_deletedList;
    m_insertedList.clear();
    m_updatedList.clear();
    m_deletedList.clear();
    clearPendingIndex();
    m_unprocessedDeletes.clear();
    for (const auto &o : inserted) {
        if (o->m_context != this)
            continue;
        detach(o.get());
    }
    for (const auto &o : touched) {
        if (o->m_context != this || o->m_inserted)
            continue;
        o->m_listedUpdated = false;
        o->m_listedDeleted = false;
        o->m_deleted = false;
        o->m_deletionProcessed = false;
        o->m_needsWillSave = false;
        o->willTurnIntoFault();
        o->becomeFault();
        o->didTurnIntoFault();
    }
}

void Context::reset()
{
    resetObjects(false);
}

void Context::resetObjects(bool destroying)
{
    // Walked in address order: a large context frees its objects far faster in the order they lie in
    // memory than in hash order. The handles are moved out, not copied (no count up and down again).
    std::vector<ObjectRef<>> all;
    all.reserve(size_t(m_registered.size() + m_insertedList.size()));
    // The runs' objects come first, in key order: the order they were made in, which is close
    // enough to their address order. The rest is sorted.
    const size_t fromRuns = m_registered.takeAll(all);
    for (auto &o : m_insertedList)
        if (o->m_context == this)
            all.push_back(std::move(o));
    m_registered.clear();
    m_insertedList.clear();
    m_updatedList.clear();
    m_deletedList.clear();
    clearPendingIndex();
    m_unprocessedDeletes.clear();
    const auto byAddress = [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return std::less<const ManagedObject *>()(a.get(), b.get());
    };
    const auto rest = all.begin() + std::ptrdiff_t(fromRuns);
    std::sort(rest, all.end(), byAddress);
    all.erase(std::unique(rest, all.end()), all.end());
    // An object nothing but this list holds is freed below, and its destructor lets go of its
    // relationships: unless changes wait in the context for its lists, clearing them first is only
    // a second walk over them.
    const bool nothingDeferred = m_deferred.isEmpty();
    for (const auto &o : all) {
        if (!o->m_fault && !destroying)
            o->willTurnIntoFault();
        if (nothingDeferred && o->m_refs.load(std::memory_order_relaxed) == 1) {
            o->m_context = nullptr;
            o->m_listedUpdated = false;
            o->m_listedDeleted = false;
        } else {
            detach(o.get());
        }
    }
    // Freed with the next objects and their values asked for ahead (a large context's objects
    // are far out of the cache by now).
    for (size_t k = 0; k < all.size(); ++k) {
        if (k + 8 < all.size())
            __builtin_prefetch(all[k + 8].get());
        if (k + 4 < all.size())
            __builtin_prefetch(all[k + 4]->m_values.constData());
        all[k] = nullptr;
    }
}

void Context::refresh(ManagedObject *o, bool keepPendingChanges)
{
    checkThread();
    if (!o || o->m_context != this || o->m_inserted)
        return;
    if (!keepPendingChanges) {
        if (o->m_fault)
            return;
        o->willTurnIntoFault();
        o->m_deleted = false;
        o->m_deletionProcessed = false;
        o->becomeFault();
        o->didTurnIntoFault();
        return;
    }
    if (o->m_fault)
        return;
    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c)
        return;
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    Statement s = c->prepare(l.selectByPk, &err);
    if (!s.isValid())
        return;
    s.bindInt(1, o->m_id.primaryKey());
    int rc = 0;
    if (!s.step(&rc)) {
        if (rc == SQLITE_DONE)
            o->m_inaccessible = true;
        return;
    }
    o->m_opt = s.columnInt(1);
    int i = 2;
    for (const AttributeDesc *a : l.storedAttributes) {
        const QVariant v = readAttribute(s, i++, a);
        if (!o->attributeChanged(a))
            o->m_values[a->index] = v;
        if (!o->m_committedIsValues)
            o->m_committed[a->index] = v;
    }
    const QString uuid = m_coordinator->storeUuid();
    for (const RelationshipDesc *r : l.foreignKeys) {
        const bool isNull = s.columnType(i) == SQLITE_NULL;
        const EntityDesc *t = m_coordinator->schema()->entityForNumber(int(s.columnInt(i + 1)));
        const ObjectID id = (!isNull && t) ? ObjectID::permanent(t, uuid, s.columnInt(i)) : ObjectID();
        i += 2;
        const bool changed = o->relationshipChanged(r);
        auto &cm = o->m_relCommitted[size_t(r->index)];
        cm.one = id;
        cm.loaded = true;
        if (!changed) {
            o->m_rels[size_t(r->index)].loaded = false;
            o->m_rels[size_t(r->index)].one = nullptr;
        }
    }
    refreshLists(o);
}

void Context::refreshFromSavedRow(ManagedObject *o, const SavedRow &row)
{
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    o->m_opt = row.version;
    for (const AttributeDesc *a : l.storedAttributes) {
        const QVariant &v = row.values.at(a->index);
        if (!o->attributeChanged(a))
            o->m_values[a->index] = v;
        if (!o->m_committedIsValues)
            o->m_committed[a->index] = v;
    }
    for (qsizetype k = 0; k < l.foreignKeys.size(); ++k) {
        const RelationshipDesc *r = l.foreignKeys.at(k);
        const bool changed = o->relationshipChanged(r);
        auto &cm = o->m_relCommitted[size_t(r->index)];
        cm.one = row.foreignKeys.at(k);
        cm.loaded = true;
        if (!changed) {
            o->m_rels[size_t(r->index)].loaded = false;
            o->m_rels[size_t(r->index)].one = nullptr;
        }
    }
    refreshLists(o);
}

void Context::refreshLists(ManagedObject *o)
{
    if (o->m_rels.isMade()) {
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            if (m_coordinator->schema()->mapping(r).storage == RelStorage::ForeignKey)
                continue;
            if (!o->relationshipChanged(r)) {
                auto &slot = o->m_rels[size_t(r->index)];
                slot.loaded = false;
                slot.one = nullptr;
                membership::dropped(slot.many);
                slot.many.clear();
                auto &cm = o->m_relCommitted[size_t(r->index)];
                cm.loaded = false;
                cm.many.clear();
                cm.one = ObjectID();
            }
        }
    }
    o->awakeFromRefresh();
}

void Context::refreshAll()
{
    checkThread();
    const ObjectList all = m_registered.values();
    for (const auto &o : all)
        refresh(o.get(), true);
}

ObjectList Context::mergeChanges(const SaveNotification &note)
{
    checkThread();
    if (note.context == this)
        return {};
    m_merging = true;
    ObjectList deleted;
    deleted.reserve(note.deletedIDs.size());
    for (const ObjectID &id : note.deletedIDs) {
        ObjectRef<> o = m_registered.value(id);
        if (!o) {
            if (ObjectRef<> gone = deletedStandIn(id, note))
                deleted.append(std::move(gone));
            continue;
        }
        deleted.append(o);
        // A fault here takes the row as the save last had it: what it was stays readable.
        if (o->m_fault)
            if (const auto row = note.deletedRows.constFind(id);
                row != note.deletedRows.constEnd() && row->values.size() == o->m_values.size()) {
                loadSavedRow(o.get(), *row);
                o->m_deletionProcessed = true;
            }
        if (!o->m_fault && !o->m_deletionProcessed) {
            o->m_deletionProcessed = true;
            o->prepareForDeletion();
        }
        // Drop it from the other sides' loaded relationships without making them dirty.
        if (!o->m_fault && o->m_rels.isMade())
            for (const RelationshipDesc *r : o->m_entity->relationships()) {
                const RelationshipDesc *inv = r->inverse;
                const auto &slot = o->m_rels[size_t(r->index)];
                if (!inv)
                    continue;
                ObjectList targets;
                if (slot.loaded) {
                    targets = slot.many;
                    if (slot.one)
                        targets.append(slot.one);
                } else if (const auto &cm = o->m_relCommitted[size_t(r->index)]; !r->toMany && cm.loaded && !cm.one.isNull()) {
                    // Not read here: the row's key names the other side.
                    if (ObjectRef<> t = m_registered.value(cm.one))
                        targets.append(std::move(t));
                }
                for (const auto &t : targets) {
                    if (t->m_fault)
                        continue;
                    auto &ts = t->m_rels[size_t(inv->index)];
                    auto &tc = t->m_relCommitted[size_t(inv->index)];
                    if (inv->toMany) {
                        if (ts.many.removeOne(o))
                            membership::removed(ts.many, o.get());
                        tc.many.removeOne(id);
                    } else if (ts.one == o) {
                        ts.one = nullptr;
                        tc.one = ObjectID();
                    }
                }
            }
        m_registered.remove(id);
        o->m_deleted = true;
        o->m_inserted = false;
        o->m_updated = false;
        detach(o.get());
    }
    for (const ObjectID &id : note.updatedIDs)
        if (ObjectRef<> o = m_registered.value(id)) {
            const auto row = note.rows.constFind(id);
            if (row != note.rows.constEnd() && !o->m_fault && !o->m_inserted && o->m_context == this)
                refreshFromSavedRow(o.get(), *row);
            else
                refresh(o.get(), true);
        }
    for (const ObjectID &id : note.insertedIDs)
        fault(id);
    m_merging = false;
    return deleted;
}

ObjectRef<> Context::deletedStandIn(const ObjectID &id, const SaveNotification &note)
{
    if (!mayHoldFault(id))
        return {};
    ObjectRef<> o(makeObject(id.entity(), id));
    const auto row = note.deletedRows.constFind(id);
    if (row != note.deletedRows.constEnd() && row->values.size() == o->m_values.size()) {
        loadSavedRow(o.get(), *row);
    } else {
        o->m_inaccessible = true;
        o->markRelationshipsKnown();
    }
    o->m_deleted = true;
    o->m_deletionProcessed = true;
    detach(o.get());
    return o;
}

void Context::loadSavedRow(ManagedObject *o, const SavedRow &row)
{
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    o->m_fault = false;
    o->m_opt = row.version;
    o->m_committed.clear();
    o->m_committedIsValues = true;
    o->m_values = row.values;
    // The saving context's transient values stay there.
    if (l.storedAttributes.size() != o->m_entity->attributes().size())
        for (const AttributeDesc *a : o->m_entity->attributes())
            if (a->transient && o->m_values.at(a->index) != a->defaultValue)
                o->m_values[a->index] = a->defaultValue;
    for (qsizetype k = 0; k < l.foreignKeys.size(); ++k) {
        const RelationshipDesc *r = l.foreignKeys.at(k);
        auto &c = o->m_relCommitted[size_t(r->index)];
        c.one = row.foreignKeys.at(k);
        c.loaded = true;
        o->m_rels[size_t(r->index)].loaded = false;
    }
}

ObjectList Context::existingObjects(const QList<ObjectID> &ids, const SaveNotification &savedBy)
{
    checkThread();
    if (savedBy.rows.isEmpty() || savedBy.context == this)
        return existingObjects(ids);
    ObjectList found, loaded;
    QList<ObjectID> toRead;
    found.reserve(ids.size());
    for (const ObjectID &id : ids) {
        const auto row = savedBy.rows.constFind(id);
        ObjectRef<> o = row == savedBy.rows.constEnd() || id.isNull() ? ObjectRef<>() : registeredObject(id);
        const bool made = row != savedBy.rows.constEnd() && !id.isNull() && !o && (o = newFault(id));
        if (!o || (!made && !o->m_fault)) {
            // Not carried, or already loaded here: as existingObjects finds it.
            toRead.append(id);
            continue;
        }
        loadSavedRow(o.get(), *row);
        loaded.append(o);
    }
    awakeFromFetch(loaded);
    if (toRead.isEmpty())
        return loaded;
    // Keep the callers' order.
    const ObjectList read = existingObjects(toRead);
    QHash<ObjectID, ObjectRef<>> byID;
    for (const auto &o : loaded)
        byID.insert(o->m_id, o);
    for (const auto &o : read)
        byID.insert(o->m_id, o);
    for (const ObjectID &id : ids)
        if (const auto it = byID.constFind(id); it != byID.constEnd())
            found.append(*it);
    return found;
}

qsizetype Context::forgetUnused(const QList<ObjectID> &ids)
{
    checkThread();
    qsizetype n = 0;
    for (const ObjectID &id : ids) {
        ManagedObject *o = m_registered.find(id);
        if (!o)
            continue;
        if (o->m_refs.load(std::memory_order_acquire) != 1 || o->m_inserted || o->m_deleted || o->m_updated
            || o->m_listedUpdated || o->m_listedDeleted || o->m_needsWillSave)
            continue;
        const bool deferred = std::any_of(m_deferred.keyBegin(), m_deferred.keyEnd(),
                                          [o](const std::pair<const ManagedObject *, int> &k) { return k.first == o; });
        if (deferred)
            continue;
        detach(o);
        m_registered.remove(id);
        ++n;
    }
    return n;
}

} // namespace km::ostore
