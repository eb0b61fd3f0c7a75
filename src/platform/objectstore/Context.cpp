// Context: its life and thread, making and registering objects, inserting, lookups without I/O, the
// change lists, did-save observers, rollback and reset. The rest of Context is in the Context*.cpp
// and Fetch*.cpp files beside it (README.md).
#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"
#include "platform/objectstore/SqliteConnection.h"

#include <algorithm>
#include <vector>

namespace km::ostore {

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
    if (!m_coordinator)
        return nullptr;
    // The connection of the last call, while it is this thread's and still open.
    const quint64 generation = m_coordinator->connectionGeneration();
    const auto me = std::this_thread::get_id();
    if (m_connection && m_connectionGeneration == generation && m_connectionThread == me)
        return m_connection;
    m_connection = m_coordinator->connection(error);
    m_connectionGeneration = generation;
    m_connectionThread = me;
    return m_connection;
}

ManagedObject *Context::makeObject(const EntityDesc *e, const ObjectID &id, bool ownValues, bool roomForRow)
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
    const QVariantList &defaults = e->defaultValues();
    const qsizetype n = defaults.size();
    const qsizetype room = ownValues || roomForRow ? n : 0;
    ManagedObject *o = nullptr;
    if (*m_lastFactory) {
        o = (*m_lastFactory)(room);
        m_madeClassObjects = true;
    } else {
        o = ManagedObject::withRowRoom<ManagedObject>(room);
    }
    o->m_entity = e;
    o->m_id = id;
    o->m_context = this;
    // A fault's values are replaced when it is read: it shares the defaults. An object written at
    // once gets a list of its own, in the room made for it beside the object (its first write would
    // otherwise copy the shared one); an entity without attributes has no room and nothing to write.
    if (ownValues && o->rowBlockIsFree(n)) {
        QVariant *values = o->takeRowBlock(n);
        if (e->hasDefaultValues())
            std::copy(defaults.constBegin(), defaults.constEnd(), values);
        o->adoptRowBlock(o->m_values, n);
    } else {
        o->m_values = defaults;
    }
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
           && m_coordinator->isStoreOf(id);
}

ObjectRef<> Context::fault(const ObjectID &id)
{
    return fault(id, false);
}

ObjectRef<> Context::fault(const ObjectID &id, bool roomForRow)
{
    checkThread();
    if (id.isNull())
        return {};
    if (!m_coordinator || id.entity()->model() != m_model || id.isTemporary())
        return registeredObject(id);
    // One lookup finds the object or the place of the new fault; the store is asked for its
    // identity (under its lock) only for a new one.
    return m_registered.findOrMake(id, [&]() -> ObjectRef<> {
        if (!m_coordinator->isStoreOf(id))
            return {};
        return makeFault(id, roomForRow);
    });
}

ObjectRef<> Context::makeFault(const ObjectID &id, bool roomForRow)
{
    ManagedObject *o = makeObject(id.entity(), id, false, roomForRow);
    o->m_fault = true;
    return ObjectRef<>(o);
}

ObjectRef<> Context::registeredOrNewFault(const ObjectID &id, bool *made, bool roomForRow)
{
    *made = false;
    if (id.isTemporary())
        return registeredObject(id);
    // One lookup finds the object or the place of the new fault.
    return m_registered.findOrMake(id, [&]() -> ObjectRef<> {
        if (!mayHoldFault(id))
            return {};
        *made = true;
        return makeFault(id, roomForRow);
    });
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
    // Walked in the order the objects lie in memory, near enough: a large context frees its objects
    // far faster so than in hash order. The registry hands its objects out in key order (its runs)
    // and in the order they were registered, which is close to the order they were made in; the
    // inserted objects not registered are sorted. The handles are moved out, not copied (no count
    // up and down again).
    std::vector<ObjectRef<>> inserted;
    for (auto &o : m_insertedList)
        if (o->m_context == this && (o->m_id.isTemporary() || m_registered.find(o->m_id) != o.get()))
            inserted.push_back(std::move(o));
    std::vector<ObjectRef<>> all;
    all.reserve(size_t(m_registered.size()) + inserted.size());
    m_registered.takeAll(all);
    m_registered.clear();
    m_insertedList.clear();
    m_updatedList.clear();
    m_deletedList.clear();
    clearPendingIndex();
    m_unprocessedDeletes.clear();
    const auto byAddress = [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return std::less<const ManagedObject *>()(a.get(), b.get());
    };
    std::sort(inserted.begin(), inserted.end(), byAddress);
    inserted.erase(std::unique(inserted.begin(), inserted.end()), inserted.end());
    for (auto &o : inserted)
        all.push_back(std::move(o));
    // An object nothing but this list holds is freed below, and its destructor lets go of its
    // relationships: unless changes wait in the context for its lists, clearing them first is only
    // a second walk over them.
    const bool nothingDeferred = m_deferred.isEmpty();
    if (destroying && nothingDeferred) {
        // No hooks run: each object is let go of as soon as it is out of the context (one walk).
        // An object freed here is held by nothing else, so no object still to come refers to it.
        for (size_t k = 0; k < all.size(); ++k) {
            if (k + 8 < all.size())
                __builtin_prefetch(all[k + 8].get(), 1);
            if (k + 4 < all.size())
                __builtin_prefetch(all[k + 4]->m_values.constData());
            ObjectRef<> o = std::move(all[k]);
            if (o->m_refs.load(std::memory_order_relaxed) == 1) {
                o->m_context = nullptr;
                o->m_listedUpdated = false;
                o->m_listedDeleted = false;
            } else {
                detach(o.get());
            }
        }
        return;
    }
    for (size_t k = 0; k < all.size(); ++k) {
        if (k + 8 < all.size())
            __builtin_prefetch(all[k + 8].get(), 1);
        const ObjectRef<> &o = all[k];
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
