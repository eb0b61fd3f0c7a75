/*
 * Turns a stored calendar event into an iCalendar event and a stored alarm into a display alarm. A
 * short-lived writer first settles what the parts share: the series root, whether the event is an
 * exception or an occurrence, the rule, and the zone and form of its dates. It then fills the
 * result piece by piece; the dates come before the rule, because the rule is built from the start
 * already written. Most of this only reads the store, but a root without a meeting uid is given
 * one, which is saved if a store was passed.
 */
#include "intermediary/BXEventICalWriter.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/NSDateExtensions.h"
#include "icalendar/ICAlarm.h"
#include "icalendar/ICAlarmTrigger.h"
#include "icalendar/ICAttendee.h"
#include "icalendar/ICDescription.h"
#include "icalendar/ICDuration.h"
#include "icalendar/ICDurationValue.h"
#include "icalendar/ICLocation.h"
#include "icalendar/ICOrganizer.h"
#include "icalendar/ICRecurrenceID.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICSequenceNumber.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICTime.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICXProperty.h"
#include "icalendar/NSDateICal.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"

#include <QTimeZone>

#include <cmath>

using km::Date;
using km::ostore::ManagedObject;

namespace {

constexpr double kDay = 86400;

std::optional<km::TimeZone> zoneValue(const QVariant &v)
{
    // Only a value that holds exactly this type counts; anything else gives nothing, so seriesZone
    // moves on to its next source.
    if (v.metaType() == QMetaType::fromType<km::TimeZone>())
        return v.value<km::TimeZone>();
    return std::nullopt;
}

// The zone a repeating timed event is written in: the rule's creation zone, the calendar's, the
// event's own (start or end), else the local zone.
QTimeZone seriesZone(const KMCalEvent &event, const KMCalRecurrenceRule *rule, QStringView ownZoneKey)
{
    // The start and end zones can differ only when neither the rule nor the calendar has one,
    // since ownZoneKey is read after both.
    std::optional<km::TimeZone> zone = rule ? rule->creationTimeZone() : std::nullopt;
    if (!zone)
        if (const ManagedObject *calendar = event.toOne(u"calendar"))
            zone = zoneValue(calendar->value(u"timeZone"));
    if (!zone)
        zone = zoneValue(event.value(ownZoneKey));
    return zone.value_or(cachedDefaultTimeZone()).qTimeZone();
}

ICXPropertyPtr xText(const char *name, const QString &value)
{
    return ICXProperty::xPropertyWithNameXValue(QString::fromLatin1(name), value);
}

// TRANSP and the busy text of a busy status; nothing for a status outside 0-3.
struct Busy {
    std::shared_ptr<ICTimeTransparency> transparency;
    QString text;
};

// The default result has a null transparency and an empty text; writeXProperties then leaves out
// both busy properties.
Busy busyFor(qint64 status)
{
    switch (status) {
    case 0: return {ICTimeTransparency::opaque(), QStringLiteral("BUSY")};
    case 1: return {ICTimeTransparency::transparent(), QStringLiteral("FREE")};
    case 2: return {ICTimeTransparency::opaque(), QStringLiteral("TENTATIVE")};
    case 3: return {ICTimeTransparency::opaque(), QStringLiteral("OOF")};
    default: return {};
    }
}

class VEventWriter {
public:
    VEventWriter(KMCalEvent &event, KMCalCalendarStore *store) : m_event(event), m_store(store)
    {
        // An event without a root is its own root, so m_root is never null and the uid, rule and
        // sequence can be read through it in every case.
        m_root = dynamic_cast<KMCalEvent *>(event.toOne(u"rootItem"));
        if (!m_root)
            m_root = &event;
        m_exception = dynamic_cast<KMCalEventException *>(&event);
        m_occurrence = dynamic_cast<KMCalEventOccurrence *>(&event);
        m_rule = m_root->recurrenceRule();
        m_allDay = event.isAllDay();
        // Only a repeating timed event needs a real zone: a weekly 09:00 meeting fixed in GMT
        // would move by an hour on local clocks when daylight saving changes. Single events are
        // plain instants, and all-day ones are stored as GMT wall-clock days.
        m_inGMT = !event.hasRecurrence() || m_allDay;
        m_startZone = m_inGMT ? ic::gmtZone() : seriesZone(event, m_rule, u"startDateTimeZone");
        m_endZone = m_inGMT ? ic::gmtZone() : seriesZone(event, m_rule, u"endDateTimeZone");
    }

    ICEventPtr write()
    {
        auto ical = std::make_shared<ICEvent>();
        // Keeps what stands before the first "~~": "abc~~20240105" gives "abc", and a uid without
        // the separator stays whole. Exceptions and their series thus share one UID and are told
        // apart by the recurrence id.
        ical->uniqueIdentifier = ICUID::uidWithUID(meetingUID().section(QStringLiteral("~~"), 0, 0));
        writeDates(*ical);
        // Taken from the root, while X-MICROSOFT-CDO-APPT-SEQUENCE below carries the event's own
        // number.
        ical->sequenceNumber = ICSequenceNumber::sequenceWithInteger(int(m_root->value(u"meetingSequence").toLongLong()));
        writeOrganizer(*ical);
        writeRecurrenceID(*ical);
        ical->summary = std::make_shared<ICSummary>(m_event.title());
        if (const QString notes = m_event.notes(); !notes.isEmpty())
            ical->descriptioniCal = std::make_shared<ICDescription>(notes);
        // One location is written: the first with a non-empty title.
        for (const auto &location : m_event.toMany(u"locations"))
            if (const QString title = location->value(u"title").toString(); !title.isEmpty()) {
                ical->location = std::make_shared<ICLocation>(title);
                break;
            }
        writeAttendees(*ical);
        const Busy busy = busyFor(m_event.busyStatus());
        ical->timeTransparency = busy.transparency;
        writeRule(*ical);
        writeAlarms(*ical);
        writeXProperties(*ical, busy.text);
        return ical;
    }

private:
    // The root's meeting uid, made and saved first when it has none.
    QString meetingUID()
    {
        // The uid lives on the root, so every event of a series exports under the same one, and
        // storing it keeps later exports the same.
        QString uid = m_root->value(u"meetingUID").toString();
        if (!uid.isEmpty())
            return uid;
        uid = KMAbstractSyncInfo::generateUuidString();
        m_root->ManagedObject::setValue(u"meetingUID", uid);
        // A failed save is only logged and the export goes on with the new uid, which stays set on
        // the root object. Without a store nothing is saved here.
        if (m_store)
            if (const km::Error error = m_store->saveChanges(); !error.isNull())
                KM_LOG_ERROR(QStringLiteral("Could not save the meeting uid of an exported event: %1").arg(error.toString()));
        return uid;
    }

    // The same flag picks the stored key and the zone the date is written in, so the two must
    // change together.
    std::optional<Date> occurrence(QStringView internalKey, QStringView transientKey) const
    {
        return KMCalEvent::dateFrom(m_event.value(m_inGMT ? internalKey : transientKey));
    }

    void writeDates(ICEvent &ical) const
    {
        // Without a start there is no DTSTART, and writeRule then writes no rule either.
        if (const auto start = occurrence(u"occurrenceDateInternal", u"occurrenceDate"))
            ical.dateTimeStart = std::make_shared<ICDate>(*start, m_startZone, m_allDay);
        if (m_allDay) {
            // The stored end is the last day's wall-clock end taken as GMT: the exclusive end is
            // the next GMT day, whatever the local zone's offset.
            if (const auto end = KMCalEvent::dateFrom(m_event.value(u"endDateInternal"))) {
                // Multiples of kDay from the reference date are GMT midnights. An end of 950399
                // (23:59:59 on day 10) floors to 864000 and is written as 950400, the start of day
                // 11; an end of exactly 864000 gives the same. Floor, unlike truncation, also
                // holds for the negative values before 2001.
                const double day = std::floor(end->timeIntervalSinceReferenceDate() / kDay) * kDay;
                ical.setDateEnd(std::make_shared<ICDate>(Date(day + kDay), ic::gmtZone(), true));
            }
        } else if (const auto end = m_event.endDate()) {
            ical.setDateEnd(std::make_shared<ICDate>(*end, m_endZone, false));
        }
    }

    void writeOrganizer(ICEvent &ical) const
    {
        QString email, name;
        // An organizer without an email counts as none, and the user's own details for the event
        // take its place.
        if (const auto *organizer = dynamic_cast<const KMCalAttendee *>(m_event.toOne(u"organizer"));
            organizer && !organizer->email().isEmpty()) {
            email = organizer->email();
            name = organizer->commonName();
        } else if (const QVariantMap user = m_event.userInfo(); !user.isEmpty()) {
            email = user.value(QStringLiteral("email")).toString();
            name = user.value(QStringLiteral("name")).toString();
        }
        // ORGANIZER's value is the address, so without one the property is left out, even if a
        // name is known.
        if (email.isEmpty())
            return;
        ical.organizer = ICOrganizer::organizerWithEmail(email);
        ical.organizer->setCommonName(name.isEmpty() ? email : name);
    }

    void writeRecurrenceID(ICEvent &ical) const
    {
        // A second part in the root's uid names the instance and wins over the event's own dates.
        // The return stands outside the date check, so text that can't be read gives no recurrence
        // id rather than a different one.
        const QStringList parts = m_root->meetingUIDComponents();
        if (parts.size() > 1 && !parts[1].isEmpty()) {
            // The length tells a day from a time: "20240105" has 8 characters and is written as a
            // date, "20240105T090000Z" has 16 and is written with its time.
            if (const auto date = dateWithICalRepresentation(parts[1], QTimeZone()))
                ical.recurrenceID = std::make_shared<ICRecurrenceID>(
                    std::make_shared<ICDate>(*date, ic::gmtZone(), parts[1].size() < 10));
            return;
        }
        std::optional<Date> original;
        // An exception may have been moved, so it is identified by the date it had in the series,
        // not by its present start. An occurrence is identified by its own start, and other events
        // get no id.
        if (m_exception)
            original = occurrence(u"originalOccurrenceDateInternal", u"originalOccurrenceDate");
        else if (m_occurrence)
            original = occurrence(u"occurrenceDateInternal", u"occurrenceDate");
        // Uses DTSTART's zone and date form, so that the id can be matched to an instance of the
        // series.
        if (original)
            ical.recurrenceID = std::make_shared<ICRecurrenceID>(std::make_shared<ICDate>(*original, m_startZone, m_allDay));
    }

    void writeAttendees(ICEvent &ical) const
    {
        for (const auto &object : m_event.toMany(u"attendees")) {
            const auto *attendee = dynamic_cast<const KMCalAttendee *>(object.get());
            // An attendee is identified by its address, so one without an email is skipped.
            if (!attendee || attendee->email().isEmpty())
                continue;
            auto a = std::make_shared<ICAttendee>(attendee->email());
            a->setParticipationRole(attendee->value(u"isRequired").toBool() ? ICAL_ROLE_REQPARTICIPANT
                                                                             : ICAL_ROLE_OPTPARTICIPANT);
            a->setRsvp(ICAL_RSVP_TRUE);
            a->setCommonName(attendee->commonName().isEmpty() ? attendee->email() : attendee->commonName());
            ical.attendees.append(a);
        }
    }

    // The rule through the program's one RRULE writer, so UNTIL takes DTSTART's form (a date for
    // an all-day series).
    void writeRule(ICEvent &ical) const
    {
        // m_rule comes from the root, so an occurrence or exception sees its series' rule too. It
        // must not be written there, or a single instance would be read as a series of its own.
        if (!m_rule || m_exception || m_occurrence || !ical.dateTimeStart)
            return;
        if (auto rule = m_rule->iCRecurrenceRuleWithStartDateIsDateOnly(ical.dateTimeStart->date(), m_allDay))
            ical.recurrenceRules.append(rule);
    }

    void writeAlarms(ICEvent &ical) const
    {
        for (const auto &object : m_event.orderedAlarms()) {
            if (const auto *alarm = dynamic_cast<const KMCalAlarm *>(object.get()))
                ical.alarms.append(BXEventICalWriter::displayAlarm(*alarm));
        }
    }

    void writeXProperties(ICEvent &ical, const QString &busyText) const
    {
        ICXPropertyList &x = ical.xProperties;
        if (const auto tags = m_event.tags(); !tags.isEmpty())
            x.append(xText("X-KM-EVENT-TAGS", KMTag::tagsAsString(tags)));
        if (const QString icon = m_event.value(u"icon").toString(); !icon.isEmpty())
            x.append(xText("X-KM-EVENT-ICON", icon));
        x.append(xText("X-KM-EVENT-SENSITIVITY", QString::number(m_event.sensitivity())));
        x.append(xText("X-KM-EVENT-STATUS", QString::number(m_event.value(u"eventStatusInteger").toLongLong())));
        if (m_allDay)
            x.append(xText("X-MICROSOFT-CDO-ALLDAYEVENT", QStringLiteral("TRUE")));
        // Empty for a status outside 0-3, as busyFor gives no text for it.
        if (!busyText.isEmpty()) {
            x.append(xText("X-MICROSOFT-CDO-BUSYSTATUS", busyText));
            x.append(xText("X-MICROSOFT-CDO-INTENDEDSTATUS", busyText));
        }
        x.append(xText("X-MICROSOFT-CDO-APPT-SEQUENCE", QString::number(m_event.value(u"meetingSequence").toLongLong())));
    }

    // Not owned: the event must outlive the writer, which eventForStoreEvent ensures by using it
    // as a temporary.
    KMCalEvent &m_event;
    // May be null; it is needed only to save a newly made uid.
    KMCalCalendarStore *m_store;
    KMCalEvent *m_root = nullptr;
    // At most a view of m_event as its more specific type; null when the event is not of that
    // kind.
    const KMCalEventException *m_exception = nullptr;
    const KMCalEventOccurrence *m_occurrence = nullptr;
    const KMCalRecurrenceRule *m_rule = nullptr;
    bool m_allDay = false;
    bool m_inGMT = true;
    QTimeZone m_startZone;
    QTimeZone m_endZone;
};

} // namespace

// The event is not const because its root may receive a meeting uid on the way.
ICEventPtr BXEventICalWriter::eventForStoreEvent(KMCalEvent &event, KMCalCalendarStore *store)
{
    return VEventWriter(event, store).write();
}

std::shared_ptr<ICAlarmDisplay> BXEventICalWriter::displayAlarm(const KMCalAlarm &alarm)
{
    auto display = std::make_shared<ICAlarmDisplay>();
    display->setAction(ICAL_ACTION_DISPLAY);
    // iCalendar requires a description on a display alarm, so a fixed text is given.
    display->setDescription(QStringLiteral("Event reminder"));
    auto trigger = std::make_shared<ICAlarmTrigger>();
    // An absolute date wins over a relative offset and is written in UTC.
    if (const auto absolute = alarm.absoluteTriggerDate()) {
        trigger->setDateTime(ICDate::dateWithUTCDate(*absolute));
    } else {
        trigger->setIsRelative(true);
        trigger->setRelativeToStartTime(true);
        // The sign is turned: a stored 900 becomes -900, and a negative duration fires before the
        // start. No stored value counts as 0, the start itself.
        trigger->setDuration(ICDuration::durationWithDurationValue(
            ICDurationValue::durationFromInt(-int(alarm.relativeTrigger().value_or(0)))));
    }
    display->setTrigger(trigger);
    return display;
}
