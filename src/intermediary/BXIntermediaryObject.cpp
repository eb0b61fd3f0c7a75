/*
 * Fills snapshots from a store object, an identifier or an archive, and finds the way back from a
 * snapshot to its store object. Creation sets the identity first, then the flags through
 * _commonInit, then the subclass's properties; relationships stay faulted until a prefetch or
 * _fireRelationshipFaultIfNecessary loads them. Store access first looks for a store of the
 * current thread, then uses the default store directly on the main thread or through
 * performBlockAndWait elsewhere. One mutex guards the identity fields and another the loading of
 * relationships; neither may be taken twice by the same thread.
 */
#include "intermediary/BXIntermediaryObject.h"

#include "intermediary/BXCoding.h"
#include "model/KMUIDProtocol.h"
#include "model/NSManagedObjectExtensions.h"
#include "platform/base/Locked.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QUuid>

namespace {

// Encoding and decoding share this key; changing it makes existing archives unreadable, since
// initWithCoder fails without an identifier.
const QString kAlmanderIDKey = QStringLiteral("almanderID");
const QString kAlmanderIDClass = QStringLiteral("AlmanderID");

void registerIdentifierReader() { bxcoding::registerValueReaders(); }

QString entityName(const km::ostore::ManagedObject *object)
{
    return object && object->entity() ? object->entity()->name() : QString();
}

QString className(const BXIntermediaryObject &s) { return s.archiveClassName(); }

} // namespace

// ---- creation ----

void BXIntermediaryObject::registerCodingFactory(const QString &name, std::function<BXIntermediaryObjectPtr()> make)
{
    registerIdentifierReader();
    // The unarchiver gets an empty object of the right class, which initWithCoder fills. When that
    // returns false, the half-read object is dropped and null handed back.
    km::KeyedUnarchiver::registerClass(name, [make](km::KeyedUnarchiver &coder) -> km::CodablePtr {
        BXIntermediaryObjectPtr s = make();
        if (!s->initWithCoder(coder))
            return nullptr;
        return s;
    });
}

BXIntermediaryObjectPtr BXIntermediaryObject::unarchivedSnapshot(const QByteArray &data,
                                                                 const QStringList &allowedClasses, km::Error *error,
                                                                 km::KeyedCoderLimits limits)
{
    QStringList allowed = allowedClasses;
    // Every snapshot archive contains an identifier and strings, so callers need to list only
    // their snapshot classes.
    allowed << kAlmanderIDClass << km::coder::kString;
    km::Error e;
    auto s = km::KeyedUnarchiver::unarchivedObjectOfClass<BXIntermediaryObject>(data, allowed, &e, limits);
    if (!s) {
        // The unarchiver may return nothing without giving a reason; an error is made up here so
        // that the log and the caller get one.
        if (e.isNull())
            e = km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::ClassNotAllowedError,
                                QStringLiteral("The archive holds no snapshot"));
        KM_LOG_WARN(QStringLiteral("[BXIntermediaryObject unarchivedSnapshot] refused archive: %1").arg(e.toString()));
    }
    // On success the caller's error is reset, so a value left from an earlier call cannot be
    // mistaken for a failure.
    if (error)
        *error = s ? km::Error() : e;
    return s;
}

// Resets the flags to those of a snapshot whose relationships are still to be loaded.
// m_wasInitializedDirectlyFromEKObject is left as it is.
void BXIntermediaryObject::_commonInit()
{
    m_isEventKitObject = false;
    m_isPartialFault = false;
    m_relationshipsAreFaulted = true;
}

void BXIntermediaryObject::_initFresh()
{
    setAlmanderID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()));
    _commonInit();
    // Must follow _commonInit, which sets the flag. Otherwise the first relationship getter would
    // try to load from a store object that a fresh snapshot does not have.
    m_relationshipsAreFaulted = false;
}

void BXIntermediaryObject::_commonInitWithManagedObject(ManagedObject *object)
{
    QString identifierUid;
    {
        // The lock is confined to this block because setUid below takes the same mutex, which is
        // not recursive.
        std::lock_guard lock(m_idMutex);
        m_almanderID.setFromObject(object);
        identifierUid = m_almanderID.KMUID();
    }
    // The identifier holds the object's uid, but for system mirrors and objects without one.
    if (!identifierUid.isNull())
        setUid(identifierUid);
    else if (const auto own = AlmanderID::uidOfObject(object))
        setUid(*own);
    setObjectURIOf(object);
    _commonInit();
    // Comes last, so the subclass hook finds identifier, uid and flags already set and may
    // overwrite them.
    _initializeWithPropertiesFromManagedObject(object);
}

void BXIntermediaryObject::_initWithManagedObject(ManagedObject *object, bool preFetchRelationships)
{
    if (!object->isKindOfEntity(CoreDataClass())) {
        KM_LOG_ERROR(QStringLiteral("Wrong object type [%1] passed to %2 when initializing instance of [%3]")
                         .arg(entityName(object), QStringLiteral("initWithManagedObject"), className(*this)));
        return;
    }
    _commonInitWithManagedObject(object);
    if (preFetchRelationships) {
        // Held as in _fireRelationshipFaultIfNecessary. The flag is still set while the hook runs,
        // so an override must not call a getter that fires the fault on this same snapshot: it
        // would wait for this lock forever.
        std::lock_guard lock(m_faultMutex);
        _doFireRelationshipFaultWithStore(KMCalCalendarStore::storeReferenceForContext(object->context()), object);
    }
}

void BXIntermediaryObject::_initWithAlmanderID(const AlmanderID &identifier)
{
    // Shared by both branches below. It receives null when the lookup finds nothing, and it holds
    // references to locals and parameters, so it has to run before this method returns.
    auto fill = [this, &identifier](ManagedObject *object, KMCalCalendarStore *) {
        setAlmanderID(identifier);
        if (object)
            setObjectURIOf(object);
        _commonInit();
        if (object)
            _initializeWithPropertiesFromManagedObject(object);
        else
            KM_LOG_WARN(QStringLiteral("No managed objects found while initializing a %1 <%2>")
                            .arg(className(*this), identifier.stringValue()));
    };
    KMCalCalendarStore *main = KMCalCalendarStore::defaultCalendarStore();
    // Off the main thread the default store's context is not ours to use: a per-thread store reads.
    if (km::MainThreadWait::isMainThread() || KMCalCalendarStore::currentThreadStore()) {
        // A store already active on this thread goes before the default one, on the main thread
        // too.
        KMCalCalendarStore *store = KMCalCalendarStore::currentThreadStore();
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(store ? store : main, identifier, fill);
    } else {
        main->performBlockAndWait([&](KMCalCalendarStore *store) {
            KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(store, identifier, fill);
        });
    }
}

// ---- identity ----

AlmanderID BXIntermediaryObject::almanderID() const
{
    std::lock_guard lock(m_idMutex);
    return m_almanderID.get();
}

void BXIntermediaryObject::setAlmanderID(const AlmanderID &id)
{
    std::lock_guard lock(m_idMutex);
    m_almanderID.set(id);
}

QString BXIntermediaryObject::uid() const { return km::lockedCopy(m_idMutex, m_uid); }

void BXIntermediaryObject::setUid(const QString &uid) { km::lockedAssign(m_idMutex, m_uid, uid); }

QUrl BXIntermediaryObject::objectURI() const
{
    std::lock_guard lock(m_idMutex);
    // The URI is built on the first request and the pending id dropped, so later calls return the
    // stored value. This changes mutable fields in a const method, hence the lock.
    if (m_objectURIPending) {
        m_objectURI = m_objectURIPending->uriRepresentation();
        m_objectURIPending.reset();
    }
    return m_objectURI;
}

void BXIntermediaryObject::setObjectURI(const QUrl &uri)
{
    std::lock_guard lock(m_idMutex);
    m_objectURI = uri;
    m_objectURIPending.reset();
}

void BXIntermediaryObject::setObjectURIOf(const ManagedObject *object)
{
    std::lock_guard lock(m_idMutex);
    // Clears the old URI, then keeps only the object's id, not the object, so the URI can still be
    // made once the store object is out of reach. The object must not be null.
    m_objectURI = QUrl();
    m_objectURIPending = object->objectID();
}

QString BXIntermediaryObject::externalIdentifier() const { return km::lockedCopy(m_idMutex, m_externalIdentifier); }

void BXIntermediaryObject::setExternalIdentifier(const QString &identifier) { km::lockedAssign(m_idMutex, m_externalIdentifier, identifier); }

bool BXIntermediaryObject::isInserted() const { return almanderID().UUID().isNull(); }

bool BXIntermediaryObject::isEqual(const BXIntermediaryObject &other) const
{
    return isSameOrSubclass(other) && almanderID().isEqual(other.almanderID());
}

// ---- properties by name ----

const BXPropertyTable &BXIntermediaryObject::properties() const
{
    using T = BXIntermediaryObject;
    // One table for all instances. Rows given no setter, such as almanderID and isInserted, can be
    // read by name but not set.
    static const BXPropertyTable table = {
        {QStringLiteral("almanderID"), [](const T &o) { return QVariant(o.almanderID().stringValue()); }, {}},
        bxProperty<QString, T>("uid", &T::uid, &T::setUid),
        bxProperty<QString, T>("externalIdentifier", &T::externalIdentifier, &T::setExternalIdentifier),
        bxProperty<QUrl, T>("objectURI", &T::objectURI, &T::setObjectURI),
        bxProperty<T>("isEventKitObject", &T::isEventKitObject),
        bxProperty<T>("isInserted", &T::isInserted),
    };
    return table;
}

QVariant BXIntermediaryObject::valueForKey(const QString &key) const
{
    // properties() is virtual, so the search runs over the table of the snapshot's actual class.
    for (const BXProperty &p : properties()) {
        if (p.name == key)
            return p.get(*this);
    }
    return {};
}

bool BXIntermediaryObject::setValueForKey(const QVariant &value, const QString &key)
{
    for (const BXProperty &p : properties()) {
        if (p.name != key)
            continue;
        // The expected type is taken from the current value. Whatever Qt can convert to it passes,
        // such as the number 5 for uid, and an invalid QVariant goes to the setter unchecked.
        const QMetaType expected = p.get(*this).metaType();
        if (!p.set || (value.isValid() && !value.canConvert(expected)))
            return false;
        p.set(*this, value);
        return true;
    }
    return false;
}

// ---- the store object ----

void BXIntermediaryObject::performSynchronousBlockWithRepresentedManagedObject(const ManagedObjectBlock &block) const
{
    // Such a snapshot came from a system calendar item, so there is no store object to look up.
    if (m_wasInitializedDirectlyFromEKObject) {
        KM_LOG_WARN(QStringLiteral("%1 not valid for BX items that were initialized from EK objects")
                        .arg(QStringLiteral("performSynchronousBlockWithRepresentedManagedObject")));
        return;
    }
    if (!isInserted()) {
        KM_LOG_WARN(QStringLiteral("%1 not valid for objects that haven't been inserted")
                        .arg(QStringLiteral("performSynchronousBlockWithRepresentedManagedObject")));
        return;
    }
    const AlmanderID id = almanderID();
    if (KMCalCalendarStore *threadStore = KMCalCalendarStore::currentThreadStore()) {
        // Already inside a store block on this thread: its store reads.
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(threadStore, id, block);
        return;
    }
    KMCalCalendarStore *main = KMCalCalendarStore::defaultCalendarStore();
    if (km::MainThreadWait::isMainThread()) {
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            main, id, [&block](ManagedObject *object, KMCalCalendarStore *store) {
                // Drops the call when nothing was found; the other two branches pass the block on
                // as it is, so it must be ready for a null object.
                if (object)
                    block(object, store);
            });
        return;
    }
    // The calling thread waits here, which keeps the captured references to id and block valid.
    main->performBlockAndWait([&](KMCalCalendarStore *store) {
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(store, id, block);
    });
}

void BXIntermediaryObject::applyValuesToManagedObject(ManagedObject *object, bool includingUID,
                                                      KMCalCalendarStore *store)
{
    if (!object || !object->isKindOfEntity(CoreDataClass())) {
        KM_LOG_ERROR(QStringLiteral("Cannot apply values to managedObject - wrong class: %1 / %2")
                         .arg(className(*this), entityName(object)));
        return;
    }
    if (includingUID) {
        // Objects that do not implement KMUIDProtocol have no uid to set and are passed over;
        // their other values are still applied.
        if (auto *withUid = dynamic_cast<KMUIDProtocol *>(object))
            withUid->setUid(uid());
    }
    _applyValuesToManagedObject(object, includingUID, store);
}

km::ostore::ManagedObject *BXIntermediaryObject::originalManagedObjectWithStore(KMCalCalendarStore *store) const
{
    return store ? KMCalCalendarStoreLookups::fetchObjectWithID(store, almanderID()) : nullptr;
}

km::ostore::ManagedObject *BXIntermediaryObject::originalManagedObject() const
{
    // Objects belong to the context of their store, so a store active on this thread is asked
    // before the default one.
    if (KMCalCalendarStore *threadStore = KMCalCalendarStore::currentThreadStore())
        return originalManagedObjectWithStore(threadStore);
    if (!km::MainThreadWait::isMainThread()) {
        KM_LOG_WARN(QStringLiteral("[BXIntermediaryObject originalManagedObject] called off the main thread outside "
                                   "a store block; use performSynchronousBlockWithRepresentedManagedObject"));
        return nullptr;
    }
    return originalManagedObjectWithStore(KMCalCalendarStore::defaultCalendarStore());
}

km::ostore::ManagedObject *BXIntermediaryObject::_insertManagedObjectUsingStore(KMCalCalendarStore *store, bool applyUID)
{
    // The insert uses specificCoreDataClass, while applyValuesToManagedObject checks against
    // CoreDataClass. The specific entity must therefore be the same or a subentity, or the new
    // object stays without values.
    const QString entity = specificCoreDataClass();
    if (entity.isEmpty() || !store)
        return nullptr;
    ManagedObject *object = KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity);
    if (object)
        applyValuesToManagedObject(object, applyUID, store);
    return object;
}

km::ostore::ManagedObject *BXIntermediaryObject::insertNewManagedObjectUsingStore(KMCalCalendarStore *store)
{
    return _insertManagedObjectUsingStore(store, false);
}

km::ostore::ManagedObject *BXIntermediaryObject::insertCloneOfManagedObjectOnDifferentDeviceUsingStore(
    KMCalCalendarStore *store)
{
    return _insertManagedObjectUsingStore(store, true);
}

km::ostore::ManagedObject *BXIntermediaryObject::_oneToOneManagedObjectRelationshipFor(
    const BXIntermediaryObjectPtr &snapshot, const QString &entity, bool attemptRelink, bool applyUID,
    KMCalCalendarStore *store)
{
    if (!snapshot || !store)
        return nullptr;
    // Without attemptRelink a new object is inserted even if the snapshot's own one still exists
    // in the store.
    ManagedObject *object = attemptRelink ? snapshot->originalManagedObjectWithStore(store) : nullptr;
    if (!object)
        object = KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity);
    if (object)
        snapshot->applyValuesToManagedObject(object, applyUID, store);
    return object;
}

km::ostore::ObjectList BXIntermediaryObject::_oneToManyManagedObjectRelationshipFor(
    const QList<BXIntermediaryObjectPtr> &snapshots, const QString &entity, bool attemptRelink, bool applyUID,
    KMCalCalendarStore *store)
{
    km::ostore::ObjectList objects;
    for (const BXIntermediaryObjectPtr &s : snapshots) {
        if (ManagedObject *o = _oneToOneManagedObjectRelationshipFor(s, entity, attemptRelink, applyUID, store)) {
            // Two snapshots with the same identifier can relink to one object, which is listed
            // once and keeps the values applied last. Three snapshots of which two share an object
            // give two entries.
            if (!objects.contains(o))
                objects.append(o);
        }
    }
    return objects;
}

void BXIntermediaryObject::_doFireRelationshipFaultWithStore(KMCalCalendarStore *, ManagedObject *)
{
    // Readers test this flag without the lock, so an override must fill its fields before it calls
    // the base; clearing it earlier would let another thread read them half loaded.
    m_relationshipsAreFaulted = false;
}

// Call it after _commonInit, which would set m_isEventKitObject back to false.
void BXIntermediaryObject::_markInitializedDirectlyFromEKObject()
{
    m_wasInitializedDirectlyFromEKObject = true;
    m_isEventKitObject = true;
    m_relationshipsAreFaulted = true;
}

void BXIntermediaryObject::_fireRelationshipFaultIfNecessary() const
{
    // A quick way out without locking, for the usual case of a snapshot already loaded.
    if (!m_relationshipsAreFaulted.load())
        return;
    std::lock_guard lock(m_faultMutex);
    // Tested again because another thread may have finished loading while this one waited for the
    // lock.
    if (!m_relationshipsAreFaulted.load())
        return;
    // Loading fills the snapshot's own relationship fields; the getters that call this are const.
    auto *self = const_cast<BXIntermediaryObject *>(this);
    if (m_wasInitializedDirectlyFromEKObject) {
        self->_doFireRelationshipFaultWithEKObject();
        // The system item hook does not clear the flag the way the base store hook does, so it is
        // done here, after loading.
        m_relationshipsAreFaulted = false;
        return;
    }
    // When the store object is not found the flag stays set, and the next call looks it up again.
    performSynchronousBlockWithRepresentedManagedObject([self](ManagedObject *object, KMCalCalendarStore *store) {
        if (object)
            self->_doFireRelationshipFaultWithStore(store, object);
    });
}

km::store::BXObjectPtr BXIntermediaryObject::refreshedInstance() const
{
    // emptyInstance() is virtual, so the new snapshot has the receiver's class.
    BXIntermediaryObjectPtr fresh = emptyInstance();
    bool found = false;
    performSynchronousBlockWithRepresentedManagedObject([&](ManagedObject *object, KMCalCalendarStore *) {
        if (!object)
            return;
        fresh->_initWithManagedObject(object, false);
        found = true;
    });
    // found stays false when the block was refused, not run or given a null object; the empty
    // snapshot is then discarded and the caller gets null.
    return found ? fresh : nullptr;
}

// ---- coding ----

void BXIntermediaryObject::encodeWithCoder(km::KeyedArchiver &coder) const
{
    bxcoding::encodeAlmanderID(coder, almanderID(), kAlmanderIDKey);
    coder.encodeString(uid(), QStringLiteral("uid"));
    coder.encodeString(externalIdentifier(), QStringLiteral("externalIdentifier"));
    // Asking through the getter turns a pending id into its URI, so the archive holds text that
    // can be read without the store.
    const QUrl uri = objectURI();
    if (!uri.isEmpty())
        coder.encodeString(uri.toString(), QStringLiteral("objectURI"));
    coder.encodeBool(m_isEventKitObject, QStringLiteral("isEventKitObject"));
    coder.encodeBool(m_wasInitializedDirectlyFromEKObject, QStringLiteral("wasInitializedDirectlyFromEKObject"));
    coder.encodeBool(m_isPartialFault, QStringLiteral("isPartialFault"));
}

bool BXIntermediaryObject::initWithCoder(km::KeyedUnarchiver &coder)
{
    const AlmanderID id = bxcoding::decodeAlmanderID(coder, kAlmanderIDKey);
    // Checked before anything is assigned, so a failed read leaves the snapshot's fields
    // untouched.
    if (!id)
        return false;
    setAlmanderID(id);
    setUid(coder.decodeString(QStringLiteral("uid")));
    setExternalIdentifier(coder.decodeString(QStringLiteral("externalIdentifier")));
    const QString uri = coder.decodeString(QStringLiteral("objectURI"));
    if (!uri.isEmpty())
        setObjectURI(QUrl(uri));
    m_isEventKitObject = coder.decodeBool(QStringLiteral("isEventKitObject"));
    m_wasInitializedDirectlyFromEKObject = coder.decodeBool(QStringLiteral("wasInitializedDirectlyFromEKObject"));
    m_isPartialFault = coder.decodeBool(QStringLiteral("isPartialFault"));
    // A decoded snapshot counts as loaded, so _fireRelationshipFaultIfNecessary returns at once.
    // Related snapshots have to come from the archive, read by the subclass after this base call.
    m_relationshipsAreFaulted = false;
    return true;
}
