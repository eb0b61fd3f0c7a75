// The calendar mirror: KMCalCalendarEK rows reconciled with the system's event calendars, the
// ignore list turned into the calendar filter, and the per-store dictionaries of mirrors.
#include "eventkit/EventKitController.h"

#include "model/KMCalCalendarEKErrorRecord.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "store/KMFetchRequest.h"

#include <QSet>

using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

const QString kMirrorEntity = QStringLiteral("KMCalCalendarEK");

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

// Builds one line per calendar for the logs, such as A1 "Work". Both values go through a single
// two-argument arg call, so a title that itself contains %1 is printed as it stands instead of
// being substituted.
QString identifiersOf(const EventKitController::EKCalendarList &calendars)
{
    QStringList ids;
    for (const auto &c : calendars)
        ids << QStringLiteral("%1 \"%2\"").arg(c->calendarIdentifier(), c->title());
    return ids.join(QLatin1Char('\n'));
}

} // namespace

// Reads the rows straight from the store and bypasses the dictionaries, which is why the
// reconciling pass and the dictionary fill both start here. Subentities are excluded, and an
// object that does not cast to KMCalCalendarEK is dropped.
QList<ObjectRef<KMCalCalendarEK>> EventKitController::fetchMirrors(KMCalCalendarStore *store)
{
    KMFetchRequest request(kMirrorEntity);
    request.includesSubentities = false;
    QList<ObjectRef<KMCalCalendarEK>> rows;
    for (const ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request))
        if (auto *row = dynamic_cast<KMCalCalendarEK *>(o.get()))
            rows << ObjectRef<KMCalCalendarEK>(row);
    return rows;
}

// Recomputes the filter from the given system calendars and the ignore list. An empty filter means
// no restriction, and _effectiveEKFilterWithKMCalCalendarFilter relies on that meaning.
void EventKitController::_updateEKCalendarsFilterWithEventKitCalendars(const EKCalendarList &calendars)
{
    // A settings change is picked up lazily: the flag makes the next computation reread the stored
    // list.
    if (m_settingsChanged.load()) {
        setIgnoreList(readIgnoreList());
        m_settingsChanged = false;
    }
    QStringList readList;
    for (const QVariant &v : defaults()->arrayForKey(kCalendarsToReadKey))
        readList << v.toString();

    QStringList ignore;
    {
        // A reconciling pass already holds this lock when it calls here on the same thread, so the
        // mutex has to stay re-entrant.
        std::lock_guard lock(ekCalendarCacheUpdateLock);
        // With calendars A, B and C and a read list of A, the ignore list becomes B and C.
        // Removing the old key afterwards keeps the conversion from running again and overwriting
        // a later choice.
        if (m_ekCalendarIgnoreStringIdentifiersArray.isEmpty() && !readList.isEmpty()) {
            // The older choice of calendars to read becomes, once, the list of those to ignore.
            QStringList converted;
            for (const auto &calendar : calendars)
                if (!readList.contains(calendar->calendarIdentifier()) && !converted.contains(calendar->calendarIdentifier()))
                    converted << calendar->calendarIdentifier();
            m_ekCalendarIgnoreStringIdentifiersArray = converted;
            defaults()->setObjectForKey(QVariant(QVariantList(converted.cbegin(), converted.cend())), kCalendarsToIgnoreKey);
            defaults()->removeObjectForKey(kCalendarsToReadKey);
        }
        ignore = m_ekCalendarIgnoreStringIdentifiersArray;
    }

    EKCalendarList filter;
    if (!ignore.isEmpty()) {
        for (const auto &calendar : calendars)
            if (!ignore.contains(calendar->calendarIdentifier()))
                filter << calendar;
        // Both the stored key and the list in memory are dropped, so later computations start
        // unrestricted too.
        if (filter.isEmpty()) {
            // The user never ends up with no calendar at all.
            defaults()->removeObjectForKey(kCalendarsToIgnoreKey);
            setIgnoreList({});
            filter = calendars;
        }
    }
    KM_LOG_VERBOSE(QStringLiteral("setting new ekCalendarsFilter: %1").arg(identifiersOf(filter)));
    setEkCalendarsFilter(filter);
}

// Matches rows to system calendars by identifier, deletes rows without a match and inserts rows
// for the calendars left over. Say the system has A, B and C, the rows are A, A and D, and C is
// ignored: the first A is kept, the second A and D are deleted, B is inserted and C is skipped.
void EventKitController::_updateEKCalendarCacheUsingStore(KMCalCalendarStore *store)
{
    KM_LOG_VERBOSE(QStringLiteral("_updateEKCalendarCacheUsingStore called with store: %1")
                       .arg(store ? store->name() : QString()));
    // A caller on another thread does not wait for a running pass but returns at once. Coming back
    // from this method therefore does not prove that the rows are up to date.
    std::unique_lock passLock(ekCalendarCacheUpdateLock, std::try_to_lock);
    if (!passLock.owns_lock() || !store)
        return;
    m_isResettingCalendarCache = true;

    EKCalendarList pending = allEventEKCalendars();
    const QList<ObjectRef<KMCalCalendarEK>> rows = fetchMirrors(store);
    const km::Date passStart = km::Date::now();
    KM_LOG_VERBOSE(QStringLiteral("_updateEKCalendarCacheUsingStore found %1 ekCalendars and %2 cached calendars\n%3\n----")
                       .arg(pending.size())
                       .arg(rows.size())
                       .arg(identifiersOf(pending)));
    // Must come before the ignore list is read below, because this call can reload, convert or
    // empty that list.
    _updateEKCalendarsFilterWithEventKitCalendars(pending);
    if (m_duringReconciliation)
        m_duringReconciliation();

    const QStringList ignore = ekCalendarIgnoreStringIdentifiersArray();
    int updated = 0, inserted = 0, deleted = 0;
    bool changed = false;
    for (const ObjectRef<KMCalCalendarEK> &row : rows) {
        const QString identifier = row->externalIdentifier();
        qsizetype counterpart = -1;
        // A row for an ignored calendar gets no counterpart on purpose, so it is deleted just like
        // a row whose calendar is gone.
        if (ignore.isEmpty() || !ignore.contains(identifier)) {
            for (qsizetype i = 0; i < pending.size(); ++i)
                if (pending[i]->calendarIdentifier() == identifier) {
                    counterpart = i;
                    break;
                }
        }
        if (counterpart < 0) {
            // A row made while this pass runs (by another thread) is not this pass's to remove.
            const QVariant created = row->value(u"createdDate");
            // A row without a usable creation date counts as older than the pass and can be
            // removed.
            const bool madeBefore = !created.canConvert<km::Date>() || created.value<km::Date>() < passStart;
            if (!madeBefore)
                continue;
            KM_LOG_VERBOSE(QStringLiteral("%1 removing ek calendar from cache: %2").arg(QString::fromLatin1(__func__), row->title()));
            // Extra data is keyed by the calendar identifier, so it is dropped together with the
            // row it belongs to.
            if (!identifier.isEmpty())
                KMCache::eventKitExtraDataCache()->removeObjectForKey(identifier);
            store->managedObjectContext()->deleteObject(row.get());
            ++deleted;
            changed = true;
            continue;
        }
        if (row->updateDataIfNecessaryFromEkCalendar(pending[counterpart])) {
            ++updated;
            changed = true;
        }
        // Taking the match out lets each system calendar claim one row. A second row with the same
        // identifier then finds nothing and is deleted, and what remains in the list still lacks a
        // mirror.
        pending.removeAt(counterpart);
    }

    KM_LOG_VERBOSE(QStringLiteral("_updateEKCalendarCacheUsingStore now preparing to loop %1 eventKitCalendars").arg(pending.size()));
    // The previous value is kept and put back rather than reset to false, so a caller that had
    // already set the flag still finds it set. It stays on through the save, which also writes the
    // deletions made above.
    const bool wasControllerOperation = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(true);
    for (const EKCalendarPtr &calendar : pending) {
        // Ignored calendars are still in the list, since the loop above never matched them.
        // Without this check they would be inserted again right after their rows were deleted.
        if (!ignore.isEmpty() && ignore.contains(calendar->calendarIdentifier())) {
            KM_LOG_VERBOSE(QStringLiteral("%1 skipping ek calendar: %2").arg(QString::fromLatin1(__func__), calendar->title()));
            continue;
        }
        auto *row = dynamic_cast<KMCalCalendarEK *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, kMirrorEntity));
        if (!row)
            continue;
        row->setEkCalendarWithKey(calendar, calendar->calendarIdentifier());
        ++inserted;
        changed = true;
    }
    // A failed save is only logged; the flag is still restored and the dictionaries are still
    // reset.
    if (const km::Error error = store->saveChanges())
        KM_LOG_ERROR(QStringLiteral("_updateEKCalendarCacheUsingStore save failed: %1").arg(error.toString()));
    store->setIsEventKitControllerOperation(wasControllerOperation);

    // Released before the reset takes calendarDictionaryLock, because calendarDictionaryUsingStore
    // acquires the two in the opposite order. That method can also call this pass with its own
    // lock held, so calendarDictionaryLock has to be re-entrant as well.
    passLock.unlock();
    m_isResettingCalendarCache = false;
    // The dictionaries may still refer to rows deleted above, so any change empties them and the
    // next lookup refills them.
    if (changed)
        resetCalendarDictionaryCache();
    // The block captures the shared holder instead of this, and stops if the holder no longer
    // yields a controller.
    auto self = m_self;
    km::MainQueue::async([self] {
        EventKitController *c = self->load();
        if (!c)
            return;
        c->restoreEKCalendarRelationshipsIfNecessaryUsingStore(KMCalCalendarStore::defaultCalendarStore());
        // The open check comes first, so a closed store does not use up the single repair; the
        // exchange then keeps later passes from repeating it.
        if (KMCalCalendarStore::persistentStoreIsOpen() && !c->m_strandedItemsRepaired.exchange(true))
            c->repairStrandedItemsUsingStore(KMCalCalendarStore::defaultCalendarStore());
    });
    // Early returns never get here, so only passes that ran to the end are counted.
    ++m_reconciliationCount;
    KM_LOG_VERBOSE(QStringLiteral("EK Calendar Cache Update Summary (%1 sec): %2 KMCalCalendarEK Objects Updated, %3 "
                                  "Inserted, %4 Deleted")
                       .arg(km::Date::now().timeIntervalSince(passStart))
                       .arg(updated)
                       .arg(inserted)
                       .arg(deleted));
}

// Returns the mirrors of one store keyed by external identifier, filling the entry on first use. A
// null store gives an empty dictionary.
EventKitController::CalendarDictionary EventKitController::calendarDictionaryUsingStore(KMCalCalendarStore *store)
{
    if (!store)
        return {};
    std::lock_guard lock(calendarDictionaryLock);
    const QString uid = store->storeUID();
    auto hit = m_calendarDictionary.constFind(uid);
    // An empty entry counts as a miss, so a store that had no mirrors is looked at again on the
    // next call.
    if (hit == m_calendarDictionary.cend() || hit->isEmpty()) {
        if (!dynamic_cast<KMCalTemporaryCalendarStore *>(store))
            KM_LOG_VERBOSE(QStringLiteral("EventKitController: calendarDictionary cache miss"));
        QList<ObjectRef<KMCalCalendarEK>> rows = fetchMirrors(store);
        if (rows.isEmpty()) {
            KM_LOG_WARN(QStringLiteral("calendarDictionaryUsingStore found 0 ek calendars in the cache.  Refreshing and trying again."));
            // One refresh and one more fetch, with no loop. If another thread is already running a
            // pass, this returns immediately and the second fetch may still find nothing.
            _updateEKCalendarCacheUsingStore(store);
            rows = fetchMirrors(store);
        }
        CalendarDictionary dictionary;
        for (const ObjectRef<KMCalCalendarEK> &row : rows) {
            const QString identifier = row->externalIdentifier();
            // A row without an identifier cannot serve as a key, so it is reported and left out
            // while the rest are still added.
            if (!identifier.isEmpty()) {
                dictionary.insert(identifier, row);
                continue;
            }
            const QString rowText = QStringLiteral("<KMCalCalendarEK %1 \"%2\">").arg(row->objectID().uriString(), row->title());
            KM_LOG_ERROR(QStringLiteral("calendarDictionaryUsingStore hit unexpected nil externalIdentifier!   <%1>").arg(rowText));
            const EKCalendarPtr system = row->ekCalendar();
            km::recordNonFatalErrorLocally(km::Error(
                kErrorDomain, kNilIdentifierErrorCode,
                {{km::Error::kLocalizedDescriptionKey, KMLocalizedString(QStringLiteral("EventKit Calendar invalid."))},
                 {QStringLiteral("NSLocalizedFailureReason"), KMLocalizedString(QStringLiteral("Nil external identifier."))},
                 {QStringLiteral("KMCalCalendarEK"), rowText},
                 {QStringLiteral("EKCalendar"), system ? system->calendarIdentifier() : QString()}}));
        }
        m_calendarDictionary.insert(uid, dictionary);
        qsizetype total = 0;
        for (const CalendarDictionary &d : std::as_const(m_calendarDictionary))
            total += d.size();
        KM_LOG_VERBOSE(QStringLiteral("EventKitController: calendarDictionary cache now filled with %1 items").arg(total));
        // The iterator is looked up again because the insertion, or a reset during the refresh,
        // invalidates the earlier one.
        hit = m_calendarDictionary.constFind(uid);
    }
    // Filled only when empty and events are enabled; it is derived from the dictionary just
    // obtained.
    if (enabledEvents() && m_almanderIDMap.isEmpty())
        m_almanderIDMap = _almanderIDToEKCalendarExternalIdentifierMapUsingCalendarDictionary(*hit);
    return *hit;
}

void EventKitController::removeCalendarCacheForStore(KMCalCalendarStore *store)
{
    if (!store)
        return;
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: removing calendar cache for store %1").arg(store->name()));
    std::lock_guard lock(calendarDictionaryLock);
    m_calendarDictionary.remove(store->storeUID());
}

// The identifier map is derived from the dictionaries, so both are cleared under the same lock and
// cannot drift apart.
void EventKitController::resetCalendarDictionaryCache()
{
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: resetting calendar dictionary cache"));
    std::lock_guard lock(calendarDictionaryLock);
    m_calendarDictionary.clear();
    m_almanderIDMap.clear();
}

// Rows that yield no valid AlmanderID are left out, so looking one up gives a default AlmanderID.
QHash<QString, AlmanderID>
EventKitController::_almanderIDToEKCalendarExternalIdentifierMapUsingCalendarDictionary(const CalendarDictionary &dictionary)
{
    QHash<QString, AlmanderID> map;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        if (const AlmanderID id = AlmanderID::AlmanderIDFromObject(it.value().get()))
            map.insert(it.key(), id);
    return map;
}

// The null check lets callers hand over the system's default calendar unchecked, as
// defaultEKCalendarUsingStore does. The lookup may trigger a full reconciling pass if the store
// has no mirrors yet.
KMCalCalendarEK *EventKitController::kmCalCalendarWithEKCalendarUsingStore(const EKCalendarPtr &calendar,
                                                                           KMCalCalendarStore *store)
{
    if (!calendar)
        return nullptr;
    return calendarDictionaryUsingStore(store).value(calendar->calendarIdentifier()).get();
}

KMCalCalendarEK *EventKitController::firstMirrorWithURI(KMCalCalendarStore *store, const QUrl &uri)
{
    for (const ObjectRef<KMCalCalendarEK> &row : fetchMirrors(store))
        if (row->objectURI() == uri)
            return row.get();
    return nullptr;
}

// Looks once, runs a pass in case the mirror has not been created yet, then looks once more. Null
// means the second look failed too.
KMCalCalendarEK *EventKitController::kmCalCalendarWithObjectURIUsingStore(const QUrl &uri, KMCalCalendarStore *store)
{
    if (!store || uri.isEmpty())
        return nullptr;
    if (KMCalCalendarEK *row = firstMirrorWithURI(store, uri))
        return row;
    KM_LOG_WARN(QStringLiteral("kmCalCalendarWithObjectURI couldn't find object with URI: %1").arg(uri.toString()));
    _updateEKCalendarCacheUsingStore(store);
    return firstMirrorWithURI(store, uri);
}

// Once the map has entries its answer is final: an unknown identifier gives a default AlmanderID
// without asking the system. Only an empty map leads to the slower path below.
AlmanderID EventKitController::almanderIDForEKCalendarExternalIdentifier(const QString &identifier)
{
    {
        std::lock_guard lock(calendarDictionaryLock);
        if (!m_almanderIDMap.isEmpty())
            return m_almanderIDMap.value(identifier);
    }
    KM_LOG_VERBOSE(QStringLiteral("%1 hit empty map.  Getting AlmanderID from EKCalendar.").arg(QString::fromLatin1(__func__)));
    const std::optional<km::store::EventKitCalendarKeys> keys =
        m_eventKitStore->calendarWithIdentifier(identifier) ? calendarKeysForIdentifier(identifier) : std::nullopt;
    auto self = m_self;
    // Filling the dictionary can involve a whole pass, so it is queued for later calls while this
    // one answers from the system calendar's keys.
    km::MainQueue::async([self] {
        if (EventKitController *c = self->load())
            c->primeCalendarDictionaryCacheForStore(KMCalCalendarStore::defaultCalendarStore());
    });
    return keys ? AlmanderID::AlmanderIDFromEKCalendar(*keys) : AlmanderID();
}
