// A context: the objects of one thread, their changes, and saving them in one write transaction.
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectRegistry.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace km::ostore {

enum class MergePolicy {
    Error,                   // a row changed under the save fails it
    StoreTrumpByProperty,    // properties changed in the store meanwhile keep the store's value
    ObjectTrumpByProperty,   // our changed properties overwrite the store's
};

// One row as a save wrote it: what reading it back gives, in plain values (they may cross threads).
struct SavedRow {
    ObjectID id;
    qint64 version = 0;
    QVariantList values;          // by attribute slot; transient slots are the saver's, not loaded
    QList<ObjectID> foreignKeys;  // by the entity layout's foreign keys; null for none
};

// Did-save: the saving context's objects and their (permanent) IDs.
struct SaveNotification {
    class Context *context = nullptr;
    ObjectList inserted, updated, deleted;
    QList<ObjectID> insertedIDs, updatedIDs, deletedIDs;
    // The rows the save wrote (inserted, and updated ones whose row changed), by ID.
    QHash<ObjectID, SavedRow> rows;
    // The rows the save deleted, as last saved, of the deleted objects the saving context had read.
    QHash<ObjectID, SavedRow> deletedRows;
    bool isEmpty() const { return insertedIDs.isEmpty() && updatedIDs.isEmpty() && deletedIDs.isEmpty(); }
    // The IDs and the rows only: what may be handed to a context on another thread.
    SaveNotification idsOnly() const
    {
        SaveNotification n;
        n.context = context;
        n.insertedIDs = insertedIDs;
        n.updatedIDs = updatedIDs;
        n.deletedIDs = deletedIDs;
        n.rows = rows;
        n.deletedRows = deletedRows;
        return n;
    }
};

class FetchRequest;
class Statement;
class SqliteConnection;

class Context {
public:
    // Bound to the creating thread; every call must come from that thread.
    explicit Context(std::shared_ptr<Coordinator> coordinator);
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    std::shared_ptr<Coordinator> coordinator() const { return m_coordinator; }
    std::thread::id thread() const { return m_thread; }
    void setMergePolicy(MergePolicy p) { m_mergePolicy = p; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }
    void setDeleteInaccessibleFaults(bool on) { m_deleteInaccessibleFaults = on; }
    void setUserData(void *p) { m_userData = p; }
    void *userData() const { return m_userData; }

    ObjectRef<> insert(const EntityDesc *entity);
    ObjectRef<> insert(const QString &entityName);
    template<class T> ObjectRef<T> insertAs(const QString &entityName) { return insert(entityName).template as<T>(); }
    // The realised object, or null with ObjectInaccessible when its row is gone.
    ObjectRef<> existingObject(const ObjectID &id, km::Error *error = nullptr);
    // existingObject for many IDs, the rows read with one query per entity; IDs without a row are
    // left out, the others keep their order.
    ObjectList existingObjects(const QList<ObjectID> &ids);
    ObjectRef<> registeredObject(const ObjectID &id) const;
    // The registered object, or a fault registered now (no I/O).
    ObjectRef<> fault(const ObjectID &id);
    // Marks the object deleted; delete rules run at processPendingChanges. Idempotent.
    void deleteObject(ManagedObject *object);

    ObjectList registeredObjects() const;
    ObjectList insertedObjects() const;
    ObjectList updatedObjects() const;
    ObjectList deletedObjects() const;
    bool hasChanges() const;
    // Runs prepareForDeletion once per newly deleted object, then the delete rules, until no more.
    void processPendingChanges();

    // willSave rounds, one write transaction, then didSave and the observers (after COMMIT).
    // On failure the database is as it was and the context keeps its changes.
    bool save(km::Error *error = nullptr);
    // Whether a save of this context is running (its willSave hooks and observers included).
    bool isSaving() const { return m_saving; }

    // A write transaction kept open across saves, for an import saved a part at a time: each save
    // writes its rows into it and its objects take their permanent IDs, but no other connection
    // sees them and no observer hears of them until commitTransaction, which announces the IDs of
    // every save in it as one did-save (no objects and no rows: they may have been let go). A save
    // that fails in it leaves the transaction as it was before that save. The store's write lock
    // is held from begin to commit or rollback; metadata staged meanwhile waits for a later save.
    bool beginTransaction(km::Error *error = nullptr);
    // On failure everything is rolled back as by rollbackTransaction.
    bool commitTransaction(km::Error *error = nullptr);
    // Undoes every save of the open transaction and resets the context (its objects may stand for
    // rows that are gone). A rollback() when none is open.
    void rollbackTransaction();
    bool inTransaction() const { return m_transaction != nullptr; }
    // The objects the open transaction's saves wrote since the last call, without changes now,
    // turned into faults; those nothing else holds are let go (answers how many). A later lookup
    // reads them again, inside the transaction.
    qsizetype releaseSavedObjects();
    void rollback();
    void reset();
    // keepPendingChanges=false turns the object into a fault (changes dropped); true rereads the
    // row and keeps the properties changed here.
    void refresh(ManagedObject *object, bool keepPendingChanges);
    void refreshAll();
    // Merges another context's did-save (call on this context's thread). Registered objects of
    // updated rows take the values the save carries (a row it does not carry is read again).
    // Answers an object for every deleted ID, in order: the registered one, now deleted and out of
    // the context, else one made for it outside any context, deleted, with the values of the row the
    // save carries (without one it is inaccessible: its values read as nil).
    ObjectList mergeChanges(const SaveNotification &note);
    // existingObjects for IDs of another context's save: the rows it carries fill new objects and
    // registered faults without a read; the other IDs are read as existingObjects reads them.
    ObjectList existingObjects(const QList<ObjectID> &ids, const SaveNotification &savedBy);
    // Lets go of the registered objects of the IDs that nothing but this context holds and that
    // carry no change (a later lookup reads them again); answers how many went.
    qsizetype forgetUnused(const QList<ObjectID> &ids);

    // Fetching.
    ObjectList fetch(const FetchRequest &request, km::Error *error = nullptr);
    QList<ObjectID> fetchIDs(const FetchRequest &request, km::Error *error = nullptr);
    QList<QVariantMap> fetchDictionaries(const FetchRequest &request, km::Error *error = nullptr);
    qint64 count(const FetchRequest &request, km::Error *error = nullptr);   // -1 on error
    // Loads the relationship key paths of objects of this context, as a fetch's
    // relationshipKeyPathsForPrefetching does for its results, without reading their rows again.
    void prefetch(const ObjectList &objects, const QStringList &keyPaths);

    using SaveObserver = std::function<void(const SaveNotification &)>;
    quint64 addDidSaveObserver(SaveObserver observer);
    void removeDidSaveObserver(quint64 token);

private:
    friend class ManagedObject;
    friend struct ContextPrivate;
    friend struct FetchRunner;

    void checkThread() const;
    void registerObject(ManagedObject *o);
    void objectChanged(ManagedObject *o);
    // ownValues: an object written at once (its values made now, in the room beside it). roomForRow:
    // a fault whose row is read right away gets room for its values beside it; one that may stay a
    // fault (a relationship's target, a fetch of IDs) or takes a saved row's values gets none.
    ManagedObject *makeObject(const EntityDesc *e, const ObjectID &id, bool ownValues = false, bool roomForRow = false);
    ObjectRef<> makeFault(const ObjectID &id, bool roomForRow = false);   // a fault for id, not registered
    // The registered object of id, else a fault registered now for an ID of this store (*made).
    ObjectRef<> registeredOrNewFault(const ObjectID &id, bool *made, bool roomForRow = true);
    // fault(id); roomForRow for a row about to be read into it.
    ObjectRef<> fault(const ObjectID &id, bool roomForRow);
    bool mayHoldFault(const ObjectID &id) const;   // an ID of this context's store and model
    bool fireFault(ManagedObject *o, km::Error *error);
    // A fault filled from a saved row (as loadFault fills it from a read one).
    void loadSavedRow(ManagedObject *o, const SavedRow &row);
    // What mergeChanges answers for a deleted ID not registered here (null for another store's).
    ObjectRef<> deletedStandIn(const ObjectID &id, const SaveNotification &note);
    // refresh(o, true) from a saved row instead of a read.
    void refreshFromSavedRow(ManagedObject *o, const SavedRow &row);
    // The end of refresh(o, true): unloads the unchanged lists that no column holds.
    void refreshLists(ManagedObject *o);
    // positions: where each of the entity's columns stands after firstColumn (Schema's tree
    // positions); in order when null.
    bool loadRow(ManagedObject *o, Statement &s, int firstColumn, const QList<int> *positions = nullptr);
    bool loadRow(ManagedObject *o, Statement &s, int firstColumn, const QList<int> *positions, const EntityLayout &layout);
    // A fault filled from a row read as _opt at optColumn and the entity's columns after it.
    void loadFault(ManagedObject *o, Statement &s, int optColumn, const QList<int> *positions = nullptr);
    static void awakeFromFetch(const ObjectList &loaded);
    void loadRelationship(ManagedObject *o, const RelationshipDesc *r);
    // The committed to-many value of r for every listed object not loaded yet, in one query.
    // loadRelationship for many objects of one entity, one query (a foreign key comes with the row).
    // withRows: the destinations' rows come in the same query and fill their faults.
    void loadRelationshipBatch(const QList<ManagedObject *> &objects, const RelationshipDesc *r, bool withRows = false);
    struct RelationshipBatch;   // loadRelationshipBatch's owners, rows and steps
    void prefetchForDeletion(const QList<ManagedObject *> &batch);
    void prefetchInverses(const QList<ManagedObject *> &closure);
    void detach(ManagedObject *o);
    // Inverse changes of to-many lists not loaded yet (ManagedObject::deferInverseChange), in order.
    void deferChange(ManagedObject *o, const RelationshipDesc *r, ManagedObject *member, bool added);
    void applyDeferred(ManagedObject *o, const RelationshipDesc *r, ObjectList &many);
    void dropDeferred(const ManagedObject *o, int relIndex);
    // Whether the deferred changes leave the list unlike its committed value.
    bool deferredChangesList(const ManagedObject *o, const RelationshipDesc *r) const;
    void fireFaults(const ObjectList &objects);
    void resetObjects(bool destroying);
    SqliteConnection *conn(km::Error *error = nullptr);
    SqliteConnection *m_connection = nullptr;   // conn()'s last answer, for its generation and thread
    quint64 m_connectionGeneration = 0;
    std::thread::id m_connectionThread;

    std::shared_ptr<Coordinator> m_coordinator;
    const Model *m_model = nullptr;   // the coordinator's, fixed for its life
    std::thread::id m_thread;
    MergePolicy m_mergePolicy = MergePolicy::Error;
    bool m_deleteInaccessibleFaults = true;
    void *m_userData = nullptr;
    ObjectRegistry m_registered;
    QHash<const EntityDesc *, std::pair<bool, EntityClassRegistry::Factory>> m_factories;
    const EntityDesc *m_lastFactoryEntity = nullptr;
    const EntityClassRegistry::Factory *m_lastFactory = nullptr;   // in m_factories
    // Whether an object of an entity class (not a plain ManagedObject) was ever made here: until
    // then no save has hooks to run.
    bool m_madeClassObjects = false;
    ObjectList m_insertedList, m_updatedList, m_deletedList;
    // The entries of those lists by exact entity, so a fetch with pending changes looks only at
    // objects of its entities (a save of many new objects fetches often). List 0 updated, 1
    // inserted, 2 deleted; the position in that list keeps the lists' order. Entries are indexed
    // when a fetch asks (pendingByEntity()): a change only appends to its list.
    struct PendingEntry {
        int list;
        qsizetype position;
        ManagedObject *object; // held by its list
    };
    const QHash<const EntityDesc *, QList<PendingEntry>> &pendingByEntity() const;
    void clearPendingIndex();   // after a list was emptied or cut
    mutable QHash<const EntityDesc *, QList<PendingEntry>> m_pendingByEntity;
    mutable qsizetype m_pendingIndexed[3] = {0, 0, 0};   // entries of each list in the index
    QList<ManagedObject *> m_unprocessedDeletes;
    struct DeferredChange {
        ObjectRef<> member;
        bool added;
    };
    QHash<std::pair<const ManagedObject *, int>, QList<DeferredChange>> m_deferred;
    quint64 m_willSaveMarks = 0;   // counts objects marked as needing willSave
    bool m_saving = false;
    bool m_merging = false;
    struct OpenTransaction {
        std::unique_lock<WriteLock> lock;
        SqliteConnection *connection = nullptr;
        QList<ObjectID> inserted, updated, deleted;   // by every save in it, in order
        QList<ObjectID> unreleased;                   // written since the last releaseSavedObjects
    };
    std::unique_ptr<OpenTransaction> m_transaction;
    // Ends the open transaction with ROLLBACK (the objects are left as they are).
    void abandonTransaction();
    quint64 m_nextObserver = 1;
    QList<QPair<quint64, SaveObserver>> m_observers;
};

} // namespace km::ostore
