// The change exchange with the main application: after each announced change the helper sends the
// object URIs it touched; dictionaries from the main application are coalesced for a moment and
// then applied to the default store.
#include "store/KMCalCalendarStore.h"

#include "BuildConfig.h"
#include "foundation/TornelBlockTimer.h"
#include "model/KMSyncableObjectProtocol.h"
#include "model/KMUIDProtocol.h"
#include "platform/base/Log.h"
#include "store/IRemoteLink.h"
#include "store/AlmanderIDSet.h"

#include <QDebug>
#include <QSet>
#include <QUrl>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Over this many URIs a dictionary becomes a full reload.
constexpr int kMaximumURIs = 50;
// URIs with this prefix are skipped when a batch is applied to the default store.
const QString kMainAppEventKitScheme = QStringLiteral("kmek:");
// Read each time a timer is armed, so a new value applies from the next dictionary on and leaves a
// running timer as it is.
std::atomic<double> g_coalescingDelay{KMCalCalendarStore::kDefaultCoalescingDelay};

QString describe(const QVariantMap &dictionary)
{
    QString text;
    QDebug(&text).nospace().noquote() << dictionary;
    return text;
}

QVariantMap reloadAll()
{
    return {{KMCalCalendarStore::kReloadAllOfTypeKey, true}};
}

// Bool and numeric values count, so 1 means reload and 0 does not. The type test is needed because
// QVariant::toBool would also turn a string such as "yes" into true.
bool isReloadAll(const QVariantMap &dictionary)
{
    const QVariant v = dictionary.value(KMCalCalendarStore::kReloadAllOfTypeKey);
    const auto type = v.metaType().id();
    const bool isNumber = type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::UInt
        || type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Double;
    return isNumber && v.toBool();
}

// The value as an array of strings; nullopt for any other value.
std::optional<QStringList> stringArray(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList();
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        // One element that is not a string rejects the whole array, so a caller gets all of its
        // entries or none.
        if (element.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        strings << element.toString();
    }
    return strings;
}

} // namespace

KMCalCalendarStore::PendingChanges::~PendingChanges()
{
    // The timer's block captures the store as a raw pointer; stopping the timer here keeps the
    // block from running once the store is gone.
    if (timer)
        timer->invalidate();
}

void KMCalCalendarStore::setCoalescingDelayForTesting(double seconds)
{
    g_coalescingDelay = seconds;
}

QVariantMap KMCalCalendarStore::crossProcessCalendarStoreChangeDictionaryForNotification(const km::Notification &n)
{
    QVariantMap result;
    int count = 0;
    bool reload = false;
    for (const QString &key : {NSDeletedObjectsKey, NSInsertedObjectsKey, NSUpdatedObjectsKey}) {
        if (reload)
            break;
        const QVariant value = n.userInfo.value(key);
        if (value.metaType() != QMetaType::fromType<ObjectList>())
            continue;
        QStringList uris;
        for (const ObjectRef<> &object : value.value<ObjectList>()) {
            if (!object || object->isKindOfEntity(u"KMCalEventEK"))
                continue;
            uris << object->objectID().uriString();
            // The count runs over all three keys together and is raised before the test: 20
            // deleted, 20 inserted and 10 updated objects still go out as URIs, one more makes 51
            // and switches to a reload.
            if (++count > kMaximumURIs) {
                reload = true;
                break;
            }
        }
        if (!uris.isEmpty())
            result.insert(key, uris);
    }
    // Drops the URIs gathered so far, since the reload covers them.
    if (reload)
        result = reloadAll();
    // An empty map stays empty, because notifyHelperOfCalendarStoreChanges takes that to mean
    // there is nothing to send.
    if (!result.isEmpty())
        result.insert(kBundleIDKey, QStringLiteral(ALMANDER_HELPER_BUNDLE_ID));
    KM_LOG_VERBOSE(QStringLiteral("crossProcessCalendarStoreChangeDictionaryForNotification: ") + describe(result));
    return result;
}

void KMCalCalendarStore::notifyHelperOfCalendarStoreChanges(const km::Notification &n)
{
    const QVariantMap changes = crossProcessCalendarStoreChangeDictionaryForNotification(n);
    if (changes.isEmpty())
        return;
    // With no link registered the changes are dropped here; nothing queues them for later.
    if (auto *link = km::store::IRemoteLink::registered())
        link->sendChangeDictionary(changes);
}

void KMCalCalendarStore::handleCalendarStoreNotification(const QVariantMap &dictionary)
{
    KM_LOG_VERBOSE(QStringLiteral("handleCalendarStoreNotification: ") + describe(dictionary));
    // Each arrival restarts the wait. With a delay of 2 seconds, dictionaries arriving at 0 and
    // 1.5 seconds are applied together at 3.5.
    if (m_pendingChanges.timer)
        m_pendingChanges.timer->invalidate();

    QVariantMap &pending = m_pendingChanges.dictionary;
    // A reload outranks URIs both ways: arriving now it replaces what is pending, and once pending
    // it absorbs later dictionaries until the timer fires.
    if (isReloadAll(dictionary)) {
        pending = reloadAll();
    } else if (!isReloadAll(pending)) {
        int total = 0;
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
            const auto uris = stringArray(it.value());
            // Values that are not string arrays, such as a single identifier string, do not reach
            // the pending dictionary.
            if (!uris)
                continue;
            // Duplicates are kept and count toward the limit; they are sorted out when the batch
            // is applied. 30 pending updated URIs plus 21 arriving ones give 51 and so a reload.
            const QStringList merged = stringArray(pending.value(it.key())).value_or(QStringList()) + *uris;
            pending.insert(it.key(), merged);
            total += int(merged.size());
        }
        if (total > kMaximumURIs)
            pending = reloadAll();
    }

    m_pendingChanges.timer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(g_coalescingDelay.load(), [this] {
        // Pending is emptied before the work starts, so a dictionary that arrives while receivers
        // are being notified opens a new batch and is not lost.
        const QVariantMap taken = std::exchange(m_pendingChanges.dictionary, QVariantMap());
        processCrossCalendarStoreChangeDictionary(taken);
    });
}

void KMCalCalendarStore::processCrossCalendarStoreChangeDictionary(const QVariantMap &dictionary)
{
    KM_LOG_VERBOSE(QStringLiteral("processCrossCalendarStoreChangeDictionary: ") + describe(dictionary));
    // The batch has already left the pending changes, so without a context it is dropped.
    if (!m_context)
        return;
    if (isReloadAll(dictionary)) {
        m_context->refreshAll();
        km::NotificationCenter::defaultCenter().post(DatabaseRefreshedNotification, this, reloadAll());
        return;
    }
    // The current action names the phase for code that runs during the merge: Merge while objects
    // are looked up, MergeNotification while receivers run, MergeSave during the save, None again
    // at the end.
    setCurrentAction(CalendarStoreCurrentActionMerge);
    const auto coordinator = m_context->coordinator();
    QVariantMap result;
    QList<AlmanderID> deletedIDs;
    AlmanderIDSet seenDeleted; // membership tests stay constant-time on large merges
    for (const QString &key : {NSUpdatedObjectsKey, NSInsertedObjectsKey, NSDeletedObjectsKey}) {
        const auto uris = stringArray(dictionary.value(key));
        if (!uris || uris->isEmpty())
            continue;
        ObjectList taken;
        QSet<ObjectRef<>> seenTaken;
        for (const QString &uri : *uris) {
            if (uri.startsWith(kMainAppEventKitScheme))
                continue;
            if (!QUrl(uri, QUrl::StrictMode).isValid())
                continue;
            const ObjectID id = coordinator->objectIDForURIString(uri);
            if (id.isNull())
                continue;
            ObjectRef<> object;
            if (key == NSUpdatedObjectsKey) {
                // An object already registered may hold values from before the other process's
                // change, so it is refreshed before receivers see it. One that is not registered
                // comes from objectWithID below.
                object = m_context->registeredObject(id);
                if (object)
                    m_context->refresh(object.get(), false);
            }
            if (!object)
                object = ObjectRef<>(objectWithID(id));
            if (object && !seenTaken.contains(object)) {
                seenTaken.insert(object);
                taken << object;
            }
            if (key == NSDeletedObjectsKey) {
                // The identifier is recorded even when no object was found: dynamic_cast on null
                // gives null and the uid stays empty.
                const auto *uidObject = dynamic_cast<const KMUIDProtocol *>(object.get());
                const QString uid = uidObject ? uidObject->uid() : QString();
                const AlmanderID deleted = AlmanderID::AlmanderIDWrapperForManagedObjectID(id, uid);
                if (!seenDeleted.contains(deleted)) {
                    seenDeleted.insert(deleted);
                    deletedIDs << deleted;
                }
            }
        }
        // Set even when every URI was skipped, so such a batch still posts a notification, with an
        // empty list under this key.
        result.insert(key, QVariant::fromValue(taken));
        if (key == NSDeletedObjectsKey)
            result.insert(KMDeletedObjectIDsKey, QVariant::fromValue(deletedIDs));
    }
    // Sampled before posting, because receivers may edit the store. Edits that were already
    // unsaved at this point suppress the save below; otherwise what the receivers changed is
    // saved.
    const bool hadChanges = hasChanges();
    if (!result.isEmpty()) {
        setCurrentAction(CalendarStoreCurrentActionMergeNotification);
        km::NotificationCenter::defaultCenter().post(KMCalendarStoreChangedNotification, this, result);
    }
    if (!hadChanges) {
        setCurrentAction(CalendarStoreCurrentActionMergeSave);
        saveChanges();
    }
    setCurrentAction(CalendarStoreCurrentActionNone);
}
