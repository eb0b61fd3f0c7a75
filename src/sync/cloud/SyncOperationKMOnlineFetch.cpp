// The fetch step: walks the collection slots (deletions, then edits, per collection), pages
// through each slot whose server date moved and applies every page to the store at once.
#include "sync/cloud/SyncOperationKMOnline.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"

#include <chrono>

namespace {

const QString kFetchTitle = QStringLiteral("Failed Fetching Data");
// More pages than this in one slot end the fetch.
constexpr int kMaximumPagesPerSlot = 10000;

// One row drives two slots. "collection" is both the request path and the key of the list in an
// edits reply, "word" forms the date keys ("Task" gives "lastTaskDelete" and "lastTaskEdit"), and
// "entity" is the class that is deleted or filled in.
struct FetchSlot {
    const char *collection;
    const char *word;
    const char *entity;
    // False leaves the row with its deletion slot alone, as for beacons, whose edits slot (6) is
    // passed over.
    bool fetchesEdits;
    // The record's update block; null for records this build does not read yet.
    KMOnlineObjectTransformer::AttributeUpdateBlock (KMOnlineObjectTransformer::*block)() const;
};

// Slots 2n-1 (deletions) and 2n (edits) are row n-1.
const FetchSlot kFetchSlots[] = {
    {"calendars", "Calendar", "KMCalCalendar", true, &KMOnlineObjectTransformer::calendarAttributeUpdateBlock},
    {"contexts", "Context", "KMContext", true, &KMOnlineObjectTransformer::contextAttributeUpdateBlock},
    {"beacons", "Beacon", "KMBeacon", false, nullptr},
    {"tags", "Tag", "KMTag", true, &KMOnlineObjectTransformer::tagAttributeUpdateBlock},
    {"folders", "Folder", "KMProject", true, &KMOnlineObjectTransformer::projectAttributeUpdateBlock},
    {"smartGroups", "SmartGroup", "KMSmartGroup", true, &KMOnlineObjectTransformer::smartGroupAttributeUpdateBlock},
    {"tasks", "Task", "KMCalTask", true, &KMOnlineObjectTransformer::taskAttributeUpdateBlock},
    {"events", "Event", "KMCalEvent", true, &KMOnlineObjectTransformer::eventAttributeUpdateBlock},
    {"notes", "Note", "KMCalNote", true, &KMOnlineObjectTransformer::noteAttributeUpdateBlock},
    {"voiceNotes", "VoiceNote", "KMCalNote", true, &KMOnlineObjectTransformer::voiceNoteAttributeUpdateBlock},
    {"kmTemplates", "KMTemplate", "KMTemplate", true, &KMOnlineObjectTransformer::kmTemplateAttributeUpdateBlock},
    {"taskTemplates", "TaskTemplate", "KMCalTaskTemplate", true, &KMOnlineObjectTransformer::taskTemplateAttributeUpdateBlock},
    {"eventTemplates", "EventTemplate", "KMCalEventTemplate", true,
     &KMOnlineObjectTransformer::eventTemplateAttributeUpdateBlock},
    {"exceptions", "Exception", "KMCalEventException", true, &KMOnlineObjectTransformer::exceptionAttributeUpdateBlock},
    {"alarms", "Alarm", "KMCalAlarm", true, &KMOnlineObjectTransformer::alarmAttributeUpdateBlock},
    {"attendees", "Attendee", "KMCalAttendee", true, &KMOnlineObjectTransformer::attendeeAttributeUpdateBlock},
    {"delegates", "Delegate", "KMCalDelegatedPerson", true, &KMOnlineObjectTransformer::delegateAttributeUpdateBlock},
    {"locations", "Location", "KMLocation", true, &KMOnlineObjectTransformer::locationAttributeUpdateBlock},
    {"attachments", "Attachment", "KMCalAttachmentInfo", true,
     &KMOnlineObjectTransformer::attachmentAttributeUpdateBlock},
};
// 19 rows times 2 slots is 38. The check stops a row from being added or removed without the slot
// count, on which both slot walks and their end value of kFetchSlotCount + 1 depend.
static_assert(sizeof(kFetchSlots) / sizeof(kFetchSlots[0]) * 2 == SyncOperationKMOnline::kFetchSlotCount);

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// No time zone and no default are passed, so a value without a date comes back as an empty
// optional that the callers test.
std::optional<km::Date> jsonDate(const QJsonValue &value)
{
    return KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(value, std::nullopt, std::nullopt);
}

} // namespace

// One set of totals shared by the whole process. applyFetchedPage adds the lookup, transform and
// save times of its pages to it.
SyncOperationKMOnline::FetchPageTimes &SyncOperationKMOnline::fetchPageTimes()
{
    static FetchPageTimes times;
    return times;
}

// Picks the next slot worth a request and fills the fetch fields for it. Odd slots are deletions
// and even ones edits of the same row: 13 and 14 both give row 6, tasks, with "lastTaskDelete" and
// "lastTaskEdit". A slot is passed over when the server's date for it is missing or is not later
// than the stored one.
void SyncOperationKMOnline::determineObjectsToFetch()
{
    // A pending offset means the current slot has further pages, so the slot and its fields must
    // stay as they are.
    if (m_fetchOffset)
        return;
    const std::optional<km::Date> lastFull = lastFullSyncDate();
    // A missing date and distantPast both count as a first sync. That skips the deletion slots and
    // leaves modAfter out of the requests for edits.
    const bool firstSync = !lastFull || *lastFull == km::Date::distantPast();
    while (++m_objectTypeIndicatorForFetch <= kFetchSlotCount) {
        const FetchSlot &slot = kFetchSlots[(m_objectTypeIndicatorForFetch - 1) / 2];
        const bool deletions = m_objectTypeIndicatorForFetch % 2 == 1;
        m_fetchingDeletedObjects = deletions;
        m_transformBlockForFetch = nullptr;
        // The guards against endless paging count per slot and start afresh with each one.
        m_fetchOffsetsSeen.clear();
        m_fetchPagesInSlot = 0;
        if (!deletions && !slot.fetchesEdits)
            continue;
        // With attachments switched off, their edits (slot 38) are not fetched, but their
        // deletions (slot 37) still are.
        if (!deletions && m_objectTypeIndicatorForFetch == kFetchSlotCount && !shouldSyncAttachments())
            continue;
        m_objectTypeForFetch = QString::fromLatin1(slot.collection);
        m_lastModDateKey = QStringLiteral("last%1%2").arg(QLatin1String(slot.word), deletions ? u"Delete" : u"Edit");
        m_objectClassForFetch = QString::fromLatin1(slot.entity);
        if (!deletions) {
            if (!slot.block) {
                KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline determineObjectsToFetch]  %1 records are not part "
                                           "of this build yet, skipping")
                                .arg(m_objectTypeForFetch));
                continue;
            }
            // The table stores a pointer to a member function; calling it on the transformer
            // yields the block that applyFetchedPage uses for the records of this slot.
            m_transformBlockForFetch = (transformer()->*slot.block)();
        } else if (firstSync) {
            continue;
        }
        // The session start response carries one date per key. Without one the slot is not
        // requested at all.
        const std::optional<km::Date> serverDate = jsonDate(sessionStartResponse().value(m_lastModDateKey));
        if (!serverDate)
            continue;
        const QVariant stored = serverDateStates().value(m_lastModDateKey);
        // With no usable stored date there is nothing to count from, so the slot is fetched
        // without modAfter, which leaves the request without a lower date limit.
        if (!stored.isValid() || !stored.canConvert<km::Date>()) {
            m_modAfter.clear();
            return;
        }
        const km::Date storedDate = stored.value<km::Date>();
        if (*serverDate < storedDate)
            continue;
        m_modAfter.clear();
        if (*serverDate == storedDate)
            continue;
        // The request starts one second after the stored date. With 10:00:00 stored, a server date
        // of 10:00:00 skips the slot, while 10:05:00 fetches it with modAfter at 10:00:01. On a
        // first sync modAfter stays empty even though a stored date exists.
        if (!firstSync)
            m_modAfter = KMOnlineObjectTransformer::dateToJson(storedDate.addingTimeInterval(1));
        return;
    }
    // Keeps the end value at 39 however often the method is called after the last slot.
    m_objectTypeIndicatorForFetch = kFetchSlotCount + 1;
}

// Requests one page per pass. The slot and offset are already chosen when a pass begins, because
// the handling of the previous page moves them on; the completion block stores the new offset and
// has the next slot picked after the last page.
void SyncOperationKMOnline::fetchObjectsFromKMO()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchObjectsFromKMO]  Starting"));
    // Slot 0 is the state before the first request. Later passes must not advance here, or the
    // slot chosen after the previous page would be skipped.
    if (m_objectTypeIndicatorForFetch == 0)
        determineObjectsToFetch();
    if (m_objectTypeIndicatorForFetch > kFetchSlotCount) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline fetchObjectsFromKMO]  No more data to fetch"));
        setRepeatSyncStep(false);
        syncStepDidComplete();
        return;
    }
    setRepeatSyncStep(true);
    // The optional parts follow the standard parameters, so a second page of changed tasks asks
    // for "tasks" with the standard parameters, then "&modAfter=..." and "&offset=...". A deletion
    // slot adds "&deleted=1" to the same collection path.
    QString path = m_objectTypeForFetch + standardFetchURLParms();
    if (!m_modAfter.isEmpty())
        path += QStringLiteral("&modAfter=%1").arg(m_modAfter);
    if (m_fetchOffset)
        path += QStringLiteral("&offset=%1").arg(*m_fetchOffset);
    if (m_fetchingDeletedObjects)
        path += QStringLiteral("&deleted=1");
    // The callback holds a weak pointer, so a waiting request does not keep the operation alive; a
    // reply that arrives after it is gone is dropped.
    std::weak_ptr<SyncOperationKMOnline> weak = weakSelf();
    sendRequestUsingMethodWithBodyCompletionBlock(
        path, QStringLiteral("GET"), QString(),
        [weak](const km::web::HttpResponse &response, const QJsonValue &reply, const km::Error &error) {
            if (auto op = weak.lock())
                op->fetchObjectsFromKMOCompletionBlock(response, reply, error);
        });
}

// Checks the reply, records the offset of the next page and has the page applied. The offset is
// set before the page is applied because applyFetchedPage reads it to tell whether this was the
// slot's last page.
void SyncOperationKMOnline::fetchObjectsFromKMOCompletionBlock(const km::web::HttpResponse &, const QJsonValue &reply,
                                                               const km::Error &error)
{
    if (error) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchObjectsFromKMOCompletionBlock]  Error: %1")
                         .arg(error.toString()));
        terminalTransportAlert(kFetchTitle, error, PresentationNone);
        syncStepDidComplete();
        return;
    }
    if (handleErrorResponseUsingErrorTitle(reply, KMLocalizedString(kFetchTitle))) {
        syncStepDidComplete();
        return;
    }
    // Deletion replies list plain UIDs under "ids", while edit replies list record objects under
    // the collection's name.
    const QJsonObject object = reply.toObject();
    // A list that is not an array gives an empty page.
    const QJsonArray list =
        object.value(m_fetchingDeletedObjects ? QStringLiteral("ids") : m_objectTypeForFetch).toArray();
    conditionalLog([&] {
        return m_fetchingDeletedObjects ? QStringLiteral("Fetched deleted %1: %2").arg(m_objectTypeForFetch).arg(list.size())
                                        : QStringLiteral("Fetched %1: %2").arg(m_objectTypeForFetch).arg(list.size());
    });
    if (!list.isEmpty() && km::log::topicEnabled(km::log::Sync))
        updateSyncObjectCountForKeyByAmount(
            (m_fetchingDeletedObjects ? QStringLiteral("Fetched_deleted %1") : QStringLiteral("Fetched %1"))
                .arg(m_objectTypeForFetch),
            list.size());

    // An empty offset is no offset; one seen before, or too many pages, would never end.
    const QString offset = object.value(u"offset").isString() ? object.value(u"offset").toString() : QString();
    m_fetchOffset = offset.isEmpty() ? std::nullopt : std::optional<QString>(offset);
    // The tests run in order, and the page count goes up just for an offset not seen before.
    // Offsets A, B, A stop at the second A. The usability test comes on top because the offset is
    // put into the next request's URL as it stands.
    if (m_fetchOffset && (m_fetchOffsetsSeen.contains(*m_fetchOffset) || ++m_fetchPagesInSlot >= kMaximumPagesPerSlot
                          || !isUsableIdentifier(*m_fetchOffset))) {
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline fetchObjectsFromKMOCompletionBlock]  %1 pages do not end")
                         .arg(m_objectTypeForFetch));
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            KMLocalizedString(kFetchTitle), KMLocalizedString(QStringLiteral("KMO Invalid Response")), kErrorDomain,
            ErrorInvalidResponse, true, PresentationNone, nullptr);
        syncStepDidComplete();
        return;
    }
    if (m_fetchOffset)
        m_fetchOffsetsSeen << *m_fetchOffset;

    // An empty page with an offset does not end the slot: determineObjectsToFetch returns at once
    // and the next pass asks for the following page. Without an offset it moves on to the next
    // slot. The stored server date is changed in applyFetchedPage alone, so an empty page leaves
    // it as it was.
    if (!list.isEmpty())
        performBlockAndWait([&](KMCalCalendarStore *store) { applyFetchedPage(object, list, store); });
    else
        determineObjectsToFetch();
    syncStepDidComplete();
}

// Applies one page inside a single store block: load the sync records the page refers to, delete
// or transform, store the server date if the slot is finished, then save once. The caller must
// have set m_fetchOffset from the same reply.
void SyncOperationKMOnline::applyFetchedPage(const QJsonObject &reply, const QJsonArray &list,
                                             KMCalCalendarStore *store)
{
    store->setName(QStringLiteral("Almander Sync: fetch objects"));
    KMSyncAccount *account = syncAccountWithStore(store);
    if (account) {
        account->setValue(u"lastFullSyncDate", QVariant::fromValue(km::Date::now()));
        account->setValue(u"firstTimeSync", false);
        account->setValue(u"lastSyncUserName", account->value(u"username"));
    }
    auto t0 = std::chrono::steady_clock::now();
    // This has to come before the page is worked through, since the page lookups answer from what
    // it loads. Without it each of them would be a store query of its own.
    loadPageRecords(list, store);
    fetchPageTimes().lookups += secondsSince(t0);
    t0 = std::chrono::steady_clock::now();
    if (m_fetchingDeletedObjects) {
        for (const QJsonValue &id : list) {
            // The limit here is wider than the one for preloading. An ID of 300 characters is
            // still handled, but through a single store lookup, because addPageUID leaves out
            // strings longer than 128.
            if (!id.isString() || id.toString().size() > 1024)
                continue;
            km::ostore::ManagedObject *object = pageSourceObjectForUID(id.toString(), QString(), store);
            // The lookup is by UID without a class, so the entity is checked before anything is
            // deleted. A UID that belongs to an object of another kind is left alone.
            if (object && object->isKindOfEntity(m_objectClassForFetch)) {
                conditionalLog([&] { return QStringLiteral("Deleting %1 %2").arg(m_objectClassForFetch, id.toString()); });
                store->managedObjectContext()->deleteObject(object);
            }
        }
    } else {
        for (const QJsonValue &record : list) {
            if (!record.isObject())
                continue;
            // The block was chosen together with the slot, so it fits the records of this
            // collection. The UIDs to ignore are those sendDeletedObjectsToKMO collected.
            transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                record.toObject(), m_objectClassForFetch, m_transformBlockForFetch, m_objectsBeingDeletedToIgnore, store);
        }
    }
    fetchPageTimes().transform += secondsSince(t0);
    // The date is moved forward after the last page and not before. Stored earlier, it would make
    // the next sync ask for changes after that date and miss the pages still outstanding if this
    // fetch broke off midway.
    if (!m_fetchOffset) {
        // If the reply has no lastSeen, the server time from the session start is used. That is
        // earlier than the page itself, so changes made during the fetch still count as newer.
        QString seen = reply.value(u"lastSeen").toString();
        if (seen.isEmpty())
            seen = sessionStartResponse().value(u"serverTime").toString();
        if (const std::optional<km::Date> date = jsonDate(seen)) {
            QVariantMap states = serverDateStates();
            states.insert(m_lastModDateKey, QVariant::fromValue(*date));
            // The dates go into the operation, where determineObjectsToFetch reads them, and into
            // the account, where they are saved together with the page's records.
            setServerDateStates(states);
            if (account)
                account->setValue(kServerDateStatesKey, states);
            KM_LOG_INFO(QStringLiteral("[SyncOperationKMOnline applyFetchedPage]  Setting last mod date for %1 to %2")
                            .arg(m_lastModDateKey, seen));
        }
        // Must come after the date is stored, because it replaces m_lastModDateKey and the other
        // fetch fields with those of the next slot. After a page that has a successor it is not
        // called, and the slot stays.
        determineObjectsToFetch();
    }
    // The loaded records serve this page alone; the next page loads its own set.
    clearPageRecords();
    t0 = std::chrono::steady_clock::now();
    if (km::Error e = store->saveChanges())
        KM_LOG_ERROR(QStringLiteral("[SyncOperationKMOnline applyFetchedPage]  Saving failed: %1").arg(e.toString()));
    fetchPageTimes().save += secondsSince(t0);
    ++fetchPageTimes().pages;
}

// ---- the records of a page ----

namespace {

// Limits the number of values in one IN list. A page with 1,200 distinct strings takes three
// queries, of 500, 500 and 200.
constexpr qsizetype kPageUIDsPerQuery = 500;
// Longer strings, such as note texts, are not worth asking for. Leaving one out loses nothing: it
// is missing from m_pageUIDs, so a lookup for it goes to the store.
constexpr qsizetype kLongestPageUID = 128;

// Collects strings without knowing which fields hold UIDs. A title such as "Buy milk" is asked for
// too and simply matches no record. Strings directly inside an array are taken, while nested
// arrays and objects are not followed.
void addPageUID(const QJsonValue &value, QSet<QString> &uids)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (!text.isEmpty() && text.size() <= kLongestPageUID)
            uids.insert(text);
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            if (element.isString())
                addPageUID(element, uids);
    }
}

} // namespace

// Loads the account's sync records for the strings found in a page, a few queries in place of one
// per lookup. m_pageUIDs holds what was asked and m_pageRecords what was found, so a UID in the
// first but not in the second is known to have no record.
void SyncOperationKMOnline::loadPageRecords(const QJsonArray &list, KMCalCalendarStore *store)
{
    clearPageRecords();
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return;
    QSet<QString> uids;
    for (const QJsonValue &value : list) {
        // Edit pages hold objects, whose direct fields are searched. Deletion pages hold the UIDs
        // themselves and take the other branch.
        if (value.isObject()) {
            const QJsonObject record = value.toObject();
            for (auto it = record.constBegin(); it != record.constEnd(); ++it)
                addPageUID(it.value(), uids);
        } else {
            addPageUID(value, uids);
        }
    }
    const QStringList all(uids.cbegin(), uids.cend());
    for (qsizetype start = 0; start < all.size(); start += kPageUIDsPerQuery) {
        QVariantList chunk;
        for (const QString &uid : all.mid(start, kPageUIDsPerQuery))
            chunk << uid;
        // Same records, order and pending changes as the store's lookup by one UID.
        km::ostore::FetchRequest request(QStringLiteral("KMAbstractSyncInfo"));
        request.includesSubentities = true;
        request.includesPendingChanges = true;
        // pageSourceObjectForUID follows this relationship for the records it finds; prefetching
        // spares a separate load per record.
        request.relationshipKeyPathsForPrefetching = {QStringLiteral("sourceObject")};
        // By uid alone, the account tested here: with the account in the query SQLite walks the
        // account's index (every record of it) instead of the uid index.
        request.predicate = km::pred::Predicate::parse(u"uid IN %@", {QVariant(chunk)});
        // Counts store queries made for page lookups: one per chunk here, and one for each lookup
        // by a non-empty UID that falls back to the store.
        ++m_pageLookupQueries;
        // Records of other accounts with the same UID are left out here. Several records can share
        // a UID within the account, so they are collected as a list in fetch order, which
        // pageSyncInfoForUID relies on.
        for (const km::ostore::ObjectRef<> &record : store->objectsForFetchRequest(request))
            if (const km::ostore::ManagedObject *owner = record->toOne(u"account");
                owner && owner->objectID() == account->objectID())
                m_pageRecords[record->value(u"uid").toString()].append(record);
    }
    // Set after the queries have run. On the early return without an account the set stays empty,
    // which sends the lookups to the store instead of reporting records as missing.
    m_pageUIDs = uids;
}

void SyncOperationKMOnline::clearPageRecords()
{
    m_pageRecords.clear();
    m_pageUIDs.clear();
    m_pageInbox = {};
}

km::ostore::ManagedObject *SyncOperationKMOnline::pageInbox(KMCalCalendarStore *store) const
{
    // The inbox is kept for the page but checked on each use, since a record of the same page may
    // have deleted it or made it something other than the inbox. In that case, or on the first
    // call, it is looked up anew.
    const auto *kept = dynamic_cast<const KMProject *>(m_pageInbox.get());
    if (!kept || kept->isDeleted() || !kept->isInbox())
        m_pageInbox = km::ostore::ObjectRef<>(KMProject::InboxUsingCalendarStore(store));
    return m_pageInbox.get();
}

// Has three outcomes. A UID the page did not load is looked up in the store, a loaded UID without
// records gives null with no query, and otherwise the last suitable record in fetch order is
// returned.
km::ostore::ManagedObject *SyncOperationKMOnline::pageSyncInfoForUID(const QString &uid, const QString &classType,
                                                                     KMCalCalendarStore *store) const
{
    if (uid.isEmpty() || !m_pageUIDs.contains(uid)) {
        if (!uid.isEmpty())
            ++m_pageLookupQueries;
        return syncInfoObjectForUIDClassTypeStore(uid, classType, store);
    }
    const auto it = m_pageRecords.constFind(uid);
    if (it == m_pageRecords.constEnd())
        return nullptr;
    // Searches from the end, so the last match wins. Deletion, UID and type are tested again
    // because earlier records of the page may have changed these objects since they were loaded.
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
        km::ostore::ManagedObject *record = it->at(i).get();
        if (!record->isDeleted() && record->value(u"uid").toString() == uid &&
            (classType.isEmpty() || record->value(u"objectType").toString() == classType))
            return record;
    }
    return nullptr;
}

km::ostore::ManagedObject *SyncOperationKMOnline::pageSourceObjectForUID(const QString &uid, const QString &classType,
                                                                         KMCalCalendarStore *store) const
{
    km::ostore::ManagedObject *record = pageSyncInfoForUID(uid, classType, store);
    // The entity is asked for the relationship first, because not every record entity needs to
    // have a source object; null then means the same as no record.
    return record && record->entity()->relationship(u"sourceObject") ? record->toOne(u"sourceObject") : nullptr;
}

// Gives the object's sync record the UID, creating the record if there is none. In both branches
// the UID then leaves m_pageUIDs, since the loaded list no longer shows the current state.
km::ostore::ManagedObject *SyncOperationKMOnline::pageSetUIDForObject(const QString &uid,
                                                                      km::ostore::ManagedObject *object,
                                                                      KMCalCalendarStore *store)
{
    if (uid.isEmpty() || !object || !object->entity() || !m_pageUIDs.contains(uid)) {
        if (!uid.isEmpty())
            ++m_pageLookupQueries;
        km::ostore::ManagedObject *record = setUIDForObjectStore(uid, object, store);
        // From here on a lookup of this UID goes to the store, which knows of a record just
        // created; m_pageRecords does not.
        m_pageUIDs.remove(uid);
        return record;
    }
    // As setUIDForObjectStore, its lookup answered by the page's records.
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return nullptr;
    // The entity name limits the match to records of the object's own type. The lookup has to run
    // before the UID is taken out of m_pageUIDs, or it would turn into a store query.
    km::ostore::ManagedObject *record = pageSyncInfoForUID(uid, object->entity()->name(), store);
    m_pageUIDs.remove(uid);
    // A new record is created with needsSync at 0, so an object that has just come from the
    // service is not marked as a local change to be sent back.
    if (!record)
        record = account->addSyncInfoForObjectNeedsSync(object, 0).get();
    if (record)
        record->setValue(u"uid", uid);
    return record;
}
