#include "platform/objectstore/Context.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QSet>
#include <QUuid>
#include <chrono>
#include <unordered_map>

namespace km::ostore {

namespace {

std::shared_ptr<ValueTransformer> transformerFor(const AttributeDesc *a)
{
    if (a->transformerName.isEmpty())
        return ValueTransformerRegistry::defaultTransformer();
    return ValueTransformerRegistry::get(a->transformerName);
}

QVariant readAttribute(const Statement &s, int i, const AttributeDesc *a)
{
    if (s.columnType(i) == SQLITE_NULL)
        return QVariant();
    switch (a->type) {
    case AttrType::String:
        return s.columnText(i);
    case AttrType::Bool:
        return s.columnInt(i) != 0;
    case AttrType::Int16:
    case AttrType::Int32:
        return int(s.columnInt(i));
    case AttrType::Int64:
        return qlonglong(s.columnInt(i));
    case AttrType::Float:
        return float(s.columnDouble(i));
    case AttrType::Double:
        return s.columnDouble(i);
    case AttrType::Date:
        return QVariant::fromValue(km::Date(s.columnDouble(i)));
    case AttrType::Binary:
        return s.columnBlob(i);
    case AttrType::UUID:
        return QUuid(s.columnText(i));
    case AttrType::Transformable: {
        const auto t = transformerFor(a);
        if (!t) {
            KM_LOG_ERROR(QStringLiteral("%1.%2: no value transformer named %3")
                             .arg(a->entity->name(), a->name, a->transformerName));
            return QVariant();
        }
        const QVariant v = t->reverseTransform(s.columnBlob(i), a->allowedClasses);
        if (!v.isValid())
            KM_LOG_WARN(QStringLiteral("%1.%2: stored value could not be decoded").arg(a->entity->name(), a->name));
        return v;
    }
    }
    return QVariant();
}

bool bindAttribute(Statement &s, int i, const AttributeDesc *a, const QVariant &v, km::Error *error)
{
    if (!v.isValid()) {
        s.bindNull(i);
        return true;
    }
    if (a->type == AttrType::Transformable) {
        const auto t = transformerFor(a);
        if (!t) {
            if (error)
                *error = makeError(SaveFailed, QStringLiteral("%1.%2: no value transformer named %3")
                                                   .arg(a->entity->name(), a->name, a->transformerName));
            return false;
        }
        const auto bytes = t->transform(v);
        if (!bytes) {
            if (error)
                *error = makeError(SaveFailed, QStringLiteral("%1.%2: the value cannot be stored").arg(a->entity->name(), a->name));
            return false;
        }
        s.bindBlob(i, *bytes);
        return true;
    }
    s.bindVariant(i, v, false);   // v is the object's own value, alive until the step
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

Context::Context(std::shared_ptr<Coordinator> coordinator)
    : m_coordinator(std::move(coordinator)), m_thread(std::this_thread::get_id())
{
}

Context::~Context()
{
    const bool quiet = true;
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

ManagedObject *Context::makeObject(const EntityDesc *e, const ObjectID &id)
{
    auto f = m_factories.find(e);
    if (f == m_factories.end())
        f = m_factories.insert(e, {true, EntityClassRegistry::factoryFor(e)});
    ManagedObject *o = f->second ? f->second() : new ManagedObject();
    o->m_entity = e;
    o->m_id = id;
    o->m_context = this;
    o->m_values = e->defaultValues();
    o->m_rels.resize(size_t(e->relationships().size()));
    o->m_relCommitted.resize(size_t(e->relationships().size()));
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
    ManagedObject *o = makeObject(e, ObjectID::temporary(e));
    ObjectRef<> ref(o);
    o->m_inserted = true;
    o->m_needsWillSave = true;
    ++m_willSaveMarks;
    for (auto &s : o->m_rels)
        s.loaded = true;
    for (auto &c : o->m_relCommitted)
        c.loaded = true;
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

ObjectRef<> Context::fault(const ObjectID &id)
{
    checkThread();
    if (id.isNull())
        return {};
    if (auto o = registeredObject(id))
        return o;
    if (!m_coordinator || id.entity()->model() != m_coordinator->model().get() || id.isTemporary()
        || id.storeUuid() != m_coordinator->storeUuid())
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
        o = fault(id);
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

bool Context::loadRow(ManagedObject *o, Statement &s, int first)
{
    const EntityLayout &l = m_coordinator->schema()->layout(o->m_entity);
    int i = first;
    for (const AttributeDesc *a : l.storedAttributes)
        o->m_values[a->index] = readAttribute(s, i++, a);
    o->m_committed = o->m_values;
    for (const AttributeDesc *a : o->m_entity->attributes())
        if (a->transient) {
            o->m_values[a->index] = a->defaultValue;
            o->m_committed[a->index] = QVariant();
        }
    const Schema *schema = m_coordinator->schema();
    const QString uuid = m_coordinator->storeUuid();
    for (const RelationshipDesc *r : l.foreignKeys) {
        auto &c = o->m_relCommitted[size_t(r->index)];
        const bool isNull = s.columnType(i) == SQLITE_NULL;
        const qint64 pk = s.columnInt(i);
        const EntityDesc *target = schema->entityForNumber(int(s.columnInt(i + 1)));
        i += 2;
        c.one = (!isNull && target && target->isKindOf(r->destination)) ? ObjectID::permanent(target, uuid, pk) : ObjectID();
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
        o->m_committed = o->m_values;
        for (auto &r : o->m_rels)
            r.loaded = true;
        for (auto &r : o->m_relCommitted)
            r.loaded = true;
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
        for (ManagedObject *o : batch) {
            closure.append(o);
            if (!o->m_deletionProcessed) {
                o->m_deletionProcessed = true;
                o->prepareForDeletion();
            }
        }
        for (ManagedObject *o : batch)
            for (const RelationshipDesc *r : o->m_entity->relationships()) {
                if (r->deleteRule != DeleteRule::Cascade)
                    continue;
                if (r->toMany) {
                    for (const auto &t : o->toMany(r->name))
                        deleteObject(t.get());
                } else if (ManagedObject *t = o->toOne(r->name)) {
                    deleteObject(t);
                }
            }
    }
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
    for (const auto &o : m_registered)
        l.append(o);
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
    auto all = m_registered;
    for (const auto &o : m_insertedList)
        if (o->m_context == this)
            all.insert(o->m_id, o);
    m_registered.clear();
    m_insertedList.clear();
    m_updatedList.clear();
    m_deletedList.clear();
    m_unprocessedDeletes.clear();
    for (const auto &o : all) {
        if (!o->m_fault && !destroying)
            o->willTurnIntoFault();
        detach(o.get());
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
    for (const RelationshipDesc *r : o->m_entity->relationships()) {
        if (m_coordinator->schema()->mapping(r).storage == RelStorage::ForeignKey)
            continue;
        if (!o->relationshipChanged(r)) {
            auto &slot = o->m_rels[size_t(r->index)];
            slot.loaded = false;
            slot.one = nullptr;
            slot.many.clear();
            auto &cm = o->m_relCommitted[size_t(r->index)];
            cm.loaded = false;
            cm.many.clear();
            cm.one = ObjectID();
        }
    }
    o->awakeFromRefresh();
}

void Context::refreshAll()
{
    checkThread();
    const auto all = m_registered;
    for (const auto &o : all)
        refresh(o.get(), true);
}

void Context::mergeChanges(const SaveNotification &note)
{
    checkThread();
    if (note.context == this)
        return;
    m_merging = true;
    for (const ObjectID &id : note.deletedIDs) {
        ObjectRef<> o = m_registered.value(id);
        if (!o)
            continue;
        if (!o->m_fault && !o->m_deletionProcessed) {
            o->m_deletionProcessed = true;
            o->prepareForDeletion();
        }
        // Drop it from the other sides' loaded relationships without making them dirty.
        if (!o->m_fault)
            for (const RelationshipDesc *r : o->m_entity->relationships()) {
                const RelationshipDesc *inv = r->inverse;
                const auto &slot = o->m_rels[size_t(r->index)];
                if (!inv || !slot.loaded)
                    continue;
                ObjectList targets = slot.many;
                if (slot.one)
                    targets.append(slot.one);
                for (const auto &t : targets) {
                    if (t->m_fault)
                        continue;
                    auto &ts = t->m_rels[size_t(inv->index)];
                    auto &tc = t->m_relCommitted[size_t(inv->index)];
                    if (inv->toMany) {
                        ts.many.removeOne(o);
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
        if (ObjectRef<> o = m_registered.value(id))
            refresh(o.get(), true);
    for (const ObjectID &id : note.insertedIDs)
        fault(id);
    m_merging = false;
}

// ---------------------------------------------------------------------------------------------------
// Saving

struct ContextPrivate {
    // A large save walks lists of objects that lie far apart in memory (each with its values in yet
    // another block): asking early for the objects a few steps ahead hides most of the wait for them.
    static void prefetchAhead(const ObjectList &l, qsizetype i)
    {
        constexpr qsizetype kAhead = 8;
        if (i + kAhead < l.size()) {
            const char *p = reinterpret_cast<const char *>(l.at(i + kAhead).get());
            for (size_t line = 0; line < sizeof(ManagedObject); line += 64)
                __builtin_prefetch(p + line);
        }
        if (i + kAhead / 2 < l.size())
            __builtin_prefetch(l.at(i + kAhead / 2)->m_values.constData());
    }

    Context *ctx;
    SqliteConnection *c;
    const Schema *schema;
    std::unordered_map<const EntityDesc *, Statement> inserts;
    km::Error err;

    qint64 pkOf(const ManagedObject *o) const
    {
        if (!o)
            return 0;
        if (o->m_id.isTemporary())
            return o->m_savePk;
        return o->m_id.primaryKey();
    }

    bool fail(const km::Error &e)
    {
        err = e;
        return false;
    }

    bool allocatePks(const ObjectList &inserted)
    {
        QHash<const EntityDesc *, qint64> next;
        for (qsizetype k = 0; k < inserted.size(); ++k) {
            ContextPrivate::prefetchAhead(inserted, k);
            ManagedObject *o = inserted[k].get();
            const EntityDesc *root = o->m_entity->root();
            if (!next.contains(root)) {
                Statement s = c->prepare(QStringLiteral("SELECT max FROM _PrimaryKey WHERE ent=?"), &err);
                if (!s.isValid())
                    return false;
                s.bindText(1, root->name());
                int rc = 0;
                qint64 mx = s.step(&rc) ? s.columnInt(0) : 0;
                if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                    return fail(c->errorForCode(rc, QStringLiteral("cannot allocate keys")));
                Statement t = c->prepare(QStringLiteral("SELECT coalesce(max(_pk), 0) FROM %1").arg(Schema::tableName(root)), &err);
                if (!t.isValid())
                    return false;
                if (t.step(&rc))
                    mx = std::max(mx, t.columnInt(0));
                else
                    return fail(c->errorForCode(rc, QStringLiteral("cannot allocate keys")));
                next.insert(root, mx);
            }
            qint64 &n = next[root];
            o->m_savePk = ++n;
        }
        for (auto it = next.begin(); it != next.end(); ++it) {
            Statement s = c->prepare(QStringLiteral("INSERT OR REPLACE INTO _PrimaryKey (ent, max) VALUES (?, ?)"), &err);
            if (!s.isValid())
                return false;
            s.bindText(1, it.key()->name());
            s.bindInt(2, it.value());
            const int rc = s.stepDone();
            if (rc != SQLITE_DONE)
                return fail(c->errorForCode(rc, QStringLiteral("cannot allocate keys")));
        }
        return true;
    }

    ManagedObject *currentOne(const ManagedObject *o, const RelationshipDesc *r)
    {
        const auto &slot = o->m_rels[size_t(r->index)];
        return slot.loaded ? slot.one.get() : nullptr;
    }

    void bindKey(Statement &s, int &i, const ManagedObject *o, const RelationshipDesc *r)
    {
        const auto &slot = o->m_rels[size_t(r->index)];
        const ManagedObject *t = slot.loaded ? slot.one.get() : nullptr;
        if (!slot.loaded) {
            // Unchanged: keep the committed key.
            const ObjectID &id = o->m_relCommitted[size_t(r->index)].one;
            if (id.isNull()) {
                s.bindNull(i++);
                s.bindNull(i++);
            } else {
                s.bindInt(i++, id.primaryKey());
                s.bindInt(i++, schema->entityNumber(id.entity()));
            }
            return;
        }
        const qint64 pk = t && !(t->m_deleted && t->m_inserted) ? pkOf(t) : 0;
        if (pk > 0) {
            s.bindInt(i++, pk);
            s.bindInt(i++, schema->entityNumber(t->m_entity));
        } else {
            s.bindNull(i++);
            s.bindNull(i++);
        }
    }

    bool insertRow(const ManagedObject *o)
    {
        const EntityLayout &l = schema->layout(o->m_entity);
        auto it = inserts.find(o->m_entity);
        if (it == inserts.end()) {
            Statement st = c->prepare(l.insert, &err);
            if (!st.isValid())
                return false;
            it = inserts.emplace(o->m_entity, std::move(st)).first;
        }
        Statement &s = it->second;
        int i = 1;
        s.bindInt(i++, o->m_savePk);
        s.bindInt(i++, schema->entityNumber(o->m_entity));
        s.bindInt(i++, 1);
        for (const AttributeDesc *a : l.storedAttributes)
            if (!bindAttribute(s, i++, a, o->m_values[a->index], &err))
                return false;
        for (const RelationshipDesc *r : l.foreignKeys)
            bindKey(s, i, o, r);
        const int rc = s.stepDone();
        sqlite3_reset(s.handle());
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("cannot insert %1").arg(o->m_entity->name())));
        return true;
    }

    // Rereads a row for the merge policy; false with a conflict error when it is gone.
    bool resolveConflict(ManagedObject *o, MergePolicy policy)
    {
        const QString uri = o->m_id.uriString();
        if (policy == MergePolicy::Error)
            return fail(makeError(MergeConflict, QStringLiteral("%1 was changed by another writer").arg(uri),
                                  {{kAffectedObjectsKey, QStringList{uri}}}));
        const EntityLayout &l = schema->layout(o->m_entity);
        Statement s = c->prepare(l.selectByPk, &err);
        if (!s.isValid())
            return false;
        s.bindInt(1, o->m_id.primaryKey());
        int rc = 0;
        if (!s.step(&rc)) {
            if (rc != SQLITE_DONE)
                return fail(c->errorForCode(rc, QStringLiteral("cannot reread %1").arg(uri)));
            return fail(makeError(MergeConflict, QStringLiteral("%1 was deleted by another writer").arg(uri),
                                  {{kAffectedObjectsKey, QStringList{uri}}}));
        }
        o->m_opt = s.columnInt(1);
        int i = 2;
        for (const AttributeDesc *a : l.storedAttributes) {
            const QVariant store = readAttribute(s, i++, a);
            const bool ours = o->attributeChanged(a);
            const bool theirs = store != o->m_committed.at(a->index);
            if (!ours || (theirs && policy == MergePolicy::StoreTrumpByProperty))
                o->m_values[a->index] = store;
            o->m_committed[a->index] = store;
        }
        const QString uuid = ctx->m_coordinator->storeUuid();
        for (const RelationshipDesc *r : l.foreignKeys) {
            const bool isNull = s.columnType(i) == SQLITE_NULL;
            const EntityDesc *t = schema->entityForNumber(int(s.columnInt(i + 1)));
            const ObjectID store = (!isNull && t) ? ObjectID::permanent(t, uuid, s.columnInt(i)) : ObjectID();
            i += 2;
            auto &cm = o->m_relCommitted[size_t(r->index)];
            const bool ours = o->relationshipChanged(r);
            const bool theirs = store != cm.one;
            cm.one = store;
            if (!ours || (theirs && policy == MergePolicy::StoreTrumpByProperty)) {
                auto &slot = o->m_rels[size_t(r->index)];
                slot.loaded = false;
                slot.one = nullptr;
            }
        }
        return true;
    }

    bool updateRow(ManagedObject *o, MergePolicy policy)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const EntityLayout &l = schema->layout(o->m_entity);
            QList<const AttributeDesc *> attrs;
            QList<const RelationshipDesc *> keys;
            QString sets;
            for (const AttributeDesc *a : l.storedAttributes)
                if (o->attributeChanged(a)) {
                    attrs.append(a);
                    sets += schema->attributeColumn(a) + QStringLiteral("=?, ");
                }
            for (const RelationshipDesc *r : l.foreignKeys)
                if (o->relationshipChanged(r)) {
                    keys.append(r);
                    const RelMapping &m = schema->mapping(r);
                    sets += m.column + QStringLiteral("=?, ") + m.entColumn + QStringLiteral("=?, ");
                }
            Statement s = c->prepare(QStringLiteral("UPDATE %1 SET %2_opt=_opt+1 WHERE _pk=? AND _opt=?")
                                         .arg(Schema::tableName(o->m_entity), sets),
                                     &err);
            if (!s.isValid())
                return false;
            int i = 1;
            for (const AttributeDesc *a : attrs)
                if (!bindAttribute(s, i++, a, o->m_values.at(a->index), &err))
                    return false;
            for (const RelationshipDesc *r : keys)
                bindKey(s, i, o, r);
            s.bindInt(i++, o->m_id.primaryKey());
            s.bindInt(i++, o->m_opt);
            const int rc = s.stepDone();
            if (rc != SQLITE_DONE)
                return fail(c->errorForCode(rc, QStringLiteral("cannot update %1").arg(o->m_id.uriString())));
            if (c->changes() == 1) {
                o->m_opt += 1;
                return true;
            }
            if (attempt == 1 || !resolveConflict(o, policy))
                break;
        }
        if (err.isNull())
            err = makeError(MergeConflict, QStringLiteral("%1 keeps changing under the save").arg(o->m_id.uriString()));
        return false;
    }

    bool exec(const QString &sql, qint64 a, qint64 b = -1, qint64 x = -1)
    {
        Statement s = c->prepare(sql, &err);
        if (!s.isValid())
            return false;
        s.bindInt(1, a);
        if (b >= 0)
            s.bindInt(2, b);
        if (x >= 0)
            s.bindInt(3, x);
        const int rc = s.stepDone();
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("cannot write")));
        return true;
    }

    bool writeJoins(const ManagedObject *o)
    {
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            const RelMapping &m = schema->mapping(r);
            if (m.storage != RelStorage::JoinTable || !o->relationshipChanged(r))
                continue;
            const qint64 self = pkOf(o);
            const auto &slot = o->m_rels[size_t(r->index)];
            QList<qint64> current;
            if (r->toMany) {
                for (const auto &t : slot.many)
                    if (qint64 pk = pkOf(t.get()); pk > 0)
                        current.append(pk);
            } else if (slot.one) {
                if (qint64 pk = pkOf(slot.one.get()); pk > 0)
                    current.append(pk);
            }
            QSet<qint64> before;
            if (!o->m_inserted) {
                const auto &cm = o->m_relCommitted[size_t(r->index)];
                for (const ObjectID &id : cm.many)
                    before.insert(id.primaryKey());
                if (!cm.one.isNull())
                    before.insert(cm.one.primaryKey());
            }
            const QSet<qint64> now(current.begin(), current.end());
            for (qint64 pk : before)
                if (!now.contains(pk)
                    && !exec(QStringLiteral("DELETE FROM %1 WHERE %2=? AND %3=?").arg(m.joinTable, m.selfColumn, m.otherColumn),
                             self, pk))
                    return false;
            for (qint64 pk : current)
                if (!before.contains(pk)
                    && !exec(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (?, ?)").arg(m.joinTable, m.selfColumn, m.otherColumn),
                             self, pk))
                    return false;
            if (r->ordered)
                for (qsizetype i = 0; i < current.size(); ++i)
                    if (!exec(QStringLiteral("UPDATE %1 SET %2=? WHERE %3=? AND %4=?")
                                  .arg(m.joinTable, m.orderColumn, m.selfColumn, m.otherColumn),
                              qint64(i), self, current[i]))
                        return false;
        }
        return true;
    }

    bool deleteRow(const ManagedObject *o)
    {
        const qint64 pk = o->m_id.primaryKey();
        if (!exec(QStringLiteral("DELETE FROM %1 WHERE _pk=?").arg(Schema::tableName(o->m_entity)), pk))
            return false;
        for (const RelationshipDesc *r : o->m_entity->relationships()) {
            const RelMapping &m = schema->mapping(r);
            if (m.storage == RelStorage::JoinTable
                && !exec(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(m.joinTable, m.selfColumn), pk))
                return false;
        }
        return true;
    }
};

bool Context::save(km::Error *error)
{
    checkThread();
    auto fail = [&](const km::Error &e) {
        KM_LOG_ERROR(QStringLiteral("save failed: %1").arg(e.toString()));
        if (error)
            *error = e;
        return false;
    };
    if (m_saving)
        return fail(makeError(GenericError, QStringLiteral("save called while the context is saving")));
    if (!m_coordinator || !m_coordinator->hasStore())
        return fail(makeError(GenericError, QStringLiteral("no store is open")));
    m_saving = true;
    struct Guard {
        bool &b;
        ~Guard() { b = false; }
    } guard{m_saving};

    processPendingChanges();
    // willSave rounds: again for objects changed by other objects' hooks. A round in which no object
    // was marked (changed, inserted or deleted) leaves nothing for another one.
    int round = 0;
    for (;; ++round) {
        const quint64 marks = m_willSaveMarks;
        ObjectList pending;
        for (const ObjectList *list : {&m_insertedList, &m_updatedList, &m_deletedList})
            for (qsizetype k = 0; k < list->size(); ++k) {
                ContextPrivate::prefetchAhead(*list, k);
                const auto &o = list->at(k);
                if (o->m_needsWillSave && o->m_context == this && o->hasChanges()) {
                    o->m_needsWillSave = false;   // also keeps it out of this round twice
                    pending.append(o);
                }
            }
        if (pending.isEmpty())
            break;
        if (round >= 10)
            return fail(makeError(ValidationMultipleErrors,
                                  QStringLiteral("willSave hooks keep changing objects after 10 rounds")));
        for (const auto &o : pending) {
            o->m_inWillSave = true;
            o->willSave();
            o->m_inWillSave = false;
        }
        processPendingChanges();
        if (m_willSaveMarks == marks)
            break;
    }

    ObjectList dropped;   // inserted and deleted before any save: never written
    const ObjectList inserted = [&] {
        ObjectList l;
        l.reserve(m_insertedList.size());
        for (qsizetype k = 0; k < m_insertedList.size(); ++k) {
            ContextPrivate::prefetchAhead(m_insertedList, k);
            const auto &o = m_insertedList[k];
            if (o->m_context != this)
                continue;
            if (o->isInserted())
                l.append(o);
            else if (o->m_deleted)
                dropped.append(o);
        }
        return l;
    }();
    const ObjectList updated = updatedObjects();
    const ObjectList deleted = deletedObjects();

    // Validation: mandatory values, deny rules.
    QVariantList problems;
    auto problem = [&](long long code, const QString &text, const ManagedObject *o, const QString &key) {
        problems.append(QVariant::fromValue(makeError(code, text,
                                                      {{kValidationKeyErrorKey, key},
                                                       {kAffectedObjectsKey, QStringList{o->m_id.uriString()}}})));
    };
    for (const ObjectList *list : {&inserted, &updated})
        for (const auto &o : *list) {
            for (const AttributeDesc *a : o->m_entity->attributes())
                if (!a->optional && !a->transient && !o->m_values.at(a->index).isValid())
                    problem(ValidationMissingMandatoryProperty,
                            QStringLiteral("%1.%2 is required").arg(o->m_entity->name(), a->name), o.get(), a->name);
            for (const RelationshipDesc *r : o->m_entity->relationships()) {
                if (r->optional || r->toMany)
                    continue;
                const auto &slot = o->m_rels[size_t(r->index)];
                const bool empty = slot.loaded ? !slot.one : o->m_relCommitted[size_t(r->index)].one.isNull();
                if (empty)
                    problem(ValidationMissingMandatoryProperty,
                            QStringLiteral("%1.%2 is required").arg(o->m_entity->name(), r->name), o.get(), r->name);
            }
        }
    for (const auto &o : m_deletedList) {
        if (!o->m_deleted || o->m_context != this)
            continue;
        for (const RelationshipDesc *r : o->m_entity->relationships())
            if (r->deleteRule == DeleteRule::Deny && o->countOf(r->name) > 0)
                problem(ValidationRelationshipDeniedDelete,
                        QStringLiteral("%1 cannot be deleted while %2 is not empty").arg(o->m_entity->name(), r->name),
                        o.get(), r->name);
    }
    if (problems.size() == 1)
        return fail(problems.first().value<km::Error>());
    if (problems.size() > 1)
        return fail(makeError(ValidationMultipleErrors, QStringLiteral("%1 validation errors").arg(problems.size()),
                              {{kDetailedErrorsKey, problems}}));

    QVariantMap staged;
    const bool hasMetadata = m_coordinator->takeStagedMetadata(&staged);
    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty() && !hasMetadata) {
        // Nothing to write; drop what deleted-then-never-saved objects left behind.
        for (const auto &o : dropped)
            detach(o.get());
        m_insertedList.clear();
        m_deletedList.clear();
        return true;
    }

    km::Error err;
    SqliteConnection *c = conn(&err);
    if (!c) {
        if (hasMetadata)
            m_coordinator->restageMetadata(staged);
        return fail(err);
    }
    if (!m_coordinator->writeMutex().tryLockFor(m_coordinator->options().busyTimeoutMs)) {
        if (hasMetadata)
            m_coordinator->restageMetadata(staged);
        return fail(makeError(StoreBusy, QStringLiteral("another save held the store too long")));
    }
    std::unique_lock<WriteLock> writeLock(m_coordinator->writeMutex(), std::adopt_lock);
    ContextPrivate p{this, c, m_coordinator->schema(), {}, {}};
    p.inserts.reserve(8);
    bool ok = c->exec(QStringLiteral("BEGIN IMMEDIATE"), &p.err);
    // Snapshot of attribute state for restoring after a failed transaction (store-trump rereads).
    if (ok)
        ok = p.allocatePks(inserted);
    for (qsizetype k = 0; ok && k < inserted.size(); ++k) {
        ContextPrivate::prefetchAhead(inserted, k);
        ok = p.insertRow(inserted[k].get()) && p.writeJoins(inserted[k].get());
    }
    for (const auto &o : updated)
        if (ok)
            ok = p.updateRow(o.get(), m_mergePolicy);
    for (const auto &o : updated)
        if (ok)
            ok = p.writeJoins(o.get());
    for (const auto &o : deleted)
        if (ok)
            ok = p.deleteRow(o.get());
    if (ok && hasMetadata)
        ok = m_coordinator->writeMetadata(c, staged, &p.err);
    if (ok)
        ok = c->exec(QStringLiteral("COMMIT"), &p.err);
    p.inserts.clear();
    if (!ok) {
        for (const auto &o : inserted)
            o->m_savePk = 0;
        c->exec(QStringLiteral("ROLLBACK"));
        writeLock.unlock();
        if (hasMetadata)
            m_coordinator->restageMetadata(staged);
        // Objects keep their changes; the row versions read during the failed attempt stay valid
        // because nothing was written.
        return fail(makeError(p.err.code() ? p.err.code() : SaveFailed,
                              QStringLiteral("the changes could not be saved: %1").arg(p.err.localizedDescription()),
                              {{km::Error::kUnderlyingErrorKey, QVariant::fromValue(p.err)}}));
    }
    writeLock.unlock();
    if (hasMetadata)
        m_coordinator->metadataWritten(staged);

    // Temporary IDs become permanent; snapshots become the saved values; one pass per list (the
    // objects of a large save are far apart in memory). A relationship target not reached yet in
    // the pass still has its temporary ID: its permanent one comes from the key it was saved with.
    const QString uuid = m_coordinator->storeUuid();
    auto savedID = [&uuid](const ManagedObject *t) {
        return t->m_id.isTemporary() && t->m_savePk ? ObjectID::permanent(t->m_entity, uuid, t->m_savePk) : t->m_id;
    };
    auto snapshot = [&](ManagedObject *o) {
        o->m_committed = o->m_values;
        for (const AttributeDesc *a : o->m_entity->attributes())
            if (a->transient)
                o->m_committed[a->index] = QVariant();
        for (size_t i = 0; i < o->m_rels.size(); ++i) {
            const auto &slot = o->m_rels[i];
            if (!slot.loaded)
                continue;
            auto &cm = o->m_relCommitted[i];
            cm.loaded = true;
            cm.one = slot.one ? savedID(slot.one.get()) : ObjectID();
            cm.many.clear();
            cm.many.reserve(slot.many.size());
            for (const auto &t : slot.many)
                cm.many.append(savedID(t.get()));
        }
        o->m_updated = false;
        o->m_listedUpdated = false;
        o->m_needsWillSave = false;
    };
    SaveNotification note;
    note.context = this;
    note.inserted = inserted;
    note.updated = updated;
    note.deleted = deleted;
    note.insertedIDs.reserve(inserted.size());
    note.updatedIDs.reserve(updated.size());
    note.deletedIDs.reserve(deleted.size());
    m_registered.reserve(m_registered.size() + inserted.size());
    for (qsizetype k = 0; k < inserted.size(); ++k) {
        ContextPrivate::prefetchAhead(inserted, k);
        ManagedObject *o = inserted[k].get();
        o->m_id = ObjectID::permanent(o->m_entity, uuid, o->m_savePk);
        o->m_savePk = 0;
        o->m_inserted = false;
        o->m_opt = 1;
        registerObject(o);
        snapshot(o);
        note.insertedIDs.append(o->m_id);
    }
    for (const auto &o : updated) {
        snapshot(o.get());
        note.updatedIDs.append(o->m_id);
    }
    for (const auto &o : dropped)
        detach(o.get());
    for (const auto &o : deleted) {
        m_registered.remove(o->m_id);
        o->m_listedDeleted = false;
        note.deletedIDs.append(o->m_id);
    }
    m_insertedList.clear();
    m_updatedList.clear();
    m_deletedList.clear();

    for (const ObjectList *list : {&inserted, &updated, &deleted})
        for (qsizetype k = 0; k < list->size(); ++k) {
            ContextPrivate::prefetchAhead(*list, k);
            list->at(k)->didSave();
        }
    const auto observers = m_observers;
    for (const auto &[token, fn] : observers)
        fn(note);
    for (const auto &o : deleted)
        detach(o.get());
    return true;
}

} // namespace km::ostore
