/*
 * Fills a snapshot of an event or task from a store object, a system calendar item, an archive or
 * an item dictionary, and writes its typed fields back to the store. Whether m_eventDictionary
 * holds a value decides the form, and archiving, copying and the description branch on it. Filling
 * reads the plain fields and the has... flags at once, while alarms, rule, notes, tags and sync
 * account arrive on first use through getters that ask the base class to load them. Saving and
 * encoding go through the getters for notes, tags, alarms and rule, so that relationships nobody
 * has read yet are not lost. The mutable subclass edits the dictionary and recomputes its
 * all-day-or-multi-day entry after each change of start, end or all-day flag.
 */
#include "intermediary/BXCalendarItem.h"

#include "intermediary/BXCoding.h"
#include "intermediary/BXItemDictionary.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/CalendarItemCast.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/ModelKey.h"
#include "platform/base/Log.h"
#include "platform/syscalendar/EKCalendarItem.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QUuid>

using namespace km::model::literals;

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Also the marker of the form inside an archive: encodeWithCoder writes this key only for the
// dictionary form, and initWithCoder picks its branch by the key's presence.
const QString kEventDictionaryKey = QStringLiteral("eventDictionary");

std::optional<Date> itemDateOf(const QVariant &v) { return KMCalCalendarItem::dateFrom(v); }

// In numeric comparisons an undated item thus falls after items with ordinary dates, not before
// them as a 0 would make it.
double timeOrDistantFuture(std::optional<Date> d) { return d ? d->seconds() : Date::kDistantFuture; }

} // namespace

// ---- creation ----

std::shared_ptr<BXCalendarItem> BXCalendarItem::init()
{
    // The base init comes first. The new identifier then goes both into the dictionary and onto
    // the item, so that a later copy or archive made from the dictionary alone yields the same
    // identity.
    auto item = BXIntermediaryObject::init<BXCalendarItem>();
    const AlmanderID id = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    item->m_eventDictionary = QVariantMap{{bxdict::kObjectType, bxdict::kEventType},
                                          {bxdict::kAlmanderID, QVariant::fromValue(id)}};
    item->setAlmanderID(id);
    return item;
}

std::shared_ptr<BXCalendarItem> BXCalendarItem::initWithItemDictionary(const QVariantMap &dictionary)
{
    auto item = BXIntermediaryObject::init<BXCalendarItem>();
    item->_initWithItemDictionary(dictionary);
    return item;
}

// Shared by creation, decoding and both kinds of copy. Storing the dictionary is what puts the
// item into the dictionary form, even when the map is empty. An "almanderID" entry that is missing
// or of another type gives a default-constructed identifier.
void BXCalendarItem::_initWithItemDictionary(const QVariantMap &dictionary)
{
    m_eventDictionary = dictionary;
    setAlmanderID(dictionary.value(bxdict::kAlmanderID).value<AlmanderID>());
}

// Changes the item's own identifier only; the "almanderID" entry of a dictionary stays as it was,
// which is why copyItem sets the identifier separately.
void BXCalendarItem::makeAlmanderIDUUIDBased() { setAlmanderID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid())); }

// ---- filling ----

void BXCalendarItem::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    // An object that is not a calendar item leaves the typed fields as they are.
    auto *item = km::model::calendarItemOf(object);
    if (!item)
        return;
    // Read for every snapshot: the descriptors are kept per entity.
    static const struct {
        // Each slot is requested once, on the first call, because the struct is a function-local
        // static. A slot belongs to one attribute, so a further memoized read needs a member of
        // its own rather than sharing one of these.
        int createdDate = km::ostore::EntityDesc::attributeMemoSlot();
        int originalCreationDate = km::ostore::EntityDesc::attributeMemoSlot();
        int url = km::ostore::EntityDesc::attributeMemoSlot();
        int externalIdentifier = km::ostore::EntityDesc::attributeMemoSlot();
        int alarmCountInternal = km::ostore::EntityDesc::attributeMemoSlot();
    } memo;
    m_createdDate = item->withMemoizedValue(u"createdDate"_key, memo.createdDate, itemDateOf);
    m_originalCreationDate = item->withMemoizedValue(u"originalCreationDate"_key, memo.originalCreationDate, itemDateOf);
    m_title = item->title();
    // The calendar and the item's own colour are read once for the values that depend on them.
    ManagedObject *calendar = item->calendar();
    m_calendar = BXCalendar::initWithKMCalCalendar(calendar);
    m_itemColor = item->itemColor();
    // Needs m_itemColor and the calendar from the lines above. The result is the colour to show;
    // only m_itemColor is written back when saving.
    m_color = item->colorWith(m_itemColor, calendar);
    m_icon = item->icon();
    m_iconString = item->iconString();
    m_readOnly = !item->isEditableInCalendar(calendar);
    m_sequence = item->sequence();
    m_isAllDay = item->isAllDay();
    m_startDate = item->startDate();
    m_endDate = item->endDate();
    m_sensitivity = item->sensitivity();
    m_url = item->withMemoizedValue(u"url"_key, memo.url, [](const QVariant &v) { return KMCalCalendarItem::stringFrom(v); });
    setExternalIdentifier(
        item->withMemoizedValue(u"externalIdentifier"_key, memo.externalIdentifier, [](const QVariant &v) { return KMCalCalendarItem::stringFrom(v); }));
    m_alarmCount =
        item->withMemoizedValue(u"alarmCountInternal"_key, memo.alarmCountInternal, KMCalCalendarItem::integerFrom);
    m_hasAlarm = item->hasAlarm();
    m_hasRecurrence = item->hasRecurrence();
    // The notes' and locations' texts start with the same test: it is read once.
    m_hasNotes = item->hasNotes();
    // The HTML test is skipped without notes, so m_hasHTMLNotes implies m_hasNotes after this
    // fill.
    m_hasHTMLNotes = m_hasNotes && item->hasHTMLNotes();
    m_hasLocation = item->hasLocation();
    m_locationAbbreviation = m_hasLocation ? item->locationAbbreviation() : QStringLiteral("");
    m_locationsFullDescription = m_hasLocation ? item->locationsFullDescription() : QStringLiteral("");
}

// Covers only what the system item can answer cheaply here: title, read-only state and flags.
// Dates, all-day state and calendar are not touched. The flags matter later, since alarms(),
// recurrenceRule() and notes() load nothing while theirs is false.
void BXCalendarItem::_initializeWithPropertiesFromEKObject(const km::syscal::EKCalendarItem &item)
{
    _markInitializedDirectlyFromEKObject();
    m_title = item.title();
    // An item without a calendar counts as editable.
    m_readOnly = item.calendar() && !item.calendar()->allowsContentModifications();
    m_hasLocation = !item.location().isEmpty();
    m_hasAlarm = item.hasAlarms();
    m_hasRecurrence = item.hasRecurrenceRules();
    m_hasNotes = item.hasNotes();
    m_hasHTMLNotes = false;
}

// ---- relationships ----

void BXCalendarItem::_doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object)
{
    // Recurrence and notes follow the store object's present state, whereas alarms follow the flag
    // taken when the snapshot was filled. A part whose test fails keeps the value the snapshot
    // already holds.
    if (auto *item = dynamic_cast<KMCalCalendarItem *>(object)) {
        if (item->hasRecurrence())
            m_recurrenceRule = BXRecurrenceRule::initWithKMCalRecurrenceRule(item->recurrenceRule());
        if (item->hasNotes())
            m_notes = item->notes();
        if (m_hasAlarm) {
            m_alarms.clear();
            for (const ObjectRef<> &alarm : item->toMany(u"alarms"_key))
                m_alarms.append(BXAlarm::initWithKMCalAlarm(alarm.get()));
        }
        // Emptied before refilling, so that loading a second time does not list each tag twice.
        // Tags have no flag, hence no test.
        m_tags.clear();
        for (const ObjectRef<> &tag : item->tags())
            m_tags.append(BXTag::initWithKMTag(tag.get()));
        // The account is reached through the calendar, and only the first of the calendar's sync
        // accounts is kept.
        if (ManagedObject *calendar = item->calendar()) {
            const ObjectList accounts = calendar->toMany(u"syncAccounts"_key);
            if (!accounts.isEmpty())
                m_syncAccount = BXSyncAccount::initWithKMSyncAccount(accounts.first().get());
        }
    }
    // Runs for objects of another type too, as it stands outside the cast.
    BXIntermediaryObject::_doFireRelationshipFaultWithStore(store, object);
}

// The counterpart for snapshots of system items. It fills rule, notes and alarms and leaves tags
// and sync account untouched.
void BXCalendarItem::_doFireRelationshipFaultWithEKObject()
{
    const km::syscal::EKCalendarItem *item = ekCalendarItem();
    if (!item)
        return; // the system item is gone: empty relationships, counted as loaded
    // The system item may carry several rules, but the snapshot has room for one and takes the
    // first.
    if (item->hasRecurrenceRules())
        m_recurrenceRule = BXRecurrenceRule::initWithEKObject(item->recurrenceRules().first());
    if (item->hasNotes())
        m_notes = item->notes();
    if (item->hasAlarms()) {
        m_alarms.clear();
        for (const km::syscal::EKAlarm &alarm : item->alarms())
            m_alarms.append(BXAlarm::initWithEKObject(alarm));
    }
}

// The flag gates the loading, not the result: with m_hasAlarm false, a list given to setAlarms is
// still returned. recurrenceRule() and notes() work the same way with their own flags.
BXCalendarItem::AlarmSet BXCalendarItem::alarms() const
{
    if (m_hasAlarm)
        _fireRelationshipFaultIfNecessary();
    return m_alarms;
}

std::shared_ptr<BXRecurrenceRule> BXCalendarItem::recurrenceRule() const
{
    if (m_hasRecurrence)
        _fireRelationshipFaultIfNecessary();
    return m_recurrenceRule;
}

// No flag tells whether tags exist, so asking for them triggers the load even for an item without
// any. The other relationships are filled by that same load.
BXCalendarItem::TagSet BXCalendarItem::tags() const
{
    _fireRelationshipFaultIfNecessary();
    return m_tags;
}

QString BXCalendarItem::notes() const
{
    if (m_hasNotes)
        _fireRelationshipFaultIfNecessary();
    return m_notes;
}

std::shared_ptr<BXSyncAccount> BXCalendarItem::syncAccount() const
{
    _fireRelationshipFaultIfNecessary();
    return m_syncAccount;
}

QString BXCalendarItem::locationAbbreviation() const
{
    if (!m_hasLocation)
        return QStringLiteral("");
    // Null and empty differ here: an empty stored text is returned as it is, and only a null one
    // falls back to the first location's title. The title is then kept, so a later setLocations
    // does not change it; setting a null abbreviation makes the fallback run again.
    if (m_locationAbbreviation.isNull() && !m_locations.isEmpty() && m_locations.first())
        m_locationAbbreviation = m_locations.first()->title();
    return m_locationAbbreviation;
}

// ---- derived values ----

double BXCalendarItem::startTime() const { return timeOrDistantFuture(m_startDate); }

double BXCalendarItem::endTime() const { return timeOrDistantFuture(m_endDate); }

// A missing date gives 0 here, although startTime() and endTime() report the distant future for
// it. An end before the start gives a negative value: start 5000 and end 1400 give -3600.
double BXCalendarItem::duration() const
{
    return m_startDate && m_endDate ? m_endDate->seconds() - m_startDate->seconds() : 0;
}

QString BXCalendarItem::titleWithIcon() const
{
    // Both texts go into one arg call, which replaces the markers in a single pass, so a title
    // that itself contains "%1" or "%2" comes out unchanged.
    return m_iconString.isEmpty() ? m_title : QStringLiteral("%1 %2").arg(m_iconString, m_title);
}

QString BXCalendarItem::calendarIdentifier() const
{
    return m_calendar ? m_calendar->almanderID().stringValue() : QString();
}

// Shows the instant in the default time zone, to the minute.
QString BXCalendarItem::stringFromDate(std::optional<Date> date)
{
    if (!date)
        return QStringLiteral("(null)");
    return date->toQDateTime().toTimeZone(cachedDefaultTimeZone().qTimeZone()).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString BXCalendarItem::description() const
{
    if (hasEventDictionary()) {
        const auto s = calendarItemStartTime(), e = calendarItemEndTime();
        // The markers are filled from the lowest number up: first the two words, then the day
        // numbers padded to three places, then the rest. The title goes in with the last call,
        // because a "%3" inside it would otherwise be taken for a marker by a later one. A missing
        // date shows as day 0.
        return QStringLiteral("LEGACY: <%1-%2> { %3-%4, %5, %6 to %7 - %8 }")
            .arg(calendarItemIsTask() ? QStringLiteral("TASK") : QStringLiteral("EVENT"),
                 calendarItemIsAllDay() ? QStringLiteral("ALLDAY") : QStringLiteral(" TIMED"))
            .arg(s ? km::dayInterval(*s) : 0, 3)
            .arg(e ? km::dayInterval(*e) : 0, 3)
            .arg(calendarItemTitle(), stringFromDate(s), stringFromDate(e), almanderID().stringValue());
    }
    return QStringLiteral("%1:  %2  (%3 to %4)")
        .arg(archiveClassName(), m_title, stringFromDate(m_startDate), stringFromDate(m_endDate));
}

// ---- writing back ----

void BXCalendarItem::_applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store)
{
    // The base class writes its part first, for any object; the rest needs a calendar item. Values
    // derived while filling, such as m_color, m_readOnly and the location texts, are not written
    // here.
    BXIntermediaryObject::_applyValuesToManagedObject(object, includingUID, store);
    auto *item = dynamic_cast<KMCalCalendarItem *>(object);
    if (!item)
        return;
    item->setTitle(m_title);
    // Without an own colour an invalid QVariant is stored, which removes an earlier colour instead
    // of leaving it in place.
    item->setValue(u"itemColor"_key, m_itemColor ? QVariant::fromValue(*m_itemColor) : QVariant());
    item->setValue(u"icon"_key, m_icon);
    item->setValue(u"sequence"_key, m_sequence);
    item->setIsAllDay(m_isAllDay); // before the dates: their setters read it
    item->setStartDate(m_startDate);
    item->setEndDate(m_endDate);
    item->setSensitivity(m_sensitivity);
    item->setValue(u"url"_key, m_url);
    item->setValue(u"externalIdentifier"_key, externalIdentifier());
    item->setCalendar(_oneToOneManagedObjectRelationshipFor(m_calendar, QStringLiteral("KMCalCalendar"), true,
                                                            includingUID, store));
    applyTags(item, includingUID, store);
    // Read through the getter, since m_notes is still null if nobody has asked for the notes, and
    // writing that would erase the stored text.
    item->setNotes(notes());
    // Has to follow setStartDate, because the comparison of rules inside uses the item's start
    // time.
    applyRecurrence(item, includingUID, store);
    applyAlarms(item, includingUID, store);
}

// Replaces the whole relationship, so a tag missing from the snapshot is detached and an empty
// list detaches all of them. tags() loads first, which keeps an unread snapshot from being taken
// for an empty one.
void BXCalendarItem::applyTags(ManagedObject *item, bool includingUID, KMCalCalendarStore *store) const
{
    const TagSet own = tags();
    QList<BXIntermediaryObjectPtr> snapshots(own.begin(), own.end());
    item->setToMany(u"tags"_key, _oneToManyManagedObjectRelationshipFor(snapshots, QStringLiteral("KMTag"), true,
                                                                    includingUID, store));
}

// The item's rule takes the snapshot's values in place, so the rule row and (unless pattern or end
// changed) the occurrence cache survive a save. A new rule only when the item has none; a missing
// rule snapshot leaves the rule as it is.
void BXCalendarItem::applyRecurrence(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) const
{
    // The caller has already established the type with a dynamic_cast, so the static one is
    // enough.
    auto *item = static_cast<KMCalCalendarItem *>(object);
    KMCalRecurrenceRule *existing = item->recurrenceRule();
    // The flag alone decides on removal: a rule held by the snapshot is not written while
    // m_hasRecurrence is false.
    if (!m_hasRecurrence) {
        if (existing)
            item->setRecurrenceRuleFixRule(nullptr, false);
        return;
    }
    const std::shared_ptr<BXRecurrenceRule> snapshot = recurrenceRule();
    if (!snapshot)
        return;
    if (existing) {
        // Compared as the store would keep it: made explicit for the item's start.
        KMCalInMemoryRecurrenceRule fixed;
        // Works on a temporary copy, so the snapshot's own rule keeps the form it had. When the
        // copy equals the stored rule, the method returns without touching the rule row.
        fixed.copyDataFromRecurrenceRule(*snapshot);
        KMCalRecurrenceRuleOperations::makeRuleExplicitForTime(fixed, item->startTime());
        if (existing->isEqualToRecurrenceRule(fixed))
            return;
        snapshot->applyValuesToManagedObject(existing, includingUID, store);
        item->setRecurrenceRuleFixRule(existing, true);
        return;
    }
    // If no row can be inserted, the item stays without a rule. Otherwise the row gets its values
    // before it is attached, so the item never receives a blank rule.
    ManagedObject *rule = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalRecurrenceRule"));
    if (!rule)
        return;
    snapshot->applyValuesToManagedObject(rule, includingUID, store);
    item->setRecurrenceRuleFixRule(rule, true);
}

// With the flag off the stored alarms are removed, whatever list the snapshot holds. With it on,
// the snapshot's list replaces them, and an empty list therefore removes them as well.
void BXCalendarItem::applyAlarms(ManagedObject *item, bool includingUID, KMCalCalendarStore *store) const
{
    if (!m_hasAlarm) {
        item->setToMany(u"alarms"_key, {});
        return;
    }
    const AlarmSet own = alarms();
    QList<BXIntermediaryObjectPtr> snapshots(own.begin(), own.end());
    item->setToMany(u"alarms"_key, _oneToManyManagedObjectRelationshipFor(snapshots, QStringLiteral("KMCalAlarm"), true,
                                                                      includingUID, store));
}

// ---- coding ----

void BXCalendarItem::encodeWithCoder(km::KeyedArchiver &coder) const
{
    // The dictionary is the whole archive in this form. Neither the base class nor the typed
    // fields are written, so after decoding the identifier is the one in the dictionary's
    // "almanderID" entry.
    if (m_eventDictionary) {
        coder.encodeObject(bxdict::archivableItemDictionary(*m_eventDictionary), kEventDictionaryKey);
        return;
    }
    BXIntermediaryObject::encodeWithCoder(coder);
    bxcoding::encodeOptionalDate(coder, m_createdDate, QStringLiteral("createdDate"));
    bxcoding::encodeOptionalDate(coder, m_originalCreationDate, QStringLiteral("originalCreationDate"));
    if (m_calendar)
        coder.encodeObject(std::static_pointer_cast<km::Codable>(m_calendar), QStringLiteral("calendar"));
    // A null title is archived as an empty string; the other strings are passed on as they are.
    coder.encodeString(m_title.isNull() ? QStringLiteral("") : m_title, QStringLiteral("title"));
    bxcoding::encodeColor(coder, m_itemColor, QStringLiteral("itemColor"));
    bxcoding::encodeColor(coder, m_color, QStringLiteral("color"));
    if (!m_extraDictionary.isEmpty())
        coder.encodeObject(bxdict::archivableItemDictionary(m_extraDictionary), QStringLiteral("extraDictionary"));
    coder.encodeString(m_icon, QStringLiteral("icon"));
    coder.encodeString(m_iconString, QStringLiteral("iconString"));
    bxcoding::encodeOptionalDate(coder, m_startDate, QStringLiteral("startDate"));
    bxcoding::encodeOptionalDate(coder, m_endDate, QStringLiteral("endDate"));
    coder.encodeString(m_url, QStringLiteral("url"));
    // alarms(), recurrenceRule(), tags() and notes() are called instead of reading the fields, so
    // that relationships not yet loaded end up in the archive.
    bxcoding::encodeObjects(coder, alarms(), QStringLiteral("alarms"));
    if (const auto rule = recurrenceRule())
        coder.encodeObject(std::static_pointer_cast<km::Codable>(rule), QStringLiteral("recurrenceRule"));
    bxcoding::encodeObjects(coder, m_locations, QStringLiteral("locations"));
    bxcoding::encodeObjects(coder, tags(), QStringLiteral("tags"));
    coder.encodeString(notes(), QStringLiteral("notes"));
    // The field can be read directly because tags() above has already triggered the load that
    // fills it. Moving this ahead of that call could drop the account from the archive.
    if (m_syncAccount)
        coder.encodeObject(std::static_pointer_cast<km::Codable>(m_syncAccount), QStringLiteral("syncAccount"));
    coder.encodeBool(m_readOnly, QStringLiteral("readOnly"));
    coder.encodeBool(m_isAllDay, QStringLiteral("isAllDay"));
    coder.encodeBool(m_hasRecurrence, QStringLiteral("hasRecurrence"));
    coder.encodeBool(m_hasNotes, QStringLiteral("hasNotes"));
    coder.encodeBool(m_hasHTMLNotes, QStringLiteral("hasHTMLNotes"));
    coder.encodeBool(m_hasAlarm, QStringLiteral("hasAlarm"));
    // The abbreviation and full description of the locations are not archived. A freshly decoded
    // item with this flag and a first location titled "Room 4" therefore gets "Room 4" from
    // locationAbbreviation().
    coder.encodeBool(m_hasLocation, QStringLiteral("hasLocation"));
    coder.encodeInt64(m_sequence, QStringLiteral("sequence"));
    coder.encodeInt64(m_sensitivity, QStringLiteral("sensitivity"));
    coder.encodeInt64(m_alarmCount, QStringLiteral("alarmCount"));
}

// Reads the same keys that encodeWithCoder writes, so a new field has to be added to both. False
// means that the archive was rejected.
bool BXCalendarItem::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (coder.containsValueForKey(kEventDictionaryKey)) {
        const QVariant archived = coder.decodeObjectOfClasses(bxdict::archivedItemDictionaryClasses(), kEventDictionaryKey);
        // Anything but a map is refused before conversion. This check and the next come ahead of
        // _initFresh, so a rejected dictionary leaves the object unchanged.
        if (archived.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariantMap dictionary = bxdict::itemDictionaryFromArchive(archived);
        if (!bxdict::isValidItemDictionary(dictionary))
            return false;
        // The base class's initWithCoder is not used in this branch, as its values were not
        // archived. The object is set up as a new one and then takes its identifier from the
        // dictionary.
        _initFresh();
        _initWithItemDictionary(dictionary);
        return true;
    }
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_createdDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("createdDate"));
    m_originalCreationDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("originalCreationDate"));
    m_calendar = coder.decodeObjectOfClass<BXCalendar>(BXCalendar::kArchiveClassName, QStringLiteral("calendar"));
    m_title = coder.decodeString(QStringLiteral("title"));
    m_itemColor = bxcoding::decodeColor(coder, QStringLiteral("itemColor"));
    m_color = bxcoding::decodeColor(coder, QStringLiteral("color"));
    m_extraDictionary = bxdict::itemDictionaryFromArchive(
        coder.decodeObjectOfClasses(bxdict::archivedItemDictionaryClasses(), QStringLiteral("extraDictionary")));
    m_icon = coder.decodeString(QStringLiteral("icon"));
    m_iconString = coder.decodeString(QStringLiteral("iconString"));
    m_startDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("startDate"));
    m_endDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("endDate"));
    m_url = coder.decodeString(QStringLiteral("url"));
    m_alarms = bxcoding::decodeObjects<BXAlarm>(coder, BXAlarm::kArchiveClassName, QStringLiteral("alarms"));
    m_recurrenceRule =
        coder.decodeObjectOfClass<BXRecurrenceRule>(BXRecurrenceRule::kArchiveClassName, QStringLiteral("recurrenceRule"));
    m_locations = bxcoding::decodeObjects<BXLocation>(coder, BXLocation::kArchiveClassName, QStringLiteral("locations"));
    m_tags = bxcoding::decodeObjects<BXTag>(coder, BXTag::kArchiveClassName, QStringLiteral("tags"));
    m_notes = coder.decodeString(QStringLiteral("notes"));
    m_syncAccount = coder.decodeObjectOfClass<BXSyncAccount>(BXSyncAccount::kArchiveClassName, QStringLiteral("syncAccount"));
    m_readOnly = coder.decodeBool(QStringLiteral("readOnly"));
    m_isAllDay = coder.decodeBool(QStringLiteral("isAllDay"));
    m_hasRecurrence = coder.decodeBool(QStringLiteral("hasRecurrence"));
    m_hasNotes = coder.decodeBool(QStringLiteral("hasNotes"));
    m_hasHTMLNotes = coder.decodeBool(QStringLiteral("hasHTMLNotes"));
    m_hasAlarm = coder.decodeBool(QStringLiteral("hasAlarm"));
    m_hasLocation = coder.decodeBool(QStringLiteral("hasLocation"));
    m_sequence = coder.decodeInt64(QStringLiteral("sequence"));
    m_sensitivity = coder.decodeInt64(QStringLiteral("sensitivity"));
    m_alarmCount = coder.decodeInt64(QStringLiteral("alarmCount"));
    return true;
}

// ---- copies ----

std::shared_ptr<BXCalendarItem> BXCalendarItem::copyItem()
{
    // A typed item is not duplicated, so changes made through the result show in the receiver.
    // shared_from_this requires that the receiver is owned by a shared_ptr.
    if (!m_eventDictionary)
        return std::static_pointer_cast<BXCalendarItem>(shared_from_this());
    auto copy = std::static_pointer_cast<BXCalendarItem>(emptyInstance());
    copy->_initFresh();
    copy->_initWithItemDictionary(*m_eventDictionary);
    // Replaces the identifier just taken from the dictionary, as the receiver's may have been
    // renewed by makeAlmanderIDUUIDBased without a change to the dictionary.
    copy->setAlmanderID(almanderID());
    copy->m_calendarItemView = m_calendarItemView;
    return copy;
}

std::shared_ptr<BXMutableCalendarItem> BXCalendarItem::mutableCopy() const
{
    auto copy = BXIntermediaryObject::init<BXMutableCalendarItem>();
    // Typed fields are not carried over. For a typed receiver the empty map still counts as a
    // dictionary, and the copy gets a default-constructed identifier; otherwise the identifier is
    // the dictionary's, not one set on the receiver afterwards.
    copy->_initWithItemDictionary(m_eventDictionary.value_or(QVariantMap()));
    copy->m_calendarItemView = m_calendarItemView;
    return copy;
}

const BXPropertyTable &BXCalendarItem::properties() const
{
    using T = BXCalendarItem;
    // Built on the first call and shared by all instances from then on, with the base class's
    // entries in front. Entries given without a setter can only be read.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<QString, T>("icon", &T::icon, &T::setIcon),
        bxProperty<QString, T>("url", &T::url, &T::setUrl),
        bxProperty<bool, T>("isAllDay", &T::isAllDay, &T::setIsAllDay),
        bxProperty<qint64, T>("sensitivity", &T::sensitivity, &T::setSensitivity),
        bxProperty<T>("hasRecurrence", &T::hasRecurrence),
        bxProperty<T>("hasAlarm", &T::hasAlarm),
        bxProperty<T>("hasNotes", &T::hasNotes),
        bxProperty<T>("hasLocation", &T::hasLocation),
        bxProperty<T>("startTime", &T::startTime),
        bxProperty<T>("endTime", &T::endTime),
    };
    return table;
}

// ---- BXMutableCalendarItem ----

using namespace bxdict;

void BXMutableCalendarItem::setCalendarItemTitle(const QString &title)
{
    mutableDictionary().insert(kTitle, title.isNull() ? QStringLiteral("") : title);
}

void BXMutableCalendarItem::setCalendarItemColor(const std::optional<km::Color> &color)
{
    mutableDictionary().insert(kItemColor, QVariant::fromValue(color.value_or(km::Color::deviceRGB(0.0, 0.478, 1.0))));
}

void BXMutableCalendarItem::setCalendarItemLocation(const QString &location)
{
    QVariantMap &d = mutableDictionary();
    // Stores a yes or no, not a number. Only a null location counts as none: an empty but non-null
    // string stores true together with an empty text.
    d.insert(kLocationCountInternal, !location.isNull());
    d.insert(kLocation, location.isNull() ? QStringLiteral("") : location);
}

void BXMutableCalendarItem::setCalendarItemStartTime(std::optional<Date> date)
{
    mutableDictionary().insert(kStartDateInternal, QVariant::fromValue(date.value_or(Date::now())));
    updateAllDayOrMultiDay();
}

void BXMutableCalendarItem::setCalendarItemEndTime(std::optional<Date> date)
{
    mutableDictionary().insert(kEndDateInternal, QVariant::fromValue(date.value_or(Date::now())));
    updateAllDayOrMultiDay();
}

// Has to run after the new values are in the dictionary, since it reads them back. A timed item
// from 09:00 to 10:00 gives false, and one from 22:00 to 01:00 the next day gives true. If either
// date is missing the result is true as well.
void BXMutableCalendarItem::updateAllDayOrMultiDay()
{
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    mutableDictionary().insert(kIsAllDayOrMultiDay, calendarItemIsAllDay() || !(s && e && km::isSameDayAs(*s, e)));
}

// With YES, an item from 14:00 on the 3rd to 09:00 on the 4th becomes one from the start of the
// 3rd to the end of the 4th, and a missing date is taken as today. With NO only the entries
// change: the times stay at the day bounds and the earlier hours do not return.
void BXMutableCalendarItem::setCalendarItemIsAllDay(bool allDay)
{
    mutableDictionary().insert(kIsAllDay, allDay);
    updateAllDayOrMultiDay();
    if (!allDay)
        return;
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    setCalendarItemStartTime(km::beginningOfDay(s.value_or(Date::now())));
    setCalendarItemEndTime(km::endOfDay(e.value_or(Date::now())));
}

void BXMutableCalendarItem::setAllDayForDate(Date date)
{
    // Taken before the start is overwritten, as it depends on the old dates. On 24-hour days, a
    // length of 7200 seconds ends at 02:00 and is extended to the end of the same day, while
    // 172799 seconds reach 23:59:59 of the second day and give two days.
    const qint64 length = calendarItemDuration();
    const Date start = km::beginningOfDay(date);
    setCalendarItemStartTime(start);
    setCalendarItemEndTime(km::endOfDay(start.addingTimeInterval(double(length))));
    // Comes last and sets the flag; the bounds it applies again are the ones already stored.
    setCalendarItemIsAllDay(true);
}

// Keeps fractions of a second, which the whole-number calendarItemDuration() cannot hold. It is 0
// if either date is missing.
double BXMutableCalendarItem::interval() const
{
    const auto s = calendarItemStartTime(), e = calendarItemEndTime();
    return s && e ? e->seconds() - s->seconds() : 0;
}

void BXMutableCalendarItem::setCalendarItemStartTimeKeepDuration(std::optional<Date> date, bool keepDuration)
{
    // Measured before the setter replaces the start. An item from 09:00 to 10:00 moved to 14:00
    // has a length of 3600 and so ends at 15:00; without keepDuration the end stays at 10:00.
    const double length = interval();
    setCalendarItemStartTime(date);
    // Reads the start back instead of using the argument, which may be empty: the setter has then
    // stored the current time, so there is a value to dereference.
    if (keepDuration)
        setCalendarItemEndTime(calendarItemStartTime()->addingTimeInterval(length));
}

// The mirror case, in which the end leads and the start follows. Moving the end of a 09:00 to
// 10:00 item to 15:00 puts the start at 14:00. If one date was missing, the length is 0 and both
// ends coincide.
void BXMutableCalendarItem::setCalendarItemEndTimeKeepDuration(std::optional<Date> date, bool keepDuration)
{
    const double length = interval();
    setCalendarItemEndTime(date);
    if (keepDuration)
        setCalendarItemStartTime(calendarItemEndTime()->addingTimeInterval(-length));
}
