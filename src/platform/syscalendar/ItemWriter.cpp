/*
 * Edits one iCalendar item in memory and puts it on disk without overwriting another program's
 * change. An ItemWriter parses the original bytes or starts an empty calendar, then hands out the
 * master or an override as libical components, which applyEvent() or applyReminder() fill. text()
 * serializes the tree and, for an existing file, merges it with the original against a baseline
 * taken before the first edit. The free functions at the end write or remove the file after
 * comparing its stamp with the one the caller expects.
 */
#include "platform/syscalendar/ItemWriter.h"

#include "platform/base/AtomicFileWrite.h"
#include "platform/base/Date.h"
#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/PropertyMerge.h"
#include "platform/syscalendar/LibicalText.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/syscalendar/SysCalError.h"
#include "platform/syscalendar/VdirTree.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace km::syscal {
namespace {

// libical's built-in zone table is filled lazily and shared.
std::mutex g_builtinMutex;

// Only labels the time as UTC and converts nothing: the fields must already be on the UTC clock.
icaltimetype withUtc(icaltimetype t)
{
    t.zone = icaltimezone_get_utc_timezone();
    return t;
}

void removeAll(icalcomponent *c, icalproperty_kind kind)
{
    // Asks for the first match again each time, because the one just found is gone. Removing only
    // detaches a property, so it must be freed too.
    for (icalproperty *p = icalcomponent_get_first_property(c, kind); p; p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void removeX(icalcomponent *c, const char *name)
{
    // Collected first and removed afterwards, since libical keeps its iterator in the component
    // and removal during the walk would disturb it. Names match without regard to case.
    std::vector<icalproperty *> gone;
    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
        if (qstricmp(icalproperty_get_x_name(p), name) == 0)
            gone.push_back(p);
    for (icalproperty *p : gone) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void setText(icalcomponent *c, icalproperty_kind kind, const QString &value)
{
    // An empty value therefore deletes the property instead of leaving an empty line.
    removeAll(c, kind);
    if (value.isEmpty())
        return;
    icalproperty *p = icalproperty_new(kind);
    const QByteArray utf8 = value.toUtf8();
    // A URL is written as a URI value, because text values get backslashes before commas and
    // semicolons.
    icalproperty_set_value(p, kind == ICAL_URL_PROPERTY ? icalvalue_new_uri(utf8.constData()) : icalvalue_new_text(utf8.constData()));
    icalcomponent_add_property(c, p);
}

icalproperty *xProperty(const char *name, const QByteArray &value)
{
    icalproperty *p = icalproperty_new_x(value.constData());
    icalproperty_set_x_name(p, name);
    return p;
}

void addXParameter(icalproperty *p, const char *name, const QByteArray &value)
{
    icalparameter *param = icalparameter_new_x(value.constData());
    icalparameter_set_xname(param, name);
    // The property owns the parameter from here on.
    icalproperty_add_parameter(p, param);
}

// The calendar day of an instant on the default zone's clock, as a date without a time.
icaltimetype dateOf(double seconds)
{
    return ZoneRef().toWall(seconds, defaultTimeZone(), true);
}

} // namespace

ItemWriter::ItemWriter(const QByteArray &original)
{
    // Comes before any parsing here, as readItem() runs only later and only for an existing file.
    ensureLibicalSetUp();
    // m_original stays empty in this case, which tells text() that there is nothing to merge with.
    if (original.isEmpty()) {
        m_root = icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                     icalproperty_new_prodid("-//Almander//Helper//EN"), nullptr);
        return;
    }
    m_root = parseICalendarText(original);
    // Text that is no calendar leaves m_root null; the editing methods need it non-null.
    if (m_root && icalcomponent_isa(m_root) != ICAL_VCALENDAR_COMPONENT) {
        icalcomponent_free(m_root);
        m_root = nullptr;
    }
    if (m_root) {
        // Read a second time for the master's start and zone: recurrence ids are compared on that
        // clock, and new RECURRENCE-ID and EXDATE values take its form.
        const ReadResult r = readItem(original, QStringLiteral("edit"));
        if (r.file && r.file->master)
            m_masterStart = r.file->master->start;
        // libical's text of the file as it is: what an edit leaves equal to it keeps the file's bytes.
        m_original = original;
        // Must run before any edit. serialize() may add missing VTIMEZONEs to the tree; as they
        // are then in the baseline too, they don't look like a change of the caller's.
        m_baseline = serialize();
    }
}

ItemWriter::~ItemWriter()
{
    if (m_root)
        icalcomponent_free(m_root);
}

// Returns the first component of the kind without a RECURRENCE-ID, or adds a new one with the
// given UID. override(), addExdate() and endRulesBefore() pass an empty UID, so they count on a
// master being there.
icalcomponent *ItemWriter::master(icalcomponent_kind kind, const QString &uid)
{
    for (icalcomponent *c = icalcomponent_get_first_component(m_root, kind); c; c = icalcomponent_get_next_component(m_root, kind))
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            return c;
    icalcomponent *c = icalcomponent_new(kind);
    icalcomponent_add_property(c, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_component(m_root, c);
    return c;
}

// The RECURRENCE-ID as a wall time on the master's clock, without a zone; a null time for the
// master itself. If the master runs at 09:00 Berlin time in summer, an id of 070000Z becomes
// 09:00.
icaltimetype ItemWriter::recurrenceWall(icalcomponent *c) const
{
    icalproperty *p = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    if (!p)
        return icaltime_null_time();
    icaltimetype rid = icalproperty_get_recurrenceid(p);
    // Another program may write it in UTC: compare on the master's clock.
    if (icaltime_is_utc(rid) && !m_masterStart.isDate() && !m_masterStart.zone.isFloating()) {
        rid.zone = nullptr;
        rid = m_masterStart.zone.toWall(ZoneRef::utc().toAbsolute(rid, defaultTimeZone()), defaultTimeZone(), false);
    }
    rid.zone = nullptr;
    return rid;
}

bool ItemWriter::sameOccurrence(icalcomponent *c, const icaltimetype &wall) const
{
    const icaltimetype rid = recurrenceWall(c);
    if (icaltime_is_null_time(rid))
        return false;
    // The division drops the time digits of the key. If either side is a date, only the days are
    // compared, so an id given as a date matches the occurrence at 09:00 that day.
    return rid.is_date || wall.is_date ? wallKey(rid) / 1000000 == wallKey(wall) / 1000000 : wallKey(rid) == wallKey(wall);
}

// Builds a time property in the form the zone calls for: a bare date, a UTC time, a time with
// TZID, or a floating time with neither. Any zone inside the wall value is ignored.
icalproperty *ItemWriter::wallProperty(icalproperty_kind kind, const icaltimetype &wall, const ZoneRef &zone)
{
    icaltimetype t = wall;
    t.zone = nullptr;
    icalproperty *p = icalproperty_new(kind);
    if (t.is_date) {
        icalproperty_set_value(p, icalvalue_new_date(t));
        return p;
    }
    if (zone.kind() == ZoneRef::Kind::Utc)
        t = withUtc(t);
    icalproperty_set_value(p, icalvalue_new_datetime(t));
    if (zone.kind() == ZoneRef::Kind::Named || zone.kind() == ZoneRef::Kind::Custom) {
        icalproperty_add_parameter(p, icalparameter_new_tzid(zone.tzid().constData()));
        // Noted so that serialize() adds a VTIMEZONE for it. Custom zones are not noted here.
        if (zone.kind() == ZoneRef::Kind::Named && !m_zonesUsed.contains(zone.tzid()))
            m_zonesUsed.append(zone.tzid());
    }
    return p;
}

icalproperty *ItemWriter::timeProperty(icalproperty_kind kind, double seconds, const QTimeZone &zone, bool isDate)
{
    if (isDate)
        return wallProperty(kind, dateOf(seconds), ZoneRef());
    // An invalid QTimeZone stands for floating time, which is worked out on the default zone's
    // clock.
    const ZoneRef ref = !zone.isValid() ? ZoneRef() : zone == QTimeZone::utc() ? ZoneRef::utc() : ZoneRef::named(zone);
    return wallProperty(kind, ref.toWall(seconds, defaultTimeZone(), false), ref);
}

// Finds the override for an occurrence. Without one it returns null, or with create set adds a
// clone of the master, which brings along the title, alarms and UID. The clone's DTSTART and DTEND
// are still the master's until setTimes() replaces them.
icalcomponent *ItemWriter::override(const icaltimetype &occurrenceWall, bool create)
{
    for (icalcomponent *c = icalcomponent_get_first_component(m_root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(m_root, ICAL_VEVENT_COMPONENT))
        if (sameOccurrence(c, occurrenceWall))
            return c;
    if (!create)
        return nullptr;
    icalcomponent *m = master(ICAL_VEVENT_COMPONENT, QString());
    icalcomponent *c = icalcomponent_new_clone(m);
    // An override stands for a single occurrence, so the properties that make a series must go.
    for (icalproperty_kind k : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY})
        removeAll(c, k);
    icaltimetype rid = occurrenceWall;
    // RECURRENCE-ID takes the form of the master's DTSTART: a date for an all-day series,
    // otherwise a time in the master's zone.
    rid.is_date = m_masterStart.isDate();
    icalcomponent_add_property(c, wallProperty(ICAL_RECURRENCEID_PROPERTY, rid, m_masterStart.zone));
    icalcomponent_add_component(m_root, c);
    return c;
}

void ItemWriter::removeOverride(const icaltimetype &occurrenceWall)
{
    if (icalcomponent *c = override(occurrenceWall, false)) {
        icalcomponent_remove_component(m_root, c);
        icalcomponent_free(c);
    }
}

// Detaches the overrides at or after the occurrence and returns them. The caller owns them then,
// and must give them to a tree, as addComponent() does, or free them.
QList<icalcomponent *> ItemWriter::takeOverridesFrom(const icaltimetype &occurrenceWall)
{
    QList<icalcomponent *> out;
    std::vector<icalcomponent *> gone;
    for (icalcomponent *c = icalcomponent_get_first_component(m_root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(m_root, ICAL_VEVENT_COMPONENT)) {
        const icaltimetype rid = recurrenceWall(c);
        if (icaltime_is_null_time(rid))
            continue;
        // The key alone would miss an id given as a date: its time counts as midnight, before an
        // occurrence at 09:00 on the same day. sameOccurrence() catches that case.
        if (wallKey(rid) >= wallKey(occurrenceWall) || sameOccurrence(c, occurrenceWall))
            gone.push_back(c);
    }
    for (icalcomponent *c : gone) {
        icalcomponent_remove_component(m_root, c);
        out.append(c);
    }
    return out;
}

// Leaves one occurrence out of the series. The value takes the form and zone of the master's
// DTSTART, since an EXDATE of another type would not match the occurrence.
void ItemWriter::addExdate(const icaltimetype &occurrenceWall)
{
    icalcomponent *m = master(ICAL_VEVENT_COMPONENT, QString());
    icaltimetype t = occurrenceWall;
    t.is_date = m_masterStart.isDate();
    icalproperty *p = wallProperty(ICAL_EXDATE_PROPERTY, t, m_masterStart.zone);
    icalcomponent_add_property(m, p);
    stamp(m);
}

// Copies the master's excluded times from the occurrence on, itself included, without zones. The
// properties stay where they are.
QList<icaltimetype> ItemWriter::exdatesFrom(const icaltimetype &occurrenceWall) const
{
    QList<icaltimetype> out;
    for (icalcomponent *c = icalcomponent_get_first_component(m_root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(m_root, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            continue;
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
            icaltimetype t = icalproperty_get_exdate(p);
            t.zone = nullptr;
            if (wallKey(t) >= wallKey(occurrenceWall))
                out.append(t);
        }
    }
    return out;
}

// Makes each rule of the master end just before the given occurrence. UNTIL includes its own
// moment, so it must lie before the occurrence, not on it.
void ItemWriter::endRulesBefore(const icaltimetype &occurrenceWall, double occurrenceStart)
{
    icalcomponent *m = master(ICAL_VEVENT_COMPONENT, QString());
    std::vector<icalrecurrencetype> rules;
    for (icalproperty *p = icalcomponent_get_first_property(m, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(m, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype r = icalproperty_get_rrule(p);
        // The pointer belongs to the property that removeAll() frees below; the copied rule must
        // not keep it.
        r.rscale = nullptr;
        rules.push_back(r);
    }
    removeAll(m, ICAL_RRULE_PROPERTY);
    for (icalrecurrencetype r : rules) {
        // A rule may carry COUNT or UNTIL but not both.
        r.count = 0;
        if (m_masterStart.isDate()) {
            // For an all-day series UNTIL is a date: an occurrence on the 10th gives the 9th, and
            // one on the 1st gives the last day of the month before.
            const QDate day = QDate(occurrenceWall.year, occurrenceWall.month, occurrenceWall.day).addDays(-1);
            icaltimetype u = icaltime_null_date();
            u.year = day.year();
            u.month = day.month();
            u.day = day.day();
            r.until = u;
        } else {
            // With times, UNTIL is in UTC and one second earlier: an occurrence that starts at
            // 07:00:00Z gives 065959Z.
            r.until = withUtc(ZoneRef::utc().toWall(occurrenceStart - 1, QTimeZone::utc(), false));
        }
        icalcomponent_add_property(m, icalproperty_new_rrule(r));
    }
    stamp(m);
}

// The tree takes ownership, so the caller must not free the component afterwards.
void ItemWriter::addComponent(icalcomponent *c) { icalcomponent_add_component(m_root, c); }

// Unlike addExdate(), works on a component and zone of the caller's choice and leaves the time
// stamps alone.
void ItemWriter::addExdateTo(icalcomponent *c, const icaltimetype &wall, const ZoneRef &zone)
{
    icalcomponent_add_property(c, wallProperty(ICAL_EXDATE_PROPERTY, wall, zone));
}

// Overrides get the UID as well as the master: readItem() skips a component whose UID differs from
// the first one's.
void ItemWriter::setUid(const QString &uid)
{
    for (icalcomponent *c = icalcomponent_get_first_component(m_root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(m_root, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind k = icalcomponent_isa(c);
        if (k != ICAL_VEVENT_COMPONENT && k != ICAL_VTODO_COMPONENT)
            continue;
        removeAll(c, ICAL_UID_PROPERTY);
        icalcomponent_add_property(c, icalproperty_new_uid(uid.toUtf8().constData()));
    }
}

namespace {

// The property's time set to now in the form the file gives it, in its place and with its
// parameters: UTC, the wall time of the zone its TZID names, a floating wall time (the default
// zone's) or a date. A missing property is added in UTC; further copies are dropped.
void restamp(icalcomponent *c, icalproperty_kind kind, double now)
{
    const icaltimetype utcNow = withUtc(ZoneRef::utc().toWall(now, QTimeZone::utc(), false));
    icalproperty *p = icalcomponent_get_first_property(c, kind);
    if (!p) {
        p = icalproperty_new(kind);
        icalproperty_set_value(p, icalvalue_new_datetime(utcNow));
        icalcomponent_add_property(c, p);
        return;
    }
    std::vector<icalproperty *> extra;
    for (icalproperty *q = icalcomponent_get_next_property(c, kind); q; q = icalcomponent_get_next_property(c, kind))
        extra.push_back(q);
    // Removed in a second pass, so the walk above is over before the property list changes.
    for (icalproperty *q : extra) {
        icalcomponent_remove_property(c, q);
        icalproperty_free(q);
    }
    icalvalue *v = icalproperty_get_value(p);
    const bool date = v && icalvalue_isa(v) == ICAL_DATE_VALUE;
    const icaltimetype old = v && icalvalue_isa(v) == ICAL_DATETIME_VALUE ? icalvalue_get_datetime(v) : icaltime_null_time();
    const char *tzid = icalproperty_get_parameter_as_string(p, "TZID");
    // A TZID that Qt doesn't know gives an invalid zone and leads to the UTC case below.
    const QTimeZone zone = tzid ? QTimeZone(QByteArray(tzid)) : QTimeZone();
    icaltimetype t = utcNow;
    if (date) {
        t = ZoneRef().toWall(now, defaultTimeZone(), true);
    } else if (tzid && zone.isValid()) {
        t = ZoneRef::named(zone).toWall(now, zone, false);
        // With the zone cleared the value is written without a Z; the TZID parameter that stays
        // names the clock.
        t.zone = nullptr;
    } else if (tzid) {
        // A zone nobody knows: the time in UTC, without the name.
        icalproperty_remove_parameter_by_kind(p, ICAL_TZID_PARAMETER);
    } else if (v && !icaltime_is_null_time(old) && !icaltime_is_utc(old)) {
        t = ZoneRef().toWall(now, defaultTimeZone(), false);
        t.zone = nullptr;
    }
    // Setting a new value on the same property keeps its position and its other parameters.
    icalproperty_set_value(p, date ? icalvalue_new_date(t) : icalvalue_new_datetime(t));
}

} // namespace

void ItemWriter::stamp(icalcomponent *c)
{
    // iCalendar times have whole seconds. Both stamps use the one value, so they name the same
    // moment.
    const double now = std::floor(km::Date::now().seconds());
    restamp(c, ICAL_LASTMODIFIED_PROPERTY, now);
    restamp(c, ICAL_DTSTAMP_PROPERTY, now);
}

void ItemWriter::setTimes(icalcomponent *c, const EventFields &f)
{
    removeAll(c, ICAL_DTSTART_PROPERTY);
    removeAll(c, ICAL_DTEND_PROPERTY);
    // DTEND and DURATION exclude each other, and DTEND is written below in either case.
    removeAll(c, ICAL_DURATION_PROPERTY);
    if (f.allDay) {
        const icaltimetype first = dateOf(f.start);
        // An end handed in as the last day's 23:59:59 (or any time in it) means the next midnight.
        const icaltimetype endWall = ZoneRef().toWall(f.end, defaultTimeZone(), false);
        // DTEND of an all-day event is the first day after it. An end at 23:59:59 on the 3rd
        // becomes the 4th, while an end at midnight of the 4th stays the 4th.
        QDate last(endWall.year, endWall.month, endWall.day);
        if (endWall.hour || endWall.minute || endWall.second)
            last = last.addDays(1);
        const QDate firstDay(first.year, first.month, first.day);
        // An end on or before the first day would leave an empty event, so it lasts at least one
        // day.
        if (last <= firstDay)
            last = firstDay.addDays(1);
        icaltimetype end = icaltime_null_date();
        end.year = last.year();
        end.month = last.month();
        end.day = last.day();
        icalcomponent_add_property(c, wallProperty(ICAL_DTSTART_PROPERTY, first, ZoneRef()));
        icalcomponent_add_property(c, wallProperty(ICAL_DTEND_PROPERTY, end, ZoneRef()));
        return;
    }
    icalcomponent_add_property(c, timeProperty(ICAL_DTSTART_PROPERTY, f.start, f.zone, false));
    // An end before the start is raised to the start, which gives an event of no length.
    icalcomponent_add_property(c, timeProperty(ICAL_DTEND_PROPERTY, std::max(f.start, f.end), f.zone, false));
}

void ItemWriter::setRules(icalcomponent *c, const QList<EKRecurrenceRule> &rules, bool allDay)
{
    removeAll(c, ICAL_RRULE_PROPERTY);
    for (const EKRecurrenceRule &rule : rules) {
        icalrecurrencetype r = rule.toIcal();
        if (rule.recurrenceEnd() && rule.recurrenceEnd()->endDate) {
            const double until = rule.recurrenceEnd()->endDate->seconds();
            // UNTIL must have the type of the start: a date for all-day items, otherwise a UTC
            // time.
            r.until = allDay ? dateOf(until) : withUtc(ZoneRef::utc().toWall(until, QTimeZone::utc(), false));
        }
        icalcomponent_add_property(c, icalproperty_new_rrule(r));
    }
}

// Replaces all alarms of the component. relatedToEnd makes each relative offset count from the
// end: reminders pass true, so theirs count from the due time, and events pass false, which leaves
// the choice to the alarm.
void ItemWriter::setAlarms(icalcomponent *c, const QList<EKAlarm> &alarms, bool relatedToEnd, const QString &title)
{
    for (icalcomponent *a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
        icalcomponent_remove_component(c, a);
        icalcomponent_free(a);
    }
    for (const EKAlarm &alarm : alarms) {
        icalcomponent *a = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        // A DISPLAY alarm needs a DESCRIPTION, so an item without a title gets a fixed word.
        const QByteArray text = (title.isEmpty() ? QStringLiteral("Reminder") : title).toUtf8();
        icalcomponent_add_property(a, icalproperty_new_description(text.constData()));
        icaltriggertype trigger;
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_null_duration();
        icalproperty *tp = nullptr;
        if (alarm.absoluteDate()) {
            trigger.time = withUtc(ZoneRef::utc().toWall(alarm.absoluteDate()->seconds(), QTimeZone::utc(), false));
            tp = icalproperty_new_trigger(trigger);
            // TRIGGER holds a duration by default, so an absolute time has to name its type.
            icalproperty_add_parameter(tp, icalparameter_new_value(ICAL_VALUE_DATETIME));
        } else {
            // The cast drops fractions of a second: -900.5 becomes -900, written as -PT15M.
            trigger.duration = icaldurationtype_from_int(int(alarm.relativeOffset()));
            tp = icalproperty_new_trigger(trigger);
            icalproperty_add_parameter(tp, icalparameter_new_related(relatedToEnd || alarm.isRelatedToEnd() ? ICAL_RELATED_END : ICAL_RELATED_START));
        }
        icalcomponent_add_property(a, tp);
        if (const auto &loc = alarm.structuredLocation()) {
            // Without coordinates the value stays a bare "geo:", which ItemReader reads back as a
            // place with a title and radius only.
            QByteArray geo = "geo:";
            if (loc->geoLocation())
                geo += QByteArray::number(loc->geoLocation()->latitude, 'g', 12) + ','
                    + QByteArray::number(loc->geoLocation()->longitude, 'g', 12);
            icalproperty *lp = xProperty("X-APPLE-STRUCTURED-LOCATION", geo);
            icalproperty_add_parameter(lp, icalparameter_new_value(ICAL_VALUE_URI));
            addXParameter(lp, "X-APPLE-RADIUS", QByteArray::number(loc->radius(), 'g', 12));
            addXParameter(lp, "X-TITLE", loc->title().toUtf8());
            icalcomponent_add_property(a, lp);
        }
        if (alarm.proximity() == EKAlarmProximityEnter || alarm.proximity() == EKAlarmProximityLeave)
            icalcomponent_add_property(a, xProperty("X-APPLE-PROXIMITY", alarm.proximity() == EKAlarmProximityEnter ? "ARRIVE" : "DEPART"));
        icalcomponent_add_component(c, a);
    }
}

// Writes the event's fields into the component. A null read writes them all; withRules false
// leaves the rules alone, whatever f holds.
void ItemWriter::applyEvent(icalcomponent *c, const EventFields &f, bool withRules, const EventFields *read)
{
    // With the fields as read, only those that differ are written.
    const auto differs = [&](auto member) { return !read || f.*member != read->*member; };
    if (differs(&EventFields::title))
        setText(c, ICAL_SUMMARY_PROPERTY, f.title);
    if (differs(&EventFields::notes))
        setText(c, ICAL_DESCRIPTION_PROPERTY, f.notes);
    if (differs(&EventFields::location))
        setText(c, ICAL_LOCATION_PROPERTY, f.location);
    if (differs(&EventFields::url))
        setText(c, ICAL_URL_PROPERTY, f.url);
    // Start, end, all-day flag and zone together decide the form of DTSTART and DTEND, so a change
    // to one rewrites both.
    if (differs(&EventFields::start) || differs(&EventFields::end) || differs(&EventFields::allDay) || differs(&EventFields::zone))
        setTimes(c, f);
    if (differs(&EventFields::status)) {
        removeAll(c, ICAL_STATUS_PROPERTY);
        static const icalproperty_status statuses[] = {ICAL_STATUS_NONE, ICAL_STATUS_CONFIRMED, ICAL_STATUS_TENTATIVE, ICAL_STATUS_CANCELLED};
        // Only 1 to 3 give a line; 0 and other values leave the event without STATUS.
        if (f.status >= 1 && f.status <= 3)
            icalcomponent_add_property(c, icalproperty_new_status(statuses[f.status]));
    }
    // A negative availability leaves both properties as the file has them. Otherwise 1 is written
    // as transparent and other values as opaque, with 2 and 3 told apart by the X property as
    // TENTATIVE and OOF. The old X line goes first, or it could contradict the new TRANSP.
    if (f.availability >= 0 && differs(&EventFields::availability)) {
        removeAll(c, ICAL_TRANSP_PROPERTY);
        removeX(c, "X-MICROSOFT-CDO-BUSYSTATUS");
        icalcomponent_add_property(c, icalproperty_new_transp(f.availability == 1 ? ICAL_TRANSP_TRANSPARENT : ICAL_TRANSP_OPAQUE));
        if (f.availability == 2 || f.availability == 3)
            icalcomponent_add_property(c, xProperty("X-MICROSOFT-CDO-BUSYSTATUS", f.availability == 2 ? "TENTATIVE" : "OOF"));
    }
    if (withRules && differs(&EventFields::rules))
        setRules(c, f.rules, f.allDay);
    if (differs(&EventFields::alarms))
        setAlarms(c, f.alarms, false, f.title);
    // Runs even when no field differs, so a call always renews the time stamps.
    stamp(c);
}

void ItemWriter::applyReminder(icalcomponent *c, const ReminderFields &f, const ReminderFields *read)
{
    // With the fields as read, only those that differ are written.
    const auto differs = [&](auto member) { return !read || f.*member != read->*member; };
    if (differs(&ReminderFields::title))
        setText(c, ICAL_SUMMARY_PROPERTY, f.title);
    if (differs(&ReminderFields::notes))
        setText(c, ICAL_DESCRIPTION_PROPERTY, f.notes);
    if (differs(&ReminderFields::location))
        setText(c, ICAL_LOCATION_PROPERTY, f.location);
    if (differs(&ReminderFields::url))
        setText(c, ICAL_URL_PROPERTY, f.url);
    // Writes one date property, or just removes the old one when year, month or day is missing.
    // Without an hour the value is a date; with one, missing minutes and seconds count as 0, and
    // without a valid time zone the time is floating.
    auto components = [this, c](icalproperty_kind kind, const std::optional<DateComponents> &dc) {
        removeAll(c, kind);
        if (!dc || !dc->year || !dc->month || !dc->day)
            return;
        icaltimetype t = icaltime_null_time();
        t.year = *dc->year;
        t.month = *dc->month;
        t.day = *dc->day;
        ZoneRef zone;
        if (dc->hour) {
            t.hour = *dc->hour;
            t.minute = dc->minute.value_or(0);
            t.second = dc->second.value_or(0);
            if (dc->timeZone.isValid())
                zone = dc->timeZone == QTimeZone::utc() ? ZoneRef::utc() : ZoneRef::named(dc->timeZone);
        } else {
            t.is_date = 1;
        }
        icalcomponent_add_property(c, wallProperty(kind, t, zone));
    };
    // Start and due are written as a pair, and DURATION goes because a to-do can't have it beside
    // DUE.
    if (differs(&ReminderFields::start) || differs(&ReminderFields::due)) {
        components(ICAL_DTSTART_PROPERTY, f.start);
        components(ICAL_DUE_PROPERTY, f.due);
        removeAll(c, ICAL_DURATION_PROPERTY);
    }
    // STATUS and COMPLETED are replaced together, so a reopened reminder keeps no old completion
    // time. A completed one without a date gets the current time.
    if (differs(&ReminderFields::completed) || differs(&ReminderFields::completionDate)) {
        removeAll(c, ICAL_STATUS_PROPERTY);
        removeAll(c, ICAL_COMPLETED_PROPERTY);
        if (f.completed) {
            icalcomponent_add_property(c, icalproperty_new_status(ICAL_STATUS_COMPLETED));
            const double when = f.completionDate.value_or(km::Date::now().seconds());
            icalcomponent_add_property(c, icalproperty_new_completed(withUtc(ZoneRef::utc().toWall(when, QTimeZone::utc(), false))));
        } else {
            icalcomponent_add_property(c, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        }
    }
    if (differs(&ReminderFields::priority)) {
        removeAll(c, ICAL_PRIORITY_PROPERTY);
        // 0 means no priority, which is written as no line at all.
        if (f.priority > 0)
            icalcomponent_add_property(c, icalproperty_new_priority(std::clamp(f.priority, 0, 9)));
    }
    // A change of the due date rewrites the rules too, since UNTIL is a date or a time depending
    // on whether the due date has an hour.
    if (differs(&ReminderFields::rules) || differs(&ReminderFields::due))
        setRules(c, f.rules, f.due && !f.due->hour);
    if (differs(&ReminderFields::alarms))
        setAlarms(c, f.alarms, true, f.title);
    stamp(c);
}

namespace {

// libical's parser splits "CATEGORIES:a,b" into one property per value; other programs read
// only one of them back. Adjacent lines of a list property with the same parameters are joined
// again (the values are escaped text already), then lines are folded at 75 octets.
QByteArray joinListProperties(const QByteArray &text)
{
    QByteArray unfolded = text;
    // Folded lines are joined first, so that names and values can be compared whole.
    unfolded.replace("\r\n ", "");
    const QList<QByteArray> lines = unfolded.split('\n');
    QList<QByteArray> out;
    // The part before the first colon, that is the name with its parameters; a line without a
    // colon gives an empty head.
    auto head = [](const QByteArray &line) {
        const qsizetype colon = line.indexOf(':');
        return colon < 0 ? QByteArray() : line.left(colon);
    };
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray h = head(line);
        const bool list = h.startsWith("CATEGORIES") || h.startsWith("RESOURCES");
        // "CATEGORIES:a" followed by "CATEGORIES:b" becomes "CATEGORIES:a,b". With differing
        // parameters, or another line between them, they stay apart.
        if (list && !out.isEmpty() && head(out.last()) == h) {
            out.last() += ',' + line.mid(h.size() + 1);
            continue;
        }
        out.append(line);
    }
    QByteArray result;
    for (const QByteArray &line : out) {
        if (line.isEmpty())
            continue;
        // Fold without splitting a UTF-8 sequence.
        qsizetype start = 0, width = 75;
        // The space that opens a continuation line counts towards its 75 octets, so later pieces
        // take 74. A line of 160 ASCII characters is split into 75, 74 and 11.
        while (line.size() - start > width) {
            qsizetype cut = start + width;
            // Bytes of the form 10xxxxxx continue a character; the cut moves back to the byte that
            // starts it.
            while (cut > start && (uchar(line[cut]) & 0xC0) == 0x80)
                --cut;
            if (cut == start)
                cut = start + width; // no sequence start in reach (bytes that are not UTF-8)
            result += line.mid(start, cut - start) + "\r\n ";
            start = cut;
            width = 74;
        }
        result += line.mid(start) + "\r\n";
    }
    return result;
}

} // namespace

// The bytes to write. A new item is returned as serialized. For an existing file a merge that
// fails sets m_refused and gives an empty array, which must not be written as the file's content.
QByteArray ItemWriter::text()
{
    const QByteArray edited = serialize();
    if (m_original.isEmpty())
        return edited;
    const std::optional<QByteArray> merged = mergeByProperty(m_original, m_baseline, edited);
    m_refused = !merged;
    return merged.value_or(QByteArray());
}

namespace {

// The earliest date-time, in UTC, of the items' properties in the zone (nullopt: none).
std::optional<icaltimetype> firstUseOfZone(const std::vector<icalcomponent *> &items, const QByteArray &tzid,
                                           icaltimezone *zone)
{
    std::optional<icaltimetype> first;
    // Passes itself along as an argument because a lambda can't name itself; the recursion reaches
    // the alarms inside the items.
    const auto visit = [&](icalcomponent *c, const auto &self) -> void {
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            const char *id = icalproperty_get_parameter_as_string(p, "TZID");
            icalvalue *v = id && tzid == id ? icalproperty_get_value(p) : nullptr;
            if (!v || icalvalue_isa(v) != ICAL_DATETIME_VALUE)
                continue;
            icaltimetype t = icalvalue_get_datetime(v);
            if (icaltime_is_null_time(t) || t.is_date)
                continue;
            // The value carries no zone of its own here, and the conversion to UTC needs one. Only
            // in UTC can times from before and after a clock change be compared.
            t.zone = zone;
            t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
            if (!first || icaltime_compare(t, *first) < 0)
                first = t;
        }
        for (icalcomponent *child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
            self(child, self);
    };
    for (icalcomponent *c : items)
        visit(c, visit);
    return first;
}

} // namespace

// Turns the tree into text after adding the VTIMEZONEs it lacks. The added zones stay in the tree,
// so a later call finds them present and doesn't add them again.
QByteArray ItemWriter::serialize()
{
    // Every zone the file names gets its VTIMEZONE, not only those this edit wrote.
    for (icalcomponent *c = icalcomponent_get_first_component(m_root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(m_root, ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(c) == ICAL_VTIMEZONE_COMPONENT)
            continue;
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            const char *tzid = icalproperty_get_parameter_as_string(p, "TZID");
            // Names that Qt doesn't know are passed over; if the file defines such a zone itself,
            // that VTIMEZONE stays as it is.
            if (tzid && !m_zonesUsed.contains(tzid) && QTimeZone::isTimeZoneIdAvailable(tzid))
                m_zonesUsed.append(tzid);
        }
    }
    // Zones first: take the items out, add the missing VTIMEZONEs, put the items back.
    std::vector<icalcomponent *> items;
    for (icalcomponent *c = icalcomponent_get_first_component(m_root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(m_root, ICAL_ANY_COMPONENT))
        if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT)
            items.push_back(c);
    // Detached, not freed: items holds the only pointers until the last loop gives them back to
    // the tree in the same order.
    for (icalcomponent *c : items)
        icalcomponent_remove_component(m_root, c);
    for (const QByteArray &tzid : m_zonesUsed) {
        bool present = false;
        for (icalcomponent *z = icalcomponent_get_first_component(m_root, ICAL_VTIMEZONE_COMPONENT); z && !present;
             z = icalcomponent_get_next_component(m_root, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty *p = icalcomponent_get_first_property(z, ICAL_TZID_PROPERTY);
            present = p && tzid == icalproperty_get_tzid(p);
        }
        if (present)
            continue;
        std::lock_guard lock(g_builtinMutex);
        icaltimezone *builtin = icaltimezone_get_builtin_timezone(tzid.constData());
        icalcomponent *zc = builtin ? icaltimezone_get_component(builtin) : nullptr;
        // Without a built-in definition the zone gets no VTIMEZONE, though the properties still
        // name it.
        if (!zc)
            continue;
        // The built-in component is shared by the whole process, so only a clone may be shortened
        // and renamed.
        icalcomponent *copy = icalcomponent_new_clone(zc);
        // The observances from the zone's first use in the items on, not the zone's whole history.
        if (const std::optional<icaltimetype> first = firstUseOfZone(items, tzid, builtin))
            icaltimezone_truncate_vtimezone(copy, *first, icaltime_null_time(), 0);
        // libical gives its built-in zones a TZID of its own. The clone must carry the exact name
        // the properties use, or they would refer to a zone the file doesn't define.
        removeAll(copy, ICAL_TZID_PROPERTY);
        icalcomponent_add_property(copy, icalproperty_new_tzid(tzid.constData()));
        removeX(copy, "X-LIC-LOCATION");
        icalcomponent_add_component(m_root, copy);
    }
    for (icalcomponent *c : items)
        icalcomponent_add_component(m_root, c);
    // The _r form returns memory that belongs to the caller, so it is copied and then freed with
    // libical's own function.
    char *s = icalcomponent_as_ical_string_r(m_root);
    QByteArray out(s);
    icalmemory_free_buffer(s);
    return joinListProperties(out);
}

namespace {

// An item is a visible .ics file directly in its folder: a slash would lead to another folder, and
// FolderWatcher ignores names that start with a dot.
bool isPlainItemName(const QString &name)
{
    return name.endsWith(QLatin1String(".ics")) && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && name.size() > 4;
}

// Reads errno, so it must run before another system call can change it.
km::Error ioError(const QString &what, const QString &path)
{
    return makeError(IOFailure, QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))), path);
}

km::Error conflictError(const QString &path)
{
    return makeError(Conflict, QStringLiteral("%1 was changed by another program since it was read").arg(path), path);
}

// An empty error means the file on disk still has the stamp the caller expects.
km::Error checkUnchanged(const QString &path, const FileStamp &expected)
{
    return stampOf(path) == expected ? km::Error() : conflictError(path);
}

// Makes a removed directory entry last through a crash. Failure is not reported: the file is
// already gone by then.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace {

// Temporary file (hidden, so no reader takes it for an item), fsync, then it takes the path in one
// step with the file there, which is checked and put back when it is not the version expected (so
// an outside edit made at any moment stays), folder fsync.
km::Error writeReplacing(const QString &folder, const QString &name, const QByteArray &bytes,
                         const std::optional<FileStamp> &expected, FileStamp *written)
{
    const QString path = folder + QLatin1Char('/') + name;
    // Catches a change that is already there before a temporary file is written. acceptReplaced
    // below checks again at the moment of the exchange, for a change made in between.
    if (expected)
        if (km::Error e = checkUnchanged(path, *expected))
            return e;
    km::AtomicWriteOptions options;
    km::Error conflict;
    if (expected)
        options.acceptReplaced = [&](const struct stat *replaced) {
            // No file at the path counts as an empty stamp. A caller that expects FileStamp{} thus
            // asks for a new file, and gets a conflict if one is already there.
            if ((replaced ? stampOfStat(*replaced) : FileStamp{}) == *expected)
                return true;
            conflict = conflictError(path);
            return false;
        };
    const km::AtomicWriteResult r = km::writeFileAtomically(path, bytes, options);
    // ioError() takes its text from errno, so the error of the failed step is put back there.
    errno = r.error;
    switch (r.failedStep) {
    case km::AtomicWriteResult::None:
        break;
    case km::AtomicWriteResult::Create:
        // No temporary file yet when its folder is missing: the item's path says where.
        return ioError(QStringLiteral("Cannot create"), r.temporaryPath.isEmpty() ? path : r.temporaryPath);
    case km::AtomicWriteResult::Mode:
        return ioError(QStringLiteral("Cannot set the mode of"), r.temporaryPath);
    case km::AtomicWriteResult::Write:
    case km::AtomicWriteResult::Close:
        return ioError(QStringLiteral("Cannot write"), r.temporaryPath);
    case km::AtomicWriteResult::Stopped:
        // Filled by acceptReplaced when it refused the file it found.
        return conflict;
    case km::AtomicWriteResult::Rename:
        return ioError(QStringLiteral("Cannot replace"), path);
    }
    // The version written is taken from the file itself, before it is in place: a program that
    // replaces it right after the rename makes a version this one is not, so the next edit sees it.
    if (written)
        *written = stampOfStat(r.written);
    return {};
}

} // namespace

// Writes an item file only if the path still holds the expected version. On success, written, if
// not null, receives the stamp to expect at the next edit.
km::Error replaceFileAtomically(const QString &folder, const QString &fileName, const QByteArray &bytes,
                                const FileStamp &expected, FileStamp *written)
{
    if (!isPlainItemName(fileName))
        return makeError(InvalidPath, QStringLiteral("Not an item file name: %1").arg(fileName));
    return writeReplacing(folder, fileName, bytes, expected, written);
}

// Without an expected stamp this replaces whatever is there, and the name doesn't have to be that
// of an item.
km::Error replaceMetadataFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    return writeReplacing(folder, name, bytes, std::nullopt, nullptr);
}

km::Error removeFileChecked(const QString &folder, const QString &fileName, const FileStamp &expected)
{
    if (!isPlainItemName(fileName))
        return makeError(InvalidPath, QStringLiteral("Not an item file name: %1").arg(fileName));
    const QString path = folder + QLatin1Char('/') + fileName;
    // Compared just before the unlink, so a file changed since it was read stays and the caller
    // gets a conflict.
    if (km::Error e = checkUnchanged(path, expected))
        return e;
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return ioError(QStringLiteral("Cannot remove"), path);
    syncFolder(folder);
    return {};
}

} // namespace km::syscal
