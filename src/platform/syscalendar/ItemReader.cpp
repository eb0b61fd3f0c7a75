/*
 * Turns the bytes of one iCalendar file into a ParsedFile, or into an error text. readItem()
 * parses the text with libical, walks the events and to-dos and lets a single ComponentReader turn
 * each into a ParsedComponent, which becomes the master or an override. What the reading can't
 * hold completely clears the file's rewritable flag instead of failing; an invalid date or a
 * missing start fails the whole file. The reader keeps resolved zones and the first invalid date
 * across components, so the date check comes after the loop.
 */
#include "platform/syscalendar/ItemReader.h"

#include "platform/base/Date.h"
#include "platform/syscalendar/LibicalText.h"
#include "platform/syscalendar/Occurrences.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <QDate>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>

namespace km::syscal {

void ensureLibicalSetUp()
{
    static std::once_flag once;
    // Errors must be non-fatal before the first parse, since libical can otherwise abort the
    // process on bad input. call_once lets several threads read files at the same time.
    std::call_once(once, [] {
        icalerror_set_errors_are_fatal(0);
        (void)icaltimezone_get_utc_timezone();
    });
}

namespace {

// Frees the whole tree when readItem() returns, so a ParsedFile must hold no pointer into it;
// time() therefore clears t.zone and component() clears rscale.
struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

QString text(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

// Whether some BYDAY entry of a rule can ever match: an ordinal counts weeks of a month (MONTHLY,
// or YEARLY with BYMONTH: at most 5) or of a year (at most 53); libical matches none in a daily
// or finer rule and ignores it in a weekly one. A rule without BYDAY passes.
bool weekdaysCanOccur(const icalrecurrencetype &r)
{
    // A weekly rule passes whatever its ordinals are, and so does a rule with an empty BYDAY list.
    if (r.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX || r.freq == ICAL_WEEKLY_RECURRENCE)
        return true;
    const bool byMonth = r.freq == ICAL_MONTHLY_RECURRENCE
        || (r.freq == ICAL_YEARLY_RECURRENCE && r.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX);
    const int most = r.freq == ICAL_YEARLY_RECURRENCE || r.freq == ICAL_MONTHLY_RECURRENCE ? (byMonth ? 5 : 53) : 0;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        // A position of 0 is a plain weekday such as MO and passes at any frequency. A monthly
        // -6FR gives -6, and 6 is over 5, so it can't match; in a yearly rule without BYMONTH the
        // limit is 53 and it passes. One entry that can match is enough.
        const int position = icalrecurrencetype_day_position(r.by_day[i]);
        if (position == 0 || std::abs(position) <= most)
            return true;
    }
    return false;
}

QByteArray parameter(icalproperty *p, const char *name)
{
    // The string belongs to libical, so it is copied at once. A missing parameter gives an empty
    // array, the same as an empty one.
    const char *v = icalproperty_get_parameter_as_string(p, name);
    return v ? QByteArray(v) : QByteArray();
}

// One reading of a component: zones resolved against its calendar, warnings naming the file.
class ComponentReader {
public:
    ComponentReader(icalcomponent *calendar, const QString &where) : m_calendar(calendar), m_where(where) {}

    // The first date or time of the reading that is no calendar date (30 February, hour 25).
    const QString &invalidDate() const { return m_invalidDate; }

    WallTime time(icalproperty *p, icaltimetype t)
    {
        // Only the first invalid value is kept, for the error text. Second 60 passes as a leap
        // second, and a null time is not an error here.
        if (!icaltime_is_null_time(t) && m_invalidDate.isEmpty()
            && (!QDate::isValid(t.year, t.month, t.day)
                || (!t.is_date && (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60))))
            m_invalidDate = QStringLiteral("%1 %2").arg(QString::fromLatin1(icalproperty_kind_to_string(icalproperty_isa(p))),
                                                         QString::fromUtf8(icalproperty_get_value_as_string(p)));
        WallTime w;
        // Asked before t.zone is cleared, because the zone pointer is what marks a time as UTC.
        const bool utc = icaltime_is_utc(t);
        t.zone = nullptr;
        w.t = t;
        // A date has no zone, so a TZID on it is ignored.
        if (t.is_date)
            return w;
        if (utc) {
            w.zone = ZoneRef::utc();
            return w;
        }
        // A time with neither UTC nor a TZID keeps the default zone of WallTime.
        const QByteArray tzid = parameter(p, "TZID");
        if (!tzid.isEmpty()) {
            auto it = m_zones.constFind(tzid);
            // Each TZID is resolved once per file, and later properties that name it take the
            // result from the cache.
            if (it == m_zones.cend())
                it = m_zones.insert(tzid, resolveTzid(tzid, m_calendar, m_where));
            w.zone = *it;
        }
        return w;
    }

    // For properties that are kept as instants. A null or invalid time gives nullopt rather than
    // failing the file, and a time not in UTC is read on the default zone's clock.
    std::optional<double> utcSeconds(icaltimetype t)
    {
        if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
            return std::nullopt;
        WallTime w;
        const bool utc = icaltime_is_utc(t);
        t.zone = nullptr;
        w.t = t;
        if (utc)
            w.zone = ZoneRef::utc();
        return w.zone.toAbsolute(w.t, defaultTimeZone());
    }

    ParsedAlarm alarm(icalcomponent *c)
    {
        ParsedAlarm a;
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            switch (icalproperty_isa(p)) {
            case ICAL_TRIGGER_PROPERTY: {
                const icaltriggertype tr = icalproperty_get_trigger(p);
                // A trigger holds either a time or a duration; a null time means the duration
                // counts. TRIGGER:-PT15M gives an offset of -900 seconds, from the start unless
                // RELATED=END.
                if (!icaltime_is_null_time(tr.time)) {
                    a.absoluteDate = utcSeconds(tr.time);
                } else {
                    a.relativeOffset = double(icaldurationtype_as_int(tr.duration));
                    a.relatedToEnd = parameter(p, "RELATED").toUpper() == "END";
                }
                break;
            }
            case ICAL_DESCRIPTION_PROPERTY:
                a.description = text(icalproperty_get_description(p));
                break;
            case ICAL_X_PROPERTY: {
                const QByteArray name = QByteArray(icalproperty_get_x_name(p)).toUpper();
                const QByteArray value = icalproperty_get_value_as_string(p);
                if (name == "X-APPLE-STRUCTURED-LOCATION") {
                    AlarmLocation &l = a.location.emplace();
                    l.title = QString::fromUtf8(parameter(p, "X-TITLE"));
                    // A missing or unreadable radius becomes 0.
                    l.radius = parameter(p, "X-APPLE-RADIUS").toDouble();
                    if (value.startsWith("geo:")) {
                        // "geo:48.2,16.4;u=10" loses its prefix, then all from the semicolon on,
                        // and splits into 48.2 and 16.4. A bare "geo:" leaves one empty part, so
                        // hasGeo stays false.
                        const QList<QByteArray> parts = value.mid(4).split(';').first().split(',');
                        bool okLat = false, okLon = false;
                        if (parts.size() >= 2) {
                            l.latitude = parts[0].toDouble(&okLat);
                            l.longitude = parts[1].toDouble(&okLon);
                        }
                        l.hasGeo = okLat && okLon;
                    }
                } else if (name == "X-APPLE-PROXIMITY") {
                    const QByteArray v = value.toUpper();
                    // 1 is arriving, 2 is leaving; any other value gives 0.
                    a.proximity = v == "ARRIVE" ? 1 : v == "DEPART" ? 2 : 0;
                }
                break;
            }
            default:
                break;
            }
        }
        return a;
    }

    // The address is the property's value as it stands, with a mailto: prefix if there is one.
    // Missing parameters become empty strings.
    static ParsedParticipant participant(icalproperty *p)
    {
        ParsedParticipant r;
        r.address = text(icalproperty_get_value_as_string(p));
        r.name = QString::fromUtf8(parameter(p, "CN"));
        r.cutype = QString::fromUtf8(parameter(p, "CUTYPE"));
        r.partstat = QString::fromUtf8(parameter(p, "PARTSTAT"));
        r.role = QString::fromUtf8(parameter(p, "ROLE"));
        return r;
    }

    // False marks the file as not rewritable.
    bool component(icalcomponent *c, ParsedComponent &out)
    {
        // Cleared by each construct below that the reading simplifies or drops; reading goes on
        // all the same.
        bool rewritable = true;
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            switch (icalproperty_isa(p)) {
            // A single-valued property that appears twice is overwritten, so the last one counts.
            // Rules, RDATE, EXDATE and attendees are collected instead.
            case ICAL_SUMMARY_PROPERTY: out.summary = text(icalproperty_get_summary(p)); break;
            case ICAL_DESCRIPTION_PROPERTY: out.description = text(icalproperty_get_description(p)); break;
            case ICAL_LOCATION_PROPERTY: out.location = text(icalproperty_get_location(p)); break;
            case ICAL_URL_PROPERTY: out.rarities().url = text(icalproperty_get_url(p)); break;
            case ICAL_STATUS_PROPERTY: out.status = text(icalproperty_get_value_as_string(p)).toUpper(); break;
            case ICAL_TRANSP_PROPERTY: out.rarities().transp = text(icalproperty_get_value_as_string(p)).toUpper(); break;
            case ICAL_DTSTART_PROPERTY: out.start = time(p, icalproperty_get_dtstart(p)); break;
            case ICAL_DTEND_PROPERTY: out.end = time(p, icalproperty_get_dtend(p)); break;
            case ICAL_DUE_PROPERTY: out.rarities().due = time(p, icalproperty_get_due(p)); break;
            case ICAL_RECURRENCEID_PROPERTY: out.rarities().recurrenceId = time(p, icalproperty_get_recurrenceid(p)); break;
            case ICAL_DURATION_PROPERTY: out.rarities().duration = icalproperty_get_duration(p); break;
            case ICAL_PRIORITY_PROPERTY: out.priority = std::clamp(icalproperty_get_priority(p), 0, 9); break;
            case ICAL_LASTMODIFIED_PROPERTY: out.lastModified = utcSeconds(icalproperty_get_lastmodified(p)); break;
            case ICAL_COMPLETED_PROPERTY: out.rarities().completed = utcSeconds(icalproperty_get_completed(p)); break;
            case ICAL_RRULE_PROPERTY: {
                icalrecurrencetype r = icalproperty_get_rrule(p);
                // Noted before the pointer is cleared: a rule on another calendar scale is left
                // out of the reading with a warning.
                const bool calendarScale = r.rscale != nullptr;
                r.rscale = nullptr; // owned by the property
                if (r.freq == ICAL_NO_RECURRENCE || calendarScale) {
                    warn(QStringLiteral("Unreadable repetition rule in %1").arg(m_where));
                    rewritable = false;
                    break;
                }
                if (!weekdaysCanOccur(r)) {
                    // Nothing past DTSTART could match (BYDAY=-6FR monthly): the event stands alone,
                    // the file keeps its rule.
                    warn(QStringLiteral("Repetition rule in %1 never repeats: BYDAY %2")
                             .arg(m_where, QString::fromUtf8(icalproperty_get_value_as_string(p)).section(QLatin1String("BYDAY="), 1).section(QLatin1Char(';'), 0, 0)));
                    rewritable = false;
                    break;
                }
                // Rules finer than a day are still read, but their file is not rewritten.
                if (r.freq == ICAL_SECONDLY_RECURRENCE || r.freq == ICAL_MINUTELY_RECURRENCE
                    || r.freq == ICAL_HOURLY_RECURRENCE)
                    rewritable = false;
                // A second rule is kept beside the first, yet also makes the file not rewritable.
                if (!out.rules.empty())
                    rewritable = false;
                out.rules.push_back(r);
                break;
            }
            case ICAL_RDATE_PROPERTY: {
                const icaldatetimeperiodtype d = icalproperty_get_rdate(p);
                if (!icaltime_is_null_time(d.time)) {
                    out.rarities().rdates.push_back(time(p, d.time));
                } else {
                    // Of a period only the start is kept; its end or length would be lost in
                    // writing, hence the flag.
                    out.rarities().rdates.push_back(time(p, d.period.start));
                    rewritable = false;
                }
                break;
            }
            case ICAL_EXDATE_PROPERTY: out.rarities().exdates.push_back(time(p, icalproperty_get_exdate(p))); break;
            case ICAL_ORGANIZER_PROPERTY: out.rarities().organizer = participant(p); break;
            case ICAL_ATTENDEE_PROPERTY: out.rarities().attendees.push_back(participant(p)); break;
            case ICAL_X_PROPERTY:
                if (QByteArray(icalproperty_get_x_name(p)).toUpper() == "X-MICROSOFT-CDO-BUSYSTATUS")
                    out.rarities().busyStatus = text(icalproperty_get_value_as_string(p)).toUpper();
                break;
            case ICAL_XLICERROR_PROPERTY:
                // What libical refused (a rule with INTERVAL=0, a COUNT out of range, a bad value)
                // is left out of the reading, and said so; the file keeps it.
                warn(QStringLiteral("Part of %1 was not read: %2")
                         .arg(m_where, QString::fromUtf8(icalproperty_get_xlicerror(p))));
                break;
            default:
                break;
            }
        }
        // Alarms are components inside the item, not properties, so they need a walk of their own.
        for (icalcomponent *a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
             a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT))
            out.alarms.push_back(alarm(a));
        out.settle(); // a COMPLETED without a value sets nothing
        return rewritable;
    }

private:
    icalcomponent *m_calendar;
    QString m_where;
    QHash<QByteArray, ZoneRef> m_zones;
    QString m_invalidDate;
};

} // namespace

namespace {
// Atomic because files may be read on several threads; relaxed order is enough for a plain count.
std::atomic<quint64> g_itemReads{0};
} // namespace

quint64 itemReadCount() { return g_itemReads.load(); }

ReadResult readItem(const QByteArray &bytes, const QString &where)
{
    ensureLibicalSetUp();
    // Counted before any check, so files that are refused count as well.
    g_itemReads.fetch_add(1, std::memory_order_relaxed);
    // libical works on C strings, where a NUL would end the text early.
    if (bytes.contains('\0'))
        return {nullptr, QStringLiteral("%1 holds a NUL byte").arg(where)};
    ComponentPtr root(parseICalendarText(bytes));
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        return {nullptr, QStringLiteral("%1 is not an iCalendar file").arg(where)};

    auto file = std::make_shared<ParsedFile>();
    icalcomponent_kind kind = ICAL_NO_COMPONENT;
    bool seenOtherUid = false;
    // One reader serves all components, so its zone cache and first invalid date cover the whole
    // file.
    ComponentReader reader(root.get(), where);
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind k = icalcomponent_isa(c);
        if (k != ICAL_VEVENT_COMPONENT && k != ICAL_VTODO_COMPONENT)
            continue;
        icalproperty *uidProp = icalcomponent_get_first_property(c, ICAL_UID_PROPERTY);
        const QString uid = uidProp ? text(icalproperty_get_uid(uidProp)) : QString();
        // The first event or to-do fixes the kind and UID of the file. A later one with another
        // kind or UID is skipped and only costs the file its rewritable flag.
        if (kind == ICAL_NO_COMPONENT) {
            kind = k;
            file->uid = uid;
        } else if (k != kind || uid != file->uid) {
            seenOtherUid = true;
            continue;
        }
        ParsedComponent pc;
        if (!reader.component(c, pc))
            file->rewritable = false;
        if (pc.isOverride()) {
            file->overrides.push_back(std::move(pc));
        } else if (file->master) {
            file->rewritable = false;
        } else {
            file->master = std::move(pc);
        }
    }
    if (kind == ICAL_NO_COMPONENT)
        return {nullptr, QStringLiteral("%1 holds no event or to-do").arg(where)};
    // One invalid date in any component that was read refuses the whole file, even if the others
    // are fine.
    if (!reader.invalidDate().isEmpty())
        return {nullptr, QStringLiteral("%1: %2 is not a valid date").arg(where, reader.invalidDate())};
    if (file->uid.isEmpty())
        file->rewritable = false;
    if (seenOtherUid)
        file->rewritable = false;
    file->kind = kind == ICAL_VTODO_COMPONENT ? ParsedFile::Kind::Todo : ParsedFile::Kind::Event;
    // Only a master event needs a start: to-dos may lack one, and so may a file that holds just
    // overrides.
    if (file->master && file->kind == ParsedFile::Kind::Event && file->master->start.isNull())
        return {nullptr, QStringLiteral("%1: the event has no start").arg(where)};
    // Needs the master and all overrides in place, so it comes last; to-dos keep the default
    // extent.
    if (file->kind == ParsedFile::Kind::Event)
        std::tie(file->extentFrom, file->extentTo) = extentOf(*file);
    return {file, {}};
}

} // namespace km::syscal
