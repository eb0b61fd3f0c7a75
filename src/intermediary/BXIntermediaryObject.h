// Base of every snapshot: a detached copy of one store object, identified by its AlmanderID alone.
// Snapshots never hold store objects; one that needs its store object runs a block on it
// (performSynchronousBlockWithRepresentedManagedObject), on the main thread against the default
// store, elsewhere through the default store's performBlockAndWait on a per-thread store.
//
// Creation is two-phase, because a constructor cannot reach the subclass hooks: the constructor
// gives every field its initial value, then a static init... function runs the hooks in order
// (_commonInit, _initializeWithPropertiesFromManagedObject, with prefetching the relationship
// fault). Snapshots live in std::shared_ptr; copy() of a value snapshot is the snapshot itself.
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "intermediary/BXPropertyTable.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/KeyValue.h"
#include "store/AlmanderID.h"
#include "store/IBXFactory.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class KMCalCalendarStore;

class BXIntermediaryObject : public km::store::ObjectWithAlmanderID,
                             public km::Codable,
                             public km::pred::KeyValueObject,
                             public std::enable_shared_from_this<BXIntermediaryObject> {
public:
    using ManagedObject = km::ostore::ManagedObject;
    using ManagedObjectBlock = std::function<void(ManagedObject *object, KMCalCalendarStore *store)>;
    static inline const QString kArchiveClassName = QStringLiteral("BXIntermediaryObject");

    BXIntermediaryObject() = default;
    ~BXIntermediaryObject() override = default;
    BXIntermediaryObject(const BXIntermediaryObject &) = delete;
    BXIntermediaryObject &operator=(const BXIntermediaryObject &) = delete;

    // ---- creation (T is the snapshot class) ----
    // A fresh snapshot: a new UUID-based identifier, nothing to load.
    template <class T>
    static std::shared_ptr<T> init()
    {
        auto s = std::make_shared<T>();
        s->_initFresh();
        return s;
    }
    // Null for a null object. An object of the wrong entity gives a snapshot without identifier
    // or values (logged).
    template <class T>
    static std::shared_ptr<T> initWithManagedObject(ManagedObject *object, bool preFetchRelationships = false)
    {
        if (!object)
            return nullptr;
        auto s = std::make_shared<T>();
        s->_initWithManagedObject(object, preFetchRelationships);
        return s;
    }
    // Looked up in the default store (off the main thread through performBlockAndWait). An
    // identifier that finds nothing gives a snapshot with the identifier and defaults only.
    template <class T>
    static std::shared_ptr<T> initWithAlmanderID(const AlmanderID &identifier)
    {
        auto s = std::make_shared<T>();
        s->_initWithAlmanderID(identifier);
        return s;
    }
    // A fresh snapshot with the entries set by property name; unknown and read-only names and
    // values of another kind are ignored.
    template <class T>
    static std::shared_ptr<T> initWithDictionaryUsingPropertyNames(const QVariantMap &values)
    {
        auto s = init<T>();
        for (auto it = values.begin(); it != values.end(); ++it)
            s->setValueForKey(it.value(), it.key());
        return s;
    }
    template <class T>
    static std::shared_ptr<T> ObjectWithAlmanderID(const AlmanderID &identifier)
    {
        return identifier ? initWithAlmanderID<T>(identifier) : nullptr;
    }
    // Registers the archive reader of T under its class name (once per class).
    template <class T>
    static void registerCoding()
    {
        registerCodingFactory(T().archiveClassName(), [] { return std::make_shared<T>(); });
    }
    // Archives from outside (the pasteboard): the root must be one of the allowed snapshot classes,
    // the coder's limits apply. A refused archive is null and a log line.
    static std::shared_ptr<BXIntermediaryObject> unarchivedSnapshot(const QByteArray &data,
                                                                    const QStringList &allowedClasses,
                                                                    km::Error *error = nullptr,
                                                                    km::KeyedCoderLimits limits = {});

    // ---- identity ----
    AlmanderID almanderID() const;
    void setAlmanderID(const AlmanderID &id);
    QString uid() const;
    void setUid(const QString &uid);
    QUrl objectURI() const;
    void setObjectURI(const QUrl &uri);
    QString externalIdentifier() const;
    void setExternalIdentifier(const QString &identifier);
    bool isEventKitObject() const { return m_isEventKitObject; }
    void setIsEventKitObject(bool on) { m_isEventKitObject = on; }
    bool wasInitializedDirectlyFromEKObject() const { return m_wasInitializedDirectlyFromEKObject; }
    bool isPartialFault() const { return m_isPartialFault; }
    bool relationshipsAreFaulted() const { return m_relationshipsAreFaulted.load(); }

    // Not inserted while the identifier is UUID-based (a fresh snapshot).
    bool isInserted() const;
    // One-sided: the other is of this object's class or a subclass, with an equal identifier.
    virtual bool isEqual(const BXIntermediaryObject &other) const;
    size_t hash() const { return almanderID().hash(); }
    std::shared_ptr<BXIntermediaryObject> copy() { return shared_from_this(); }

    // ---- properties by name ----
    // An invalid QVariant for an unknown name.
    QVariant valueForKey(const QString &key) const override;
    // False (nothing set) for an unknown or read-only name or a value of another kind.
    bool setValueForKey(const QVariant &value, const QString &key);
    // The class's properties, the base's included.
    virtual const BXPropertyTable &properties() const;

    // ---- class hooks ----
    // The store entity the snapshot reads; empty for none.
    virtual QString CoreDataClass() const { return QString(); }
    // The entity inserted for a new store object.
    virtual QString specificCoreDataClass() const { return CoreDataClass(); }

    // ---- the store object ----
    // Runs block synchronously with the store object; not for fresh snapshots (logged, block not
    // run). On the main thread the block runs only when the object was found; elsewhere it runs
    // also for a deleted item, with a null object.
    void performSynchronousBlockWithRepresentedManagedObject(const ManagedObjectBlock &block) const;
    // Refused (logged) for an object of the wrong entity.
    void applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store);
    virtual ManagedObject *originalManagedObjectWithStore(KMCalCalendarStore *store) const;
    // Valid only for the calling thread's store: on the main thread the default store's object,
    // elsewhere the object in the thread's own store (null outside a store block).
    ManagedObject *originalManagedObject() const;
    // Null when the class has no entity. The new object keeps the uid the store gave it.
    ManagedObject *insertNewManagedObjectUsingStore(KMCalCalendarStore *store);
    // The same, carrying this snapshot's uid.
    ManagedObject *insertCloneOfManagedObjectOnDifferentDeviceUsingStore(KMCalCalendarStore *store);
    // Loads the related snapshots now when they are still faulted.
    void _fireRelationshipFaultIfNecessary() const;

    // ---- ObjectWithAlmanderID ----
    AlmanderID identifier() const override { return almanderID(); }
    bool isSystemCalendarItem() const override { return isEventKitObject(); }
    bool hasRecurrence() const override { return false; }
    QString calendarIdentifier() const override { return QString(); }
    // A new snapshot of the same class read again from the store (no prefetching).
    km::store::BXObjectPtr refreshedInstance() const override;

    // ---- coding ----
    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // Reads the keys; false (the object is nil) without "almanderID". Subclasses read the base first.
    virtual bool initWithCoder(km::KeyedUnarchiver &coder);

protected:
    // A new empty object of the receiver's class (BX_SNAPSHOT_CLASS writes these two).
    virtual std::shared_ptr<BXIntermediaryObject> emptyInstance() const
    {
        return std::make_shared<BXIntermediaryObject>();
    }
    // The other is of the receiver's class or derives from it.
    virtual bool isSameOrSubclass(const BXIntermediaryObject &) const { return true; }
    virtual void _commonInit();
    virtual void _initializeWithPropertiesFromManagedObject(ManagedObject *) {}
    // Subclasses load their related snapshots, then call the base.
    virtual void _doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object);
    virtual void _applyValuesToManagedObject(ManagedObject *, bool, KMCalCalendarStore *) {}

    void _commonInitWithManagedObject(ManagedObject *object);
    // The lock of the identity fields, for a subclass's identifiers made on first use.
    std::mutex &identityMutex() const { return m_idMutex; }
    // A new UUID-based identifier, nothing to load.
    void _initFresh();
    // A new store object of specificCoreDataClass with the values applied; null without an entity.
    virtual ManagedObject *_insertManagedObjectUsingStore(KMCalCalendarStore *store, bool applyUID);
    // A snapshot read directly from a system calendar item: no store object to reach; its
    // relationships are filled from the system item (_doFireRelationshipFaultWithEKObject).
    void _markInitializedDirectlyFromEKObject();
    virtual void _doFireRelationshipFaultWithEKObject() {}
    // The store object to link for a to-one relationship: this snapshot's own object in the store
    // when relinking finds it, else a new one of the entity; the values applied either way.
    static ManagedObject *_oneToOneManagedObjectRelationshipFor(const std::shared_ptr<BXIntermediaryObject> &snapshot,
                                                                const QString &entity, bool attemptRelink,
                                                                bool applyUID, KMCalCalendarStore *store);
    static km::ostore::ObjectList
    _oneToManyManagedObjectRelationshipFor(const QList<std::shared_ptr<BXIntermediaryObject>> &snapshots,
                                           const QString &entity, bool attemptRelink, bool applyUID,
                                           KMCalCalendarStore *store);

private:
    static void registerCodingFactory(const QString &className,
                                      std::function<std::shared_ptr<BXIntermediaryObject>()> make);
    void _initWithManagedObject(ManagedObject *object, bool preFetchRelationships);
    void _initWithAlmanderID(const AlmanderID &identifier);
    void setObjectURIOf(const ManagedObject *object);

    mutable std::mutex m_idMutex; // the four atomic object properties
    // Made on first use from the store object's parts: most snapshots of a list are never asked.
    DeferredAlmanderID m_almanderID;
    QString m_uid;
    mutable QUrl m_objectURI;
    // The object whose URI m_objectURI becomes when first asked for (parsing one per snapshot made
    // costs more than the rest of its identity).
    mutable std::optional<km::ostore::ObjectID> m_objectURIPending;
    QString m_externalIdentifier;
    bool m_isEventKitObject = false;
    bool m_wasInitializedDirectlyFromEKObject = false;
    bool m_isPartialFault = false;
    mutable std::atomic<bool> m_relationshipsAreFaulted{true};
    mutable std::mutex m_faultMutex; // one fault firing at a time; the others wait and find it done
};

// In each snapshot class: its empty instance, its class test and its archive class name.
#define BX_SNAPSHOT_CLASS(Name)                                                                       \
public:                                                                                             \
    static inline const QString kArchiveClassName = QStringLiteral(#Name);                          \
    QString archiveClassName() const override { return kArchiveClassName; }                         \
                                                                                                    \
protected:                                                                                          \
    std::shared_ptr<BXIntermediaryObject> emptyInstance() const override                            \
    {                                                                                               \
        return std::make_shared<Name>();                                                            \
    }                                                                                               \
    bool isSameOrSubclass(const BXIntermediaryObject &other) const override                         \
    {                                                                                               \
        return dynamic_cast<const Name *>(&other) != nullptr;                                       \
    }                                                                                               \
                                                                                                    \
public:

using BXIntermediaryObjectPtr = std::shared_ptr<BXIntermediaryObject>;
