/*
 * Keeps a row of the program's store in step with one event of the system calendar, in both
 * directions. Reading copies the event's plain fields into the row at once, but attendees,
 * organizer, rule, alarms and notes wait until cacheRelatedData is called. Saving writes to a copy
 * of the event, merging field by field between the row, its last saved values and the event as it
 * now stands. The held event and the time it was taken are shared by both directions and dropped
 * once the system store reports a later change. Related data must be cached before it is edited,
 * or a save does not see the edit.
 */
#include "eventkit/KMCalEventEK.h"

#include "eventkit/EKCalendarItemBoolWrapperMethods.h"
#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKMirrorHost.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMLocation.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <algorithm>
#include <cmath>
#include <tuple>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::syscal::EKAlarm;
using km::syscal::EKEvent;
using km::syscal::EKEventPtr;
using km::syscal::EKParticipant;

namespace {

const QString kEntity = QStringLiteral("KMCalEventEK");
const QString kHideETA = QStringLiteral("hideETA");
// In the event's extra values the icon goes by this key, while the row keeps the same text under
// "icon". The row's own "iconString" is a derived value that _myWillSave rebuilds.
const QString kIconString = QStringLiteral("iconString");
const QString kItemColor = QStringLiteral("itemColor");

// Can be null: the callers below test it and then do without the system store instead of failing.
EKMirrorHost *controller()
{
    return EKMirrorHost::registered();
}

// Accepts a stored Date or anything that converts to a number, read as seconds. Invalid, null and
// non-numeric values give no date, so callers can tell a missing date from the date at second
// zero.
std::optional<Date> dateOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.canConvert<Date>() && v.userType() == qMetaTypeId<Date>())
        return v.value<Date>();
    bool ok = false;
    const double t = v.toDouble(&ok);
    return ok ? std::optional<Date>(Date(t)) : std::nullopt;
}

// Two missing dates count as equal and one missing date as different. Seconds are compared
// exactly, with no tolerance.
bool sameDate(std::optional<Date> a, std::optional<Date> b)
{
    return a.has_value() == b.has_value() && (!a || a->seconds() == b->seconds());
}

QString describe(const KMCalEventEK *row)
{
    return QStringLiteral("<KMCalEventEK \"%1\" %2 %3>")
        .arg(row->title(), row->externalIdentifier(),
             row->startDate() ? row->startDate()->toIsoString() : QStringLiteral("(no start)"));
}

} // namespace

// The lookups further down cast fetched and inserted objects of this entity to KMCalEventEK, and
// they get null from the cast for an object of another class.
void KMCalEventEK::registerEntityClass()
{
    km::ostore::EntityClassRegistry::add<KMCalEventEK>(kEntity);
}

// Found through the row's own context, so a row in a temporary store gets its locations,
// attendees, alarms and rule made for that store and not for the default one.
KMCalCalendarStore *KMCalEventEK::owningStore() const
{
    return KMCalCalendarStore::storeReferenceForContext(context());
}

// Carries the end as the system event has it, exclusive for all-day events. EndDateFromEKEvent
// turns it into the form the row keeps.
KMCalEventBusinessLogic::EKEventValues KMCalEventEK::valuesOf(const EKEvent &event) const
{
    return {event.eventIdentifier(), event.isAllDay(), event.endDate()};
}

// ---- from the system event ------------------------------------------------------------------

void KMCalEventEK::copyDataFromEkEvent(const EKEventPtr &event)
{
    // The identifier is set even when nothing else is copied, and a null event clears it. The
    // fields are copied only for an event object other than the held one; changes inside the held
    // one are picked up by updateDataIfNecessaryFromEkEvent.
    setExternalIdentifier(event ? km::eventkit::safeExternalCalendarIdentifier(*event) : QString());
    if (event && event != m_ekEvent) {
        m_ekEvent = event;
        m_timeEKObjectCached = Date::now();
        _updateCoreDataPropertiesFromEK();
    }
}

// Returns true only if the row was rewritten. A null argument means the held event is checked
// again.
bool KMCalEventEK::updateDataIfNecessaryFromEkEvent(const EKEventPtr &event)
{
    if (event) {
        m_ekEvent = event;
        m_timeEKObjectCached = Date::now();
    }
    if (!m_ekEvent || !_coreDataPropertiesNeedUpdating())
        return false;
    // The first check runs on the event as held and ends the common case without a refresh. After
    // the refresh the event may agree with the row after all, so the check is repeated before
    // anything is overwritten.
    m_ekEvent->refresh();
    if (!_coreDataPropertiesNeedUpdating())
        return false;
    _updateCoreDataPropertiesFromEK();
    return true;
}

// Overwrites the row's fields with the event's, unsaved edits included, so callers decide first
// whether the row should give way.
void KMCalEventEK::_updateCoreDataPropertiesFromEK()
{
    if (!m_ekEvent)
        return;
    const EKEvent &ek = *m_ekEvent;
    KMCalCalendarStore *store = owningStore();

    const QVariant zone = ek.timeZone().isValid()
                              ? QVariant::fromValue(km::TimeZone::fromQTimeZone(ek.timeZone()))
                              : QVariant();
    // The event has one zone, which serves for both ends. Without a valid zone both are cleared,
    // and a later save falls back to the default zone.
    setValue(u"startDateTimeZone", zone);
    setValue(u"endDateTimeZone", zone);
    setTitle(adjustedTitleForEKEvent(ek));

    // The old location objects are deleted and not merely unlinked, so repeated readings do not
    // leave locations without an owner behind.
    for (const ObjectRef<> &location : toMany(u"locations"))
        if (context())
            context()->deleteObject(location.get());
    ObjectList locations;
    if (ObjectRef<KMLocation> location = KMLocation::locationForEKLocation(ek.location(), store))
        locations.append(ObjectRef<>(location.get()));
    setToMany(u"locations", locations);

    // The date setters read isAllDay: it goes first.
    setIsAllDay(ek.isAllDay());
    // Despite its key this holds the event's last-modified date. It is the stamp that
    // _coreDataPropertiesNeedUpdating compares to notice a change made elsewhere, and
    // takeSavedEvent renews it after a save.
    setValue(u"createdDate", ek.lastModifiedDate() ? QVariant::fromValue(*ek.lastModifiedDate()) : QVariant());
    setStartDate(ek.startDate());
    setEndDate(KMCalEventBusinessLogic::EndDateFromEKEvent(valuesOf(ek)));
    setValue(u"readOnly", false);
    // A mirrored row is its own root, also within a series. realRootItem searches for the earliest
    // row when the series matters.
    setToOne(u"rootItem", this);
    setEventStatus(KMCalEventBusinessLogic::KMCalEventStatusForEKStatus(ek.status()));

    if (!ek.URL().isEmpty())
        setValue(u"url", ek.URL().toString());
    else if (!value(u"url").toString().isEmpty())
        setValue(u"url", QVariant());

    // Remembers that the icon was set or cleared, because the displayed icon can only be rebuilt
    // at the end, once the calendar is linked.
    bool iconTouched = false;
    KMCalEventBusinessLogic *logic = businessLogic();
    const auto values = valuesOf(ek);
    // The ETA flag and the colour are taken over only when the event's extra values have them, so
    // otherwise the row keeps its own. The icon differs: if the extra values have none, the row's
    // icon is cleared.
    const QVariant hideETA = logic->extraDictionaryValueForKeyFromEkEvent(kHideETA, values);
    if (hideETA.isValid())
        setValue(u"hideETA", hideETA);
    const QString icon = logic->extraDictionaryValueForKeyFromEkEvent(kIconString, values).toString();
    if (!icon.isEmpty()) {
        setValue(u"icon", icon);
        iconTouched = true;
    } else if (!value(u"icon").toString().isEmpty()) {
        setValue(u"icon", QVariant());
        iconTouched = true;
    }
    const QVariant color = logic->extraDictionaryValueForKeyFromEkEvent(kItemColor, values);
    if (color.isValid())
        setValue(u"itemColor", color);

    // Related objects loaded earlier belong to the previous reading. They are dropped here and
    // loaded again by the next cacheRelatedData.
    flushRelatedDataCache();

    // These are flags for now and not true counts. An event with three alarms gets 1 here, and
    // cacheRelatedData later replaces it with the size of the alarm list it builds. Code that runs
    // before then may test for more than zero but not rely on the number.
    setValue(u"attendeeCountInternal", ek.hasAttendees() ? 1 : 0);
    setValue(u"alarmCountInternal", ek.hasAlarms() ? 1 : 0);
    setValue(u"notesInfoCountInternal", ek.hasNotes() ? 1 : 0);
    // A detached occurrence counts as recurring even if it has no rule of its own, so ekEvent
    // still looks it up by its dates. A meetingSequence of 1 marks it as detached.
    if (ek.hasRecurrenceRules() || ek.isDetached()) {
        setValue(u"hasRecurrenceInternal", true);
        setValue(u"meetingSequence", ek.isDetached() ? 1 : 0);
    } else {
        setValue(u"hasRecurrenceInternal", false);
    }
    // A calendar without availability support gives 0 in the row, which is why the comparison in
    // _coreDataPropertiesNeedUpdating leaves that case out.
    setBusyStatus(ek.availability() == km::syscal::EKEventAvailabilityNotSupported ? 0 : ek.availability());

    // Stays null without a mirror host, without a calendar on the event, or when the host returns
    // none, for instance for a filtered calendar. The row's link is then cleared and not left on
    // the old calendar.
    KMCalCalendarEK *calendar = nullptr;
    if (EKMirrorHost *c = controller(); c && ek.calendar())
        calendar = c->kmCalCalendarWithEKCalendarUsingStore(ek.calendar(), store);
    if (!calendar) {
        KM_LOG_VERBOSE(QStringLiteral("_updateCoreDataPropertiesFromEK: nil calendar!"));
        if (ek.calendar() && controller() &&
            controller()->ekCalendarIgnoreStringIdentifiersArray().contains(ek.calendar()->calendarIdentifier()))
            KM_LOG_VERBOSE(QStringLiteral("_updateCoreDataPropertiesFromEK: The EK Calendar is nil because it's "
                                          "currently being filtered out"));
    }
    setToOne(u"calendar", calendar);

    // Has to follow the linking of the calendar, since a calendar with an icon of its own also
    // calls for a rebuild.
    if (iconTouched || (calendar && !calendar->value(u"icon").toString().isEmpty()))
        updateIconString();
}

// Stops at the first difference and logs which group it was in. It changes nothing, so it can be
// called before and after a refresh. Without a held event there is nothing to compare and the
// answer is no.
bool KMCalEventEK::_coreDataPropertiesNeedUpdating() const
{
    if (!m_ekEvent)
        return false;
    const EKEvent &ek = *m_ekEvent;
    const auto dirty = [&](const char *why) {
        KM_LOG_VERBOSE(QStringLiteral("Dirty (%1)\n----------------\n%2\n%3\n----------------")
                           .arg(QLatin1String(why), describe(this), ek.eventIdentifier()));
        return true;
    };
    // Stamps less than 0.05 seconds apart count as equal: 100.00 against 100.04 passes, 100.00
    // against 100.06 is a change. If either stamp is missing this test is skipped and the fields
    // below decide.
    const std::optional<Date> created = dateOf(value(u"createdDate"));
    if (ek.lastModifiedDate() && created && std::abs(ek.lastModifiedDate()->timeIntervalSince(*created)) >= 0.05)
        return dirty("core property");

    // An all-day end is compared by day, because the row keeps it in another form than the event.
    // A timed end must match exactly. An all-day row without an end falls to the exact comparison
    // and so counts as changed.
    const std::optional<Date> start = startDate(), end = endDate();
    const bool endsMatch = ek.isAllDay() && end
                               ? isSameDay(end->seconds(), KMCalEventBusinessLogic::EndDateFromEKEvent(valuesOf(ek)).seconds())
                               : sameDate(end, ek.endDate());
    if (!sameDate(start, ek.startDate()) || isAllDay() != ek.isAllDay() || !endsMatch ||
        title() != adjustedTitleForEKEvent(ek) ||
        (ek.availability() != km::syscal::EKEventAvailabilityNotSupported && busyStatus() != ek.availability()))
        return dirty("core property");

    const QString url = value(u"url").toString();
    if ((!ek.URL().isEmpty() || !url.isEmpty()) && ek.URL().toString() != url)
        return dirty("URL");
    if ((!ek.location().isEmpty() || countOf(u"locations") > 0) && ek.location() != locationWithProperties())
        return dirty("location");

    // While the related data is not loaded, only the presence of alarms, notes, rule and attendees
    // can be compared. Their contents are compared only when the row has them, so a change inside
    // an alarm of an unloaded row shows here only through the modification stamp.
    const bool cached = relatedPropertiesAreCached();
    const bool rowHasAlarms = value(u"alarmCountInternal").toLongLong() > 0;
    if (rowHasAlarms != ek.hasAlarms() || (cached && rowHasAlarms && !kmAlarmsAreSameAsEkAlarms(ek.alarms())))
        return dirty("alarm");
    if (hasNotes() != ek.hasNotes() || (cached && ek.hasNotes() && notes() != ek.notes()))
        return dirty("note");

    const bool rowRecurs = value(u"hasRecurrenceInternal").toBool();
    // Rules are not compared for a detached occurrence: its row is flagged as recurring while the
    // event may have no rules, and the comparison would find a change after every update.
    if (!ek.isDetached()) {
        if (rowRecurs != ek.hasRecurrenceRules())
            return dirty("recurrence");
        auto *rule = dynamic_cast<KMCalRecurrenceRule *>(toOne(u"recurrenceRule"));
        if (cached && rowRecurs && ek.hasRecurrenceRules() &&
            (!rule || !rule->isEqualToEkRecurrenceRule(&ek.recurrenceRules().first())))
            return dirty("recurrence");
    }
    if (isDetached() != ek.isDetached())
        return dirty("recurrence");

    if (hasAttendee() != ek.hasAttendees() || (cached && ek.hasAttendees() && !kmAttendeesAreSameAsEkAttendees(ek.attendees())))
        return dirty("attendee");

    auto *calendar = dynamic_cast<KMCalCalendarEK *>(toOne(u"calendar"));
    const auto rowCalendar = calendar ? calendar->ekCalendar() : nullptr;
    const QString rowCalendarID = rowCalendar ? rowCalendar->calendarIdentifier() : QString();
    const QString ekCalendarID = ek.calendar() ? ek.calendar()->calendarIdentifier() : QString();
    if (rowCalendarID != ekCalendarID)
        return dirty("calendar");

    // A differing status is logged but does not make the row be read again. A mapped status of 0
    // is passed over without a log entry.
    const qint64 mapped = KMCalEventBusinessLogic::KMCalEventStatusForEKStatus(ek.status());
    if (mapped != 0 && mapped != eventStatus())
        KM_LOG_VERBOSE(QStringLiteral("EK Event Status Mismatch!! %1").arg(describe(this)));
    return false;
}

// ---- related data -----------------------------------------------------------------------------

void KMCalEventEK::deleteRelated(const QString &key)
{
    if (!context())
        return;
    // The model decides between the two forms: a to-many list has its objects deleted and is then
    // emptied, while a single object is unlinked before it is deleted.
    const auto *relationship = entity()->relationship(key);
    if (relationship && relationship->toMany) {
        for (const ObjectRef<> &o : toMany(key))
            context()->deleteObject(o.get());
        setToMany(key, {});
    } else if (ManagedObject *o = toOne(key)) {
        setToOne(key, nullptr);
        context()->deleteObject(o);
    }
}

// True for a mirrored event that lives outside the default store's context. As long as no default
// store exists, any mirrored event counts as temporary; objects of other classes do not.
bool KMCalEventEK::isTemporaryObject(const ManagedObject *object)
{
    if (!dynamic_cast<const KMCalEventEK *>(object))
        return false;
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::existingDefaultStore();
    return !defaultStore || object->context() != defaultStore->managedObjectContext();
}

// Loads what _updateCoreDataPropertiesFromEK left out and returns true only if something was
// copied from the event. Call it before showing or editing alarms, rule, notes or attendees.
bool KMCalEventEK::cacheRelatedData()
{
    if (relatedPropertiesAreCached() || isDeleted())
        return false;
    // A row of the default store that has no permanent identity yet is left unmarked, so a later
    // call can still load its data.
    if (objectID().isTemporary() && !isTemporaryObject(this))
        return false;
    // The flags from the last reading tell whether there is anything to load. If not, the system
    // event is not looked up at all, which for a series would mean a search by date.
    const bool recurs = value(u"hasRecurrenceInternal").toBool();
    const bool anything = recurs || value(u"alarmCountInternal").toLongLong() > 0 || hasAttendee() || hasNotes();
    EKEventPtr ek = anything ? ekEvent() : nullptr;
    bool copied = false;
    if (ek) {
        KMCalCalendarStore *store = owningStore();
        // The descriptions are text snapshots of each property, taken right after it is filled
        // from the event. They are the baseline against which propertyChangedSinceBeingCached
        // finds edits, so each must be recorded after its property is set and not before.
        m_cachedDescriptions.clear();
        deleteRelated(QStringLiteral("organizer"));
        // The organizer is made first because the attendee list is built with reference to it.
        KMCalAttendee *organizer = KMCalAttendee::kmOrganizerForEKOrganizer(ek->organizer(), store);
        setToOne(u"organizer", organizer);
        if (organizer)
            m_cachedDescriptions.insert(QStringLiteral("organizer"), _cacheDescriptionForProperty(QStringLiteral("organizer")));
        if (ek->hasAttendees()) {
            deleteRelated(QStringLiteral("attendees"));
            const ObjectList attendees = KMCalAttendee::attendeesForEKAttendees(ek->attendees(), organizer, store);
            setToMany(u"attendees", attendees);
            setValue(u"attendeeCountInternal", attendees.size());
            m_cachedDescriptions.insert(QStringLiteral("attendees"), _cacheDescriptionForProperty(QStringLiteral("attendees")));
        }
        deleteRelated(QStringLiteral("recurrenceRule"));
        if (recurs) {
            if (ek->recurrenceRules().size() > 1)
                KM_LOG_WARN(QStringLiteral("KMCalEventEK: Caching an EK Event that has multiple recurrences rules.  "
                                           "We currently only support 1 rule."));
            // Only the first rule is mirrored; further ones are reported in the log and otherwise
            // left out.
            if (ek->hasRecurrenceRules()) {
                const ObjectRef<KMCalRecurrenceRule> rule =
                    KMCalRecurrenceRule::recurrenceRuleFromEKRecurrenceRuleIsAllDayEventUsingStore(
                        &ek->recurrenceRules().first(), ek->isAllDay(), store, std::nullopt);
                setRecurrenceRuleFixRule(rule.get(), false);
            } else {
                setRecurrenceRuleFixRule(nullptr, false);
                // A detached occurrence must stay marked as recurring after its rule is set to
                // none, since ekEvent uses the mark to choose the search by dates.
                if (ek->isDetached())
                    setValue(u"hasRecurrenceInternal", true);
            }
            m_cachedDescriptions.insert(QStringLiteral("recurrenceRule"),
                                        _cacheDescriptionForProperty(QStringLiteral("recurrenceRule")));
        }
        deleteRelated(QStringLiteral("alarms"));
        // The true number of alarms replaces the flag of 0 or 1 set by the plain reading.
        if (ek->hasAlarms()) {
            QList<KMCalAlarm::EKAlarmValues> values;
            for (const EKAlarm &alarm : ek->alarms())
                values.append({alarm.relativeOffset(), alarm.absoluteDate()});
            const ObjectList alarms = KMCalAlarm::alarmsFromEKAlarms(values, store);
            setToMany(u"alarms", alarms);
            setValue(u"alarmCountInternal", alarms.size());
            m_cachedDescriptions.insert(QStringLiteral("alarms"), _cacheDescriptionForProperty(QStringLiteral("alarms")));
        }
        if (ek->hasNotes()) {
            setNotes(ek->notes());
            m_cachedDescriptions.insert(QStringLiteral("notesInfo"), _cacheDescriptionForProperty(QStringLiteral("notesInfo")));
        }
        copied = true;
    }
    // Marked cached also when nothing could be copied, so the lookup is not repeated.
    setRelatedPropertiesAreCached(true);
    return copied;
}

// Undoes cacheRelatedData by deleting the loaded objects with their snapshots. It does nothing for
// a row that is not loaded or is being deleted.
void KMCalEventEK::flushRelatedDataCache()
{
    if (!relatedPropertiesAreCached() || isDeleted())
        return;
    // With the mark taken off first, the deletions that follow do not count as edits:
    // propertyChangedSinceBeingCached answers false while it is off.
    setRelatedPropertiesAreCached(false);
    for (const QString &key : {QStringLiteral("attendees"), QStringLiteral("organizer"), QStringLiteral("recurrenceRule"),
                               QStringLiteral("alarms"), QStringLiteral("notesInfo")})
        deleteRelated(key);
    m_cachedDescriptions.clear();
}

// Gives a text that is equal for equal contents, so edits can be found by comparing strings. Lists
// are sorted first, because the same attendees or alarms in another order are not a change. A
// missing organizer or rule and an unknown property give an empty text.
QString KMCalEventEK::_cacheDescriptionForProperty(const QString &property) const
{
    if (property == u"organizer") {
        const ManagedObject *o = toOne(u"organizer");
        return o ? QStringLiteral("%1 | %2").arg(o->value(u"commonName").toString(), o->value(u"email").toString())
                 : QString();
    }
    if (property == u"recurrenceRule") {
        const auto *rule = dynamic_cast<const KMCalRecurrenceRule *>(toOne(u"recurrenceRule"));
        return rule ? rule->humanReadableDescription() : QString();
    }
    if (property == u"attendees") {
        ObjectList attendees = toMany(u"attendees");
        std::sort(attendees.begin(), attendees.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
            const QString an = a->value(u"commonName").toString(), bn = b->value(u"commonName").toString();
            return an != bn ? an < bn : a->value(u"email").toString() < b->value(u"email").toString();
        });
        QString text = QStringLiteral("|%1|").arg(attendees.size());
        for (const ObjectRef<> &a : attendees)
            text += QStringLiteral("%1 | %2, ").arg(a->value(u"commonName").toString(), a->value(u"email").toString());
        return text;
    }
    if (property == u"alarms") {
        ObjectList alarms = toMany(u"alarms");
        // Orders alarms by relative trigger and then by absolute date. A missing trigger counts as
        // 0 and a missing date as the distant future, so a lone relative alarm of 900 begins as
        // "|1|{900,".
        const auto key = [](const ObjectRef<> &o) {
            const auto *alarm = dynamic_cast<const KMCalAlarm *>(o.get());
            return std::pair(alarm && alarm->relativeTrigger() ? *alarm->relativeTrigger() : 0.0,
                             alarm && alarm->absoluteTriggerDate() ? alarm->absoluteTriggerDate()->seconds()
                                                                   : Date::kDistantFuture);
        };
        std::sort(alarms.begin(), alarms.end(), [&](const ObjectRef<> &a, const ObjectRef<> &b) { return key(a) < key(b); });
        QString text = QStringLiteral("|%1|").arg(alarms.size());
        for (const ObjectRef<> &a : alarms) {
            const auto [relative, absolute] = key(a);
            text += QStringLiteral("{%1,%2}").arg(relative).arg(absolute, 0, 'f', 3);
        }
        return text;
    }
    if (property == u"notesInfo")
        return notes();
    return QString();
}

// Tells a save whether to write a property. Without loaded data the answer is no, so an edit made
// to an unloaded row is not reported.
bool KMCalEventEK::propertyChangedSinceBeingCached(const QString &property) const
{
    if (!relatedPropertiesAreCached())
        return false;
    const QStringList changed = changedKeys();
    // If the data was loaded since the row was last saved, loading itself has put the properties
    // among the changed keys, which then prove nothing. The snapshot is compared instead: with no
    // text recorded for alarms, adding the first one gives a text beginning "|1|", which counts as
    // a change. Once the mark is saved, the changed keys are enough.
    if (changed.contains(QStringLiteral("relatedPropertiesAreCached"))) {
        const QString recorded = m_cachedDescriptions.value(property);
        const QString current = _cacheDescriptionForProperty(property);
        return (!recorded.isEmpty() || !current.isEmpty()) && recorded != current;
    }
    return changed.contains(property);
}

// Expects the event's participants to include the organizer, whom the row keeps apart. One
// matching person is therefore taken out of a copy first: three participants with the organizer
// among them leave two, to be compared with two attendees.
bool KMCalEventEK::kmAttendeesAreSameAsEkAttendees(const QList<EKParticipant> &participants) const
{
    QList<EKParticipant> remaining = participants;
    if (const ManagedObject *organizer = toOne(u"organizer")) {
        const QString name = organizer->value(u"commonName").toString();
        const QString email = organizer->value(u"email").toString();
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            const EKParticipant &p = remaining.at(i);
            // A matching name or a matching address is enough for the organizer, whereas the
            // attendees below are matched by address alone.
            if (p.participantType == km::syscal::EKParticipantTypePerson &&
                (p.name == name || KMCalAttendee::participantEmailAddress(p) == email)) {
                remaining.removeAt(i);
                break;
            }
        }
    }
    const ObjectList attendees = toMany(u"attendees");
    if (attendees.size() != remaining.size())
        return false;
    return std::all_of(attendees.begin(), attendees.end(), [&](const ObjectRef<> &a) {
        const QString email = a->value(u"email").toString();
        return std::any_of(remaining.begin(), remaining.end(), [&](const EKParticipant &p) {
            return p.participantType == km::syscal::EKParticipantTypePerson &&
                   KMCalAttendee::participantEmailAddress(p) == email;
        });
    });
}

bool KMCalEventEK::kmAlarmsAreSameAsEkAlarms(const QList<EKAlarm> &alarms) const
{
    const ObjectList rows = toMany(u"alarms");
    if (rows.size() != alarms.size())
        return false;
    // Matched alarms are taken off this copy, so two equal alarms in the row need two equal ones
    // in the event. The order of the two lists does not matter.
    QList<EKAlarm> left = alarms;
    for (const ObjectRef<> &o : rows) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(o.get());
        if (!alarm)
            return false;
        const double relative = alarm->relativeTrigger().value_or(0);
        const auto match = std::find_if(left.begin(), left.end(), [&](const EKAlarm &ek) {
            // The signs are opposite: the row counts time before the start as positive, the event
            // as negative. A row trigger of 900 therefore matches an event offset of -900.
            return ek.relativeOffset() == -relative && sameDate(ek.absoluteDate(), alarm->absoluteTriggerDate());
        });
        if (match == left.end())
            return false;
        left.erase(match);
    }
    return true;
}

// ---- the system event -------------------------------------------------------------------------

bool KMCalEventEK::ekObjectIsStale() const
{
    // The held event is stale once the system store has changed after the event was taken. Without
    // a mirror host no change can be known and the event is kept.
    EKMirrorHost *c = controller();
    if (!c)
        return false;
    return c->timeOfLastEKEventStoreChange().seconds() > m_timeEKObjectCached.value_or(Date()).seconds();
}

// Having no held event counts as success, since ekEvent will look up a current one anyway.
bool KMCalEventEK::refreshEKEvent()
{
    return m_ekEvent ? m_ekEvent->refresh() : true;
}

// The occurrences of a series share their identifier, so the identifier alone does not tell which
// one the row stands for. The search goes by the row's dates within its calendar, and the
// identifier then picks the event from the results.
EKEventPtr KMCalEventEK::findRecurringEKEvent()
{
    auto *calendar = dynamic_cast<KMCalCalendarEK *>(toOne(u"calendar"));
    const auto ekCalendar = calendar ? calendar->ekCalendar() : nullptr;
    if (!ekCalendar) {
        KM_LOG_ERROR(QStringLiteral("Tried to get ekEvent %1 but the calendar was nil").arg(describe(this)));
        return nullptr;
    }
    // The dates as last saved: the system event has not moved with unsaved edits.
    std::optional<Date> start = startDate(), end = endDate();
    if (hasChanges()) {
        if (auto saved = dateOf(committedValue(u"startDateInternal")))
            start = saved;
        if (auto saved = dateOf(committedValue(u"endDateInternal")))
            end = saved;
    }
    if (!start || !end)
        return nullptr;
    const Date searchStart = *start;
    Date windowStart = *start, windowEnd = *end;
    // An event without duration would give an empty search window, so it is widened by a second
    // each way: 10:00:00 to 10:00:00 becomes 09:59:59 to 10:00:01. The fallback below still uses
    // the unwidened start.
    if (windowStart.seconds() == windowEnd.seconds()) {
        windowStart = windowStart.addingTimeInterval(-1);
        windowEnd = windowEnd.addingTimeInterval(1);
    }
    km::syscal::EKEventStore *store = controller() ? controller()->eventKitStore() : nullptr;
    if (!store)
        return nullptr;
    const QString identifier = externalIdentifier();
    const auto predicate = store->predicateForEventsWithStartDateEndDateCalendars(
        windowStart, windowEnd, QList<km::syscal::EKCalendarPtr>{ekCalendar});
    for (const EKEventPtr &event : store->eventsMatchingPredicate(predicate))
        if (km::eventkit::safeExternalCalendarIdentifier(*event) == identifier)
            return event;
    KM_LOG_WARN(QStringLiteral("Failed to find proper occurrence of EKEvent on our first pass.  User might have Time "
                               "Zone Override turned on - trying secondary approach.  Instance: %1")
                    .arg(describe(this)));
    // The second attempt asks for the occurrence by identifier, start and duration instead of a
    // window. It can also end with nothing, which callers have to expect.
    EKEventPtr exact = km::eventkit::ExactEKEventOccurrenceWithSafeIdentifierOccurrenceDateEventDurationOnCalendar(
        identifier, searchStart, windowEnd.timeIntervalSince(windowStart), ekCalendar);
    if (!exact)
        KM_LOG_ERROR(QStringLiteral("Secondary approach failed.  I couldn't find this instance: %1").arg(describe(this)));
    return exact;
}

// Returns the held event while it is current, else looks it up again. The result can be null, and
// a failed lookup is not remembered: the next call searches once more.
EKEventPtr KMCalEventEK::ekEvent()
{
    if (m_ekEvent && ekObjectIsStale())
        m_ekEvent.reset();
    if (m_ekEvent)
        return m_ekEvent;
    if (!externalIdentifier().isEmpty() && value(u"hasRecurrenceInternal").toBool())
        m_ekEvent = findRecurringEKEvent();
    else
        m_ekEvent = km::eventkit::EKEventForKMCalEventEK(this);
    m_timeEKObjectCached = Date::now();
    return m_ekEvent;
}

// ---- lookups ----------------------------------------------------------------------------------

KMCalEventEK *KMCalEventEK::kmCalEventEKForCalendarIdentifierOnDateForStore(const QString &identifier, Date date,
                                                                           KMCalCalendarStore *store)
{
    // Finds the mirrored row with this identifier on the given day, counted from midnight to
    // midnight in the program's default zone. At most one row is fetched, so with several
    // occurrences on that day just one of them is returned.
    if (identifier.isNull() || !store)
        return nullptr;
    const km::TimeZone zone = cachedDefaultTimeZone();
    KMFetchRequest request = KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(
        Date(beginningOfDayInTimeZone(zone, date.seconds())), Date(endOfDayInTimeZone(zone, date.seconds())));
    request.entityName = kEntity;
    request.predicate = KMCalCalendarStoreFetchRequests::andWith(
        request.predicate, KMCalCalendarStoreFetchRequests::parse(u"externalIdentifier = %@", {identifier}));
    request.fetchLimit = 1;
    const ObjectList found = store->objectsForFetchRequest(request);
    return found.isEmpty() ? nullptr : dynamic_cast<KMCalEventEK *>(found.first().get());
}

// Returns the earliest row of the series that this store holds: ascending order and a limit of one
// pick it. That need not be where the series begins, for which seriesFirstEvent asks the system
// store. A row outside a series returns itself.
ManagedObject *KMCalEventEK::realRootItem()
{
    KMCalCalendarStore *store = owningStore();
    if (store && value(u"hasRecurrenceInternal").toBool() && !externalIdentifier().isEmpty()) {
        KMFetchRequest request =
            KMCalCalendarStoreFetchRequests::cachedEKEventWithsafeExternalCalendarIdentifier(externalIdentifier());
        request.sortDescriptors = {km::ostore::SortDescriptor{QStringLiteral("startDateInternal"), true}};
        request.fetchLimit = 1;
        const ObjectList found = store->objectsForFetchRequest(request);
        if (!found.isEmpty())
            return found.first().get();
    }
    return this;
}

// Asks by the item identifier, which stands for the series as a whole and not for one occurrence.
// The cast gives null if the item found is not an event.
EKEventPtr KMCalEventEK::seriesFirstEvent()
{
    EKEventPtr ek = ekEvent();
    km::syscal::EKEventStore *ekStore = controller() ? controller()->eventKitStore() : nullptr;
    if (!ek || !ekStore || ek->calendarItemIdentifier().isEmpty())
        return nullptr;
    return std::dynamic_pointer_cast<EKEvent>(ekStore->calendarItemWithIdentifier(ek->calendarItemIdentifier()));
}

// Makes a separate mirror of the series' first event in the caller's temporary store and leaves
// this row as it is. Null if there is no store, no such event or no object could be inserted.
KMCalEventEK *KMCalEventEK::rootEKEventUsingTempStore(KMCalTemporaryCalendarStore *store)
{
    const EKEventPtr root = store ? seriesFirstEvent() : nullptr;
    if (!root)
        return nullptr;
    auto *mirror = dynamic_cast<KMCalEventEK *>(store->insertTemporaryObjectOfType(kEntity));
    if (mirror)
        mirror->copyDataFromEkEvent(root);
    return mirror;
}

std::optional<Date> KMCalEventEK::rootStartDate()
{
    const EKEventPtr root = seriesFirstEvent();
    return root ? std::optional<Date>(root->startDate()) : std::nullopt;
}

// ---- values written back ----------------------------------------------------------------------

QList<EKAlarm> KMCalEventEK::ekAlarms() const
{
    // The reverse of reading alarms: an absolute date wins over a relative trigger, and the
    // relative sign is turned, so 900 in the row becomes -900. An alarm with neither goes off at
    // the start, with offset 0.
    QList<EKAlarm> result;
    for (const ObjectRef<> &o : toMany(u"alarms")) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(o.get());
        if (!alarm)
            continue;
        if (alarm->absoluteTriggerDate())
            result.append(EKAlarm::alarmWithAbsoluteDate(*alarm->absoluteTriggerDate()));
        else
            result.append(EKAlarm::alarmWithRelativeOffset(-alarm->relativeTrigger().value_or(0)));
    }
    return result;
}

// Values from 0 to 3 pass unchanged; anything else is written as not supported.
// availabilityForBusyStatus does the same for a saved value, so that both sides of a merge are
// mapped alike.
int KMCalEventEK::ekAvailability() const
{
    const qint64 status = busyStatus();
    return status >= 0 && status <= 3 ? static_cast<int>(status) : km::syscal::EKEventAvailabilityNotSupported;
}

namespace {

// The location text of one location, from its current or its last saved values.
QString locationTextOf(const ManagedObject *location, bool committed)
{
    if (!location)
        return QString();
    // A location inserted since the last save has no saved values, so its current ones stand in
    // even when the saved text is asked for.
    const auto get = [&](const char16_t *key) {
        return committed && !location->isInserted() ? location->committedValue(key) : location->value(key);
    };
    const QString title = get(u"title").toString();
    QString t = title;
    QString d = get(u"locationDescription").toString();
    // A description that already begins with the title replaces it, so the name does not appear
    // twice. Title "Cafe", description "Cafe, Main Street", latitude 45 and longitude 120 give the
    // two lines "Cafe, Main Street" and "[45.000000,120.000000]".
    if (d.startsWith(t)) {
        t = d;
        d.clear();
    }
    // A pair outside the valid ranges is taken as being the wrong way round: latitude 120 with
    // longitude 45 becomes latitude 45 and longitude 120.
    double latitude = get(u"latitude").toDouble(), longitude = get(u"longitude").toDouble();
    if (!(latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180))
        std::swap(latitude, longitude);
    // The fixed six decimals keep the text the same for the same place, which matters because
    // locations are compared as strings. A longitude of 0 means that there are no coordinates to
    // write.
    const QString coordinates = QStringLiteral("[%1,%2]").arg(latitude, 0, 'f', 6).arg(longitude, 0, 'f', 6);
    if (!d.isEmpty() && longitude != 0)
        return QStringLiteral("%1\n%2\n%3").arg(t, d, coordinates);
    if (!d.isEmpty())
        return QStringLiteral("%1\n%2").arg(t, d);
    if (longitude != 0)
        return QStringLiteral("%1\n%2").arg(t, coordinates);
    return title;
}

} // namespace

QString KMCalEventEK::locationWithProperties() const
{
    // The event has room for one location text, so only the first location of the row is used.
    const ObjectList locations = toMany(u"locations");
    if (locations.isEmpty())
        return QString();
    return locationTextOf(dynamic_cast<const KMLocation *>(locations.first().get()), false);
}

// ---- the fields both sides edit ---------------------------------------------------------------

namespace {

// The exclusive end the system store keeps for an all-day event whose row ends at `end`.
double systemEndOf(double end, bool allDay)
{
    // Example: a row ending on 3 June at 23:59:59 goes back to 3 June 00:00 and then one day on to
    // 4 June 00:00. Adding a day in the zone, not a fixed number of seconds, keeps the result at
    // midnight when the clocks change. Timed ends pass unchanged.
    if (!allDay)
        return end;
    return timeByAddingDaysInTimeZone(1, cachedDefaultTimeZone(), beginningOfDayInTimeZone(cachedDefaultTimeZone(), end));
}

int availabilityForBusyStatus(qint64 status)
{
    return status >= 0 && status <= 3 ? int(status) : km::syscal::EKEventAvailabilityNotSupported;
}

QString urlText(const QString &text)
{
    // Passing the text through QUrl gives it the same form as the event's URL, so a mere
    // difference in spelling is not taken for an edit. Text that is no valid URL counts as none.
    const QUrl url(text);
    return url.isValid() && !url.isEmpty() ? url.toString() : QString();
}

} // namespace

// The event's half of the comparison in a save. The end stays exclusive here, and sharedFields
// converts the row's end to match.
KMCalEventEK::SharedFields KMCalEventEK::sharedFieldsOf(const EKEvent &event)
{
    SharedFields f;
    f.title = event.title();
    f.location = event.location();
    f.url = event.URL().isEmpty() ? QString() : event.URL().toString();
    f.allDay = event.isAllDay();
    f.start = event.startDate().seconds();
    f.end = event.endDate().seconds();
    f.availability = event.availability();
    return f;
}

// Gives the row's fields in the event's form, either as they are now or as last saved. The saved
// form is the common base of the merge, telling which side has changed a field. An inserted row
// has no saved form and gives its current values in both cases.
KMCalEventEK::SharedFields KMCalEventEK::sharedFields(bool committed) const
{
    SharedFields f;
    if (!committed || isInserted()) {
        f.title = title().isEmpty() ? DefaultTitle() : title();
        f.location = locationWithProperties();
        f.url = urlText(value(u"url").toString());
        f.allDay = isAllDay();
        f.start = startDate() ? startDate()->seconds() : 0;
        f.end = endDate() ? systemEndOf(endDate()->seconds(), f.allDay) : f.start;
        f.availability = ekAvailability();
        return f;
    }
    // An empty title reads as the default one here as well as above, so filling in the default
    // does not look like an edit.
    const QString saved = committedValue(u"title").toString();
    f.title = saved.isEmpty() ? DefaultTitle() : saved;
    const ObjectList locations = committedValue(u"locations").value<ObjectList>();
    f.location = locations.isEmpty() ? QString() : locationTextOf(locations.first().get(), true);
    f.url = urlText(committedValue(u"url").toString());
    f.allDay = committedValue(u"isAllDay").toBool();
    // All-day dates are stored as their wall-clock reading taken as GMT.
    const auto stored = [&](const char16_t *key) -> std::optional<double> {
        const auto d = dateOf(committedValue(key));
        if (!d)
            return std::nullopt;
        return f.allDay ? km::adjustedFromGMT(*d).seconds() : d->seconds();
    };
    f.start = stored(u"startDateInternal").value_or(0);
    f.end = systemEndOf(stored(u"endDateInternal").value_or(f.start), f.allDay);
    f.availability = availabilityForBusyStatus(committedValue(u"busyStatusInteger").toLongLong());
    return f;
}

// Without attendees there is no organizer to ask, and without an event or a named organizer nobody
// else holds the rights, so these cases count as yes. Otherwise the organizer must be the current
// user.
bool KMCalEventEK::currentUserHasOrganizerPrivileges()
{
    if (!hasAttendee())
        return true;
    EKEventPtr ek = ekEvent();
    return !ek || !ek->organizer() || ek->organizer()->isCurrentUser;
}

// ---- saving -----------------------------------------------------------------------------------

bool KMCalEventEK::saveChangesToEKStoreSpanCommit(km::syscal::EKEventStore *store, int span, bool commit,
                                                  km::Error *error)
{
    if (!store)
        return false;
    // Both are read before anything is set, because the steps below change the row themselves and
    // would add to its changed keys.
    const QStringList changed = changedKeys();
    const bool inserted = isInserted();

    bool isNew = false;
    const EKEventPtr working = workingEvent(store, inserted, changed, &isNew);

    // An existing event that has attendees stays in its calendar. A new event, one without
    // attendees or one without a calendar gets the row's calendar, if the row has one.
    auto *calendar = dynamic_cast<KMCalCalendarEK *>(toOne(u"calendar"));
    if (!(working->calendar() && !isNew && working->hasAttendees()) && calendar && calendar->ekCalendar())
        working->setCalendar(calendar->ekCalendar());

    // Only what this program changed since the row was last read goes into the file; a field
    // another program changed meanwhile keeps its value there, and the row takes it. Both sides
    // changing one field: the file's value stays and the user is told.
    const bool merge = !isNew && !inserted;
    const SharedFields theirs = sharedFieldsOf(*working);
    const SharedFields mine = sharedFields(false);
    const SharedFields base = merge ? sharedFields(true) : SharedFields{};
    QStringList conflicts;
    QStringList taken; // fields the row takes from the file
    // Returns true if the row's value is to be written. With saved title A: row B and file A
    // writes B; row A and file C takes C into the row; row B and file C takes C and reports a
    // conflict; B on both sides does nothing. A new event gets all values without comparison.
    const auto decide = [&](const char *name, auto get) {
        if (!merge)
            return true;
        if (get(mine) == get(theirs))
            return false;
        const bool ours = get(mine) != get(base);
        const bool other = get(theirs) != get(base);
        if (ours && !other)
            return true;
        if (ours)
            conflicts << QString::fromLatin1(name);
        taken << QString::fromLatin1(name);
        return false;
    };
    // Dates to the second: the stored all-day form goes through GMT and back.
    const bool writeDates = decide("dates", [](const SharedFields &f) {
        return std::tuple(f.allDay, std::llround(f.start), std::llround(f.end));
    });
    // All-day flag, start and end are decided together, so an event never ends up with the start
    // from one side and the end from the other. The zone goes along with them: where the file's
    // dates stay, so does its zone.
    if (writeDates || !merge) {
        const QVariant zoneValue = value(u"startDateTimeZone");
        const km::TimeZone zone = zoneValue.canConvert<km::TimeZone>() && !zoneValue.isNull()
                                      ? zoneValue.value<km::TimeZone>()
                                      : cachedDefaultTimeZone();
        working->setTimeZone(zone.qTimeZone());
    }

    // The row gets the default title as well, which is also what sharedFields used for it in the
    // comparison, so row and event agree after the save.
    if (title().isEmpty())
        setPrimitiveValue(u"title", DefaultTitle());
    if (decide("title", [](const SharedFields &f) { return f.title; }) && working->title() != title())
        working->setTitle(title());

    // With no text in the event and no location in the row there is nothing to write.
    if (decide("location", [](const SharedFields &f) { return f.location; })
        && !(working->location().isEmpty() && countOf(u"locations") == 0)) {
        const QString location = locationWithProperties();
        if (working->location() != location)
            working->setLocation(location);
    }

    if (writeDates) {
        if (working->isAllDay() != isAllDay())
            working->setAllDay(isAllDay());
        if (startDate())
            working->setStartDate(*startDate());
        if (endDate())
            // The row keeps an all-day end one second before midnight; the system store wants
            // the exclusive next midnight.
            working->setEndDate(Date(systemEndOf(endDate()->seconds(), isAllDay())));
    }

    // Remembered before the rules are written, because a save that removes the last rule still has
    // to apply to the span the caller asked for.
    const bool hadRules = working->hasRecurrenceRules();
    writeRecurrenceRules(*working, isNew);

    // Alarms and notes are not merged like the fields above: they are written whole if they were
    // edited since loading, or if the row has no identifier yet.
    if (propertyChangedSinceBeingCached(QStringLiteral("alarms")) || externalIdentifier().isEmpty())
        working->setAlarms(ekAlarms());
    if (propertyChangedSinceBeingCached(QStringLiteral("notesInfo")) || externalIdentifier().isEmpty())
        working->setNotes(notes());
    if (decide("availability", [](const SharedFields &f) { return f.availability; }))
        working->setAvailability(ekAvailability());
    if (decide("url", [](const SharedFields &f) { return f.url; }))
        working->setURL(mine.url.isEmpty() ? QUrl() : QUrl(mine.url));

    // The caller's span counts only if the event recurs before or after the change. For a single
    // event it is reduced to this event.
    const int usedSpan = hadRules || working->hasRecurrenceRules() ? span : km::syscal::EKSpanThisEvent;
    km::Error saveError;
    const bool saved = store->saveEventSpanCommit(working, usedSpan, commit, &saveError);
    if (!saved && saveError) {
        KM_LOG_ERROR(QStringLiteral("(KMCalEventEK): %1 save failed: %2").arg(title(), saveError.toString()));
        if (error)
            *error = saveError;
        return false;
    }

    // The saved event and its identifier go to the row first. The extra values come after that,
    // because they are looked up with the event's identifier, which a new event does not have
    // until it is saved.
    takeSavedEvent(working, usedSpan, commit, taken, conflicts);
    writeExtraValues(*working, changed, inserted);
    return true;
}

// The event a save writes: a copy of the row's system event read afresh, or a new one (isNew).
EKEventPtr KMCalEventEK::workingEvent(km::syscal::EKEventStore *store, bool inserted, const QStringList &changed,
                                      bool *isNew)
{
    const auto changedHas = [&](const char *key) { return changed.contains(QLatin1String(key)); };
    // The file as it is now, not as the last change notice left it: what another program wrote
    // a moment ago is merged, not taken for this program's old reading.
    if (!inserted && !externalIdentifier().isEmpty())
        store->refreshSourcesIfNecessary();
    // Looked up only after the sources are refreshed, so that a change found there can make the
    // held event stale and have it fetched anew.
    EKEventPtr ek = ekEvent();
    if (ek) {
        ek->refresh();
        // Only logged, but it matters: for an existing event, propertyChangedSinceBeingCached
        // answers no without loaded data, and such edits to the rule or alarms are then not
        // written.
        if (!relatedPropertiesAreCached() && (changedHas("recurrenceRule") || changedHas("alarms")))
            KM_LOG_ERROR(QStringLiteral("KMCalEventEK about to save.  Either recurrenceRule or alarms were changed "
                                        "BUT we didn't first cache related data.  This isn't expected.  Stack trace: %1")
                             .arg(describe(this)));
    } else {
        KM_LOG_VERBOSE(QStringLiteral("saveChangesToEKStore: creating a new EKEvent for %1").arg(describe(this)));
        // Set only in this branch, so the caller must start with false. It turns off the merge,
        // since a fresh event has no values of another program to keep.
        ek = EKEvent::eventWithEventStore(store);
        *isNew = true;
    }
    // Work on a copy: a failed save leaves the held event as it was.
    return std::make_shared<EKEvent>(*ek);
}

// The row's rule into the event: only a changed end when the rule itself is as cached, else the
// whole rule (or none).
void KMCalEventEK::writeRecurrenceRules(EKEvent &working, bool isNew)
{
    auto *rule = dynamic_cast<KMCalRecurrenceRule *>(toOne(u"recurrenceRule"));
    // An unedited rule of an existing event is not written again, which leaves alone the parts of
    // it that the row does not mirror.
    if (!propertyChangedSinceBeingCached(QStringLiteral("recurrenceRule")) && !externalIdentifier().isEmpty() && !isNew) {
        if (rule && rule->recurrenceEndChanged()) {
            // The rule has to know whether the event is all-day before it is converted, since this
            // can have changed since the rule was made.
            rule->setIsAllDayEKCalendarItem(isAllDay());
            const auto converted = rule->ekRule();
            if (working.hasRecurrenceRules()) {
                QList<km::syscal::EKRecurrenceRule> rules = working.recurrenceRules();
                // Just the end of the event's first rule is replaced. If the converted rule has no
                // end, the series becomes open-ended.
                rules.first().setRecurrenceEnd(converted ? converted->recurrenceEnd() : std::nullopt);
                working.setRecurrenceRules(rules);
            } else {
                KM_LOG_ERROR(QStringLiteral("Unexpected Condition: The recurrence end has changed on the KMCalEventEK, "
                                            "but there are no recurrence rules on the corresponding EK Event"));
            }
        }
    } else {
        std::optional<km::syscal::EKRecurrenceRule> converted;
        if (rule) {
            rule->setIsAllDayEKCalendarItem(isAllDay());
            converted = rule->ekRule();
        }
        // Without a rule in the row an empty list is written, which turns the series into a single
        // event.
        working.setRecurrenceRules(converted ? QList<km::syscal::EKRecurrenceRule>{*converted}
                                              : QList<km::syscal::EKRecurrenceRule>{});
    }
}

// After a save: the event as saved becomes the row's, with its identifier, the fields taken from
// the file and its modification date; conflicts are reported.
void KMCalEventEK::takeSavedEvent(const EKEventPtr &working, int usedSpan, bool commit, const QStringList &taken,
                                  const QStringList &conflicts)
{
    // The file's new stamp is the last-modified date: read it back.
    if (commit)
        working->refresh();
    // The saved copy replaces the held event, stamped with the present time, so ekEvent uses it
    // until the system store changes again.
    m_ekEvent = working;
    m_timeEKObjectCached = Date::now();
    // Saving a single occurrence of a series detaches it, and the row is marked just as a reading
    // of a detached event would mark it.
    if (usedSpan == km::syscal::EKSpanThisEvent && value(u"hasRecurrenceInternal").toBool())
        setValue(u"meetingSequence", 1);
    QString newID = km::eventkit::safeExternalCalendarIdentifier(*working);
    // The identifier can be missing right after a save, so it is read once more after a refresh.
    // If it is still empty the row keeps an empty one, and its next save writes rule, alarms and
    // notes in full.
    if (newID.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("saveChangesToEKStore: newEventID is nil.  Refreshing and trying again."));
        working->refresh();
        newID = km::eventkit::safeExternalCalendarIdentifier(*working);
        KM_LOG_WARN(QStringLiteral("newEventID is now %1").arg(newID));
    }
    setExternalIdentifier(newID);
    takeSharedFieldsFromFile(*working, taken);
    if (!conflicts.isEmpty())
        EKMirrorHost::reportEditConflict(title(), conflicts);
    // Taking over the new stamp keeps the next check from mistaking this program's own save for a
    // change made elsewhere.
    setValue(u"createdDate",
             working->lastModifiedDate() ? QVariant::fromValue(*working->lastModifiedDate()) : QVariant());
    KM_LOG_VERBOSE(QStringLiteral("saveChangesToEKStore: stored identifier %1").arg(newID));
}

// The icon, colour and ETA flag, which the event keeps in its extra values.
void KMCalEventEK::writeExtraValues(const EKEvent &working, const QStringList &changed, bool inserted)
{
    const auto changedHas = [&](const char *key) { return changed.contains(QLatin1String(key)); };
    KMCalEventBusinessLogic *logic = businessLogic();
    const QString icon = value(u"icon").toString();
    // An icon cleared by the user is written too, since the change alone is enough. An icon on a
    // row saved before is written on each save, edited or not.
    if (changedHas("iconString") || changedHas("icon") || (!inserted && !icon.isEmpty()))
        logic->setExtraDictionaryValueForKey(icon, kIconString);
    const QVariant color = value(u"itemColor");
    // The colour is also compared with the stored one, so a difference is written even if the
    // row's colour is not among the changed keys.
    const QVariant storedColor = logic->extraDictionaryValueForKeyFromEkEvent(kItemColor, valuesOf(working));
    if (changedHas("itemColor") || storedColor != color || (!inserted && color.isValid() && !color.isNull()))
        logic->setExtraDictionaryValueForKey(color, kItemColor);
    const bool hideETA = value(u"hideETA").toBool();
    if (changedHas("hideETA") || (!inserted && hideETA))
        logic->setExtraDictionaryValueForKey(value(u"hideETA"), kHideETA);
}

// The names must be those that the save passes to its decide step. A new merged field needs a
// branch here too, or the row would keep its own value where the file's was chosen.
void KMCalEventEK::takeSharedFieldsFromFile(const EKEvent &event, const QStringList &fields)
{
    if (fields.contains(QStringLiteral("title")))
        setTitle(adjustedTitleForEKEvent(event));
    if (fields.contains(QStringLiteral("location"))) {
        for (const ObjectRef<> &location : toMany(u"locations"))
            if (context())
                context()->deleteObject(location.get());
        ObjectList locations;
        if (ObjectRef<KMLocation> location = KMLocation::locationForEKLocation(event.location(), owningStore()))
            locations.append(ObjectRef<>(location.get()));
        setToMany(u"locations", locations);
    }
    // The zone comes along with the dates, and the all-day flag goes ahead of start and end for
    // the same reason as in a full reading.
    if (fields.contains(QStringLiteral("dates"))) {
        const QVariant zone = event.timeZone().isValid()
                                  ? QVariant::fromValue(km::TimeZone::fromQTimeZone(event.timeZone()))
                                  : QVariant();
        setValue(u"startDateTimeZone", zone);
        setValue(u"endDateTimeZone", zone);
        setIsAllDay(event.isAllDay());
        setStartDate(event.startDate());
        setEndDate(KMCalEventBusinessLogic::EndDateFromEKEvent(valuesOf(event)));
    }
    if (fields.contains(QStringLiteral("availability")))
        setBusyStatus(event.availability() == km::syscal::EKEventAvailabilityNotSupported ? 0 : event.availability());
    if (fields.contains(QStringLiteral("url")))
        setValue(u"url", event.URL().isEmpty() ? QVariant() : QVariant(event.URL().toString()));
}

// ---- lifecycle --------------------------------------------------------------------------------

void KMCalEventEK::awakeFromInsert()
{
    KMCalEvent::awakeFromInsert();
    // A new row has nothing to load from the system, so it counts as loaded from the start. Alarms
    // or a rule added to it are then recognised as edits.
    setPrimitiveValue(u"relatedPropertiesAreCached", true);
}

void KMCalEventEK::didTurnIntoFault()
{
    // A row whose values are released also lets go of its system event; the next use looks it up
    // again.
    m_ekEvent.reset();
    KMCalEvent::didTurnIntoFault();
}

void KMCalEventEK::_myWillSave()
{
    const QStringList changed = changedKeys();
    // The displayed icon is built from these three, so it is renewed when one of them has changed.
    // It is set here so that it is stored in the same save.
    if (changed.contains(QStringLiteral("icon")) || changed.contains(QStringLiteral("calendar")) ||
        changed.contains(QStringLiteral("tags")))
        setPrimitiveValue(u"iconString", _fullIconString());
    // The snapshots serve only while the loaded mark is itself an unsaved change. After the save
    // the changed keys show edits by themselves.
    m_cachedDescriptions.clear();
}

void KMCalEventEK::prepareForDeletion()
{
    KMCalCalendarItem::prepareForDeletion();
    if (!context())
        return;
    // Alarms and rule belong to this row alone and go with it. The rule may already have been
    // deleted by another path, so that is checked first.
    for (const ObjectRef<> &alarm : toMany(u"alarms"))
        context()->deleteObject(alarm.get());
    if (ManagedObject *rule = toOne(u"recurrenceRule"); rule && !rule->isDeleted())
        context()->deleteObject(rule);
}
