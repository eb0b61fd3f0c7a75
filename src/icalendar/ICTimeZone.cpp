/*
 * Reads VTIMEZONE components into a list of standard and a list of daylight observances, writes
 * them back, and finds the platform zone that such a definition gives a date. A definition can
 * also be built from a platform zone: its changes in a window are listed, and the part that
 * repeats yearly becomes an open rule. For a date, setTimeZoneWithList() tries a POSIX rule, then
 * a zone made of listed changes, then a fixed offset. The listed-changes zone is worked out on
 * first use and kept under a mutex. Onsets are wall clocks on the offset before the change, and
 * turn into instants only by subtracting that offset.
 */
#include "icalendar/ICTimeZone.h"

#include "foundation/dates/ZoneCalendar.h"

#include "icalendar/NSDateLibical.h"

#include <QCollator>
#include <QDateTime>
#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

using ic::Civil;

// Only the identifier is set here, with no observances; timezoneWithTimezone() starts from this
// and fills them in.
std::shared_ptr<ICTimeZone> ICTimeZone::withTimeZone(const QTimeZone &zone)
{
    return std::make_shared<ICTimeZone>(ic::zoneName(zone));
}

std::shared_ptr<ICTimeZone> ICTimeZone::withIcaltimezone(icaltimezone *zone)
{
    if (!zone)
        return nullptr;
    return std::make_shared<ICTimeZone>(ic::str(icaltimezone_get_tzid(zone), QStringLiteral("")));
}

std::shared_ptr<ICTimeZone> ICTimeZone::withLocation(const QString &location)
{
    // libical gives null for a location it does not know, and withIcaltimezone() passes that on as
    // a null result.
    return withIcaltimezone(icaltimezone_get_builtin_timezone(location.toUtf8().constData()));
}

std::shared_ptr<ICTimeZone> ICTimeZone::utcTimeZone()
{
    return withIcaltimezone(icaltimezone_get_utc_timezone());
}

// Properties the model has no field for are kept as unknown properties, so newIcalcomponent() can
// write them again. Parse errors and unexpected subcomponents are reported and not kept.
std::shared_ptr<ICTimeZone> ICTimeZone::timezoneWithComponent(icalcomponent *c)
{
    if (!c || icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) {
        ic::log(QStringLiteral("ICTimeZone.timezoneWithComponent: the given structure is not a timezone component."));
        return nullptr;
    }
    icalproperty *tzid = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
    // A VTIMEZONE without TZID gets the empty identifier: no TZID can name it.
    auto o = std::make_shared<ICTimeZone>(tzid ? ic::str(icalproperty_get_tzid(tzid), QStringLiteral("")) : QStringLiteral(""));
    for (icalproperty *p : ic::properties(c)) {
        switch (icalproperty_isa(p)) {
        case ICAL_LASTMODIFIED_PROPERTY:
            o->m_lastModified = ICDate::dateWithIcaltimetype(icalproperty_get_lastmodified(p));
            break;
        // The identifier was read before the loop, because the constructor takes it.
        case ICAL_TZID_PROPERTY:
            break;
        case ICAL_TZURL_PROPERTY:
            o->m_url = ic::url(ic::str(icalproperty_get_tzurl(p)));
            break;
        case ICAL_X_PROPERTY:
            ic::log(QStringLiteral("Unknown timezone x-property: %1=%2").arg(ic::propertyName(p), ic::str(icalproperty_get_value_as_string(p), QStringLiteral(""))));
            if (auto x = ICXProperty::xPropertyWithProperty(p))
                o->m_xProperties.append(x);
            break;
        case ICAL_XLICERROR_PROPERTY:
            ic::reportParseError(p);
            break;
        default:
            ic::log(QStringLiteral("WARNING: the following timezone property is unknown and kept as it is."));
            ic::log(QStringLiteral("    %1").arg(ic::propertyKindName(p)));
            if (auto u = ICUnknownProperty::unknownPropertyWithProperty(p))
                o->m_unknownProperties.append(u);
            break;
        }
    }
    for (icalcomponent *s : ic::components(c)) {
        switch (icalcomponent_isa(s)) {
        case ICAL_XSTANDARD_COMPONENT:
            o->m_standard.append(ICTimeZoneSubcomponent::timeZoneSubcomponentWithComponent(s));
            break;
        case ICAL_XDAYLIGHT_COMPONENT:
            o->m_daylight.append(ICTimeZoneSubcomponent::timeZoneSubcomponentWithComponent(s));
            break;
        default:
            ic::reportDroppedPart(QStringLiteral("[ICTimeZone].+[ICTimeZone timezoneWithComponent:]: Encountered an unexpected/unknown subcomponent:%1 !")
                        .arg(ic::componentKindName(s)));
            break;
        }
    }
    return o;
}

std::shared_ptr<ICTimeZone> ICTimeZone::timezoneWithString(const QString &text)
{
    const ic::ComponentPtr c = ic::componentOfKindWithString(
        text, ICAL_VTIMEZONE_COMPONENT, QStringLiteral("ICTimeZone.timezoneWithString"), QStringLiteral("a time zone"));
    return c ? timezoneWithComponent(c.get()) : nullptr;
}

namespace {
// One change of offset (or the window's start, where from equals to), with its onset as the wall
// clock of the offset before it.
struct Transition {
    // Seconds since 2001, the scale of timeIntervalSinceReferenceDate(), not Unix time.
    double at = 0;
    bool dst = false;
    int from = 0, to = 0;
    QString abbreviation;
    km::zonecal::WallClock onset;
};

// The yearly rule a transition follows: month, nth (or last: -1) weekday and wall time.
struct YearlyShape {
    int month = 0, nth = 0, weekday = 0, hour = 0, minute = 0, second = 0;
    int from = 0, to = 0;
    QString abbreviation;
    // The offsets and the abbreviation count as well as the date, so a zone that keeps its change
    // day but renames itself or shifts its offset starts a new shape.
    bool operator==(const YearlyShape &) const = default;
};

YearlyShape shapeOf(const Transition &t)
{
    const km::zonecal::WallClock &c = t.onset;
    const int64_t days = ic::daysFromCivil(c.year, unsigned(c.month), unsigned(c.day));
    const int64_t first = ic::daysFromCivil(c.year, unsigned(c.month), 1);
    // The first day of the following month, which for December is in the next year; its distance
    // from first is the length of the month.
    const int64_t next = ic::daysFromCivil(c.month == 12 ? c.year + 1 : c.year, unsigned(c.month == 12 ? 1 : c.month + 1), 1);
    // The 11 keeps the sum positive for days before 1970, where % gives a negative remainder. Day
    // 0 gives 11 % 7 + 1 = 5, Thursday; day -1 gives 10 % 7 + 1 = 4, Wednesday.
    const int weekday = int(((days % 7) + 11) % 7) + 1; // 1 Sunday .. 7 Saturday; 1970-01-01 was a Thursday
    // A weekday with no further one in its month counts as the last. In a month of 31 days, the
    // 25th gives 32 > 31 and so -1, while the 11th gives 10 / 7 + 1 = 2.
    const int nth = c.day + 7 > int(next - first) ? -1 : (c.day - 1) / 7 + 1;
    return {c.month, nth, weekday, c.hour, c.minute, c.second, t.from, t.to, t.abbreviation};
}

// Transitions from t on: the first count, or up to (not including) end when count is 0.
QList<Transition> transitionsOf(const km::TimeZone &calendar, double t, double end, int previousOffset, int count)
{
    QList<Transition> out;
    int previous = previousOffset;
    for (;;) {
        const std::optional<double> next = calendar.nextDaylightSavingTimeTransition(t);
        // A transition that does not lie after t also ends the loop, since t could not advance
        // past it.
        if (!next || *next <= t || (count == 0 && *next >= end) || (count > 0 && out.size() >= count))
            break;
        t = *next;
        Transition x{t, calendar.isDaylightSavingTime(t), previous, calendar.secondsFromGMT(t), calendar.abbreviation(t), {}};
        // Adding the old offset and reading the sum as UTC gives the wall clock just before the
        // change. New York's change at 07:00 UTC on 10 March 2024, with from -18000, has its onset
        // at 02:00.
        x.onset = km::zonecal::components(km::TimeZone::utc(), t + x.from);
        // The offset after this change is the offset before the next one, so the from and to
        // values form an unbroken chain.
        previous = x.to;
        out.append(x);
    }
    return out;
}
} // namespace

// The list of changes begins 365 days before start, so that dates somewhat earlier than start are
// covered too. The result has one observance for each present yearly rule and dated observances
// for the rest.
std::shared_ptr<ICTimeZone> ICTimeZone::timezoneWithTimezone(const QTimeZone &zone, km::Date start)
{
    auto o = withTimeZone(zone);
    const km::TimeZone calendar = ic::calendarZone(zone);
    const double s = start.timeIntervalSinceReferenceDate();
    const double begin = s - 31536000;
    // Far enough that the zone's table of changes has ended and only its present rule remains.
    const double horizon = std::max(s, km::Date::now().timeIntervalSinceReferenceDate()) + 100.0 * 31556952;
    QList<Transition> all;
    // This entry is no real change: from and to are both the offset in force at the window's
    // start. It gives dates before the first listed change an observance to fall under.
    Transition first{begin, calendar.isDaylightSavingTime(begin), calendar.secondsFromGMT(begin), calendar.secondsFromGMT(begin),
                     calendar.abbreviation(begin), {}};
    first.onset = km::zonecal::components(km::TimeZone::utc(), begin + first.from);
    all.append(first);
    all += transitionsOf(calendar, begin, horizon, first.to, 0);
    // The zone's present rule: the trailing run of standard (and of daylight) changes that keep
    // one yearly shape up to the horizon. That run is one observance with an open RRULE; every
    // change before it is written with its RDATE, so each year keeps the offsets it had.
    QList<bool> inRun(all.size(), false);
    // Holds the index of the first change of each run; that one is written out and stands for the
    // others.
    QList<qsizetype> runStart;
    // Standard and daylight changes alternate in the list, so each kind is gathered by itself
    // before neighbours are compared. Index 0 is left out because it is the window's start and
    // follows no yearly pattern.
    for (const bool dst : {false, true}) {
        QList<qsizetype> kind;
        for (qsizetype i = 1; i < all.size(); ++i)
            if (all[i].dst == dst)
                kind.append(i);
        // A yearly change would have its last entry within two years of the horizon; an older last
        // entry means that the zone gave up this kind of change.
        if (kind.size() < 2 || all[kind.last()].at < horizon - 2 * 31556952.0)
            continue; // this kind of change has stopped: no present rule of it
        const YearlyShape shape = shapeOf(all[kind.last()]);
        qsizetype k = kind.size() - 1;
        // Walks back from the newest change while the shape stays the same. For New York with a
        // start in mid-2006, the daylight run begins in March 2007 (second Sunday); the change of
        // April 2006 (first Sunday) has another shape and stays outside.
        while (k > 0 && shapeOf(all[kind[k - 1]]) == shape)
            --k;
        // A single change shows no repetition, so it is left to be written by its date.
        if (kind.size() - k < 2)
            continue;
        for (qsizetype m = k; m < kind.size(); ++m)
            inRun[kind[m]] = true;
        runStart.append(kind[k]);
    }
    // The changes before the present rule, one observance for each offset pair and name, each
    // change one of its RDATEs.
    QHash<QString, ICTimeZoneSubcomponentPtr> byKind;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Later members of a run are already covered by the open rule of the run's first change.
        if (inRun[i] && !runStart.contains(i))
            continue;
        const Transition &x = all[i];
        if (!inRun[i]) {
            // The same four values form the key at the insert below; the two must stay alike, or
            // changes of one kind would no longer meet in one observance.
            const QString key = QStringLiteral("%1 %2 %3 %4").arg(int(x.dst)).arg(x.from).arg(x.to).arg(x.abbreviation);
            if (auto existing = byKind.value(key)) {
                auto rd = std::make_shared<ICRecurrenceDate>();
                rd->setDate(std::make_shared<ICDate>(ICTimeValue::fromFields(x.onset)));
                QList<ICRecurrenceDatePtr> dates = existing->recurrenceDates().value_or(QList<ICRecurrenceDatePtr>{});
                dates.append(rd);
                existing->setRecurrenceDates(dates);
                continue;
            }
        }
        auto obs = x.dst ? ICTimeZoneSubcomponent::daylight() : ICTimeZoneSubcomponent::standard();
        obs->setTimeZoneOffsetTo(ICTimeZoneOffsetTo::timeZoneOffsetToWithOffset(x.to));
        obs->setTimeZoneOffsetFrom(ICTimeZoneOffsetFrom::timeZoneOffsetFromWithOffset(x.from));
        // DTSTART is the wall clock on the offset before the change, which is how onsetInstant()
        // reads it back.
        obs->setDateStart(std::make_shared<ICDate>(ICTimeValue::fromFields(x.onset)));
        // With neither an end date nor a count, the rule stays open, which ongoingObservance()
        // asks for. An onset on 10 March 2024 gives month 3, weekday 1 and ordinal 2, the second
        // Sunday of March.
        if (inRun[i]) {
            const YearlyShape shape = shapeOf(x);
            auto rule = std::make_shared<ICRecurrenceRule>(ICAL_YEARLY_RECURRENCE);
            rule->setRepeatsOnMonths({shape.month});
            rule->setRepeatsOnWeekDays({shape.weekday});
            rule->setNthOccurrences({shape.nth});
            obs->setRecurrenceRule(rule);
        } else {
            // The first date repeats DTSTART, so the RDATE list is complete by itself.
            // listedChangesZone() sees the same instant twice and keeps it once.
            auto rd = std::make_shared<ICRecurrenceDate>();
            rd->setDate(std::make_shared<ICDate>(ICTimeValue::fromFields(x.onset)));
            obs->setRecurrenceDates(QList<ICRecurrenceDatePtr>{rd});
            byKind.insert(QStringLiteral("%1 %2 %3 %4").arg(int(x.dst)).arg(x.from).arg(x.to).arg(x.abbreviation), obs);
        }
        obs->setTimeZoneName(ICTimeZoneName::timeZoneNameWithTZName(x.abbreviation));
        (x.dst ? o->m_daylight : o->m_standard).append(obs);
    }
    return o;
}

// The list is built on the first call, and call_once makes other threads wait until it is
// complete. If libical has no zone array, the list stays empty.
QStringList ICTimeZone::allTimeZones()
{
    static std::once_flag once;
    static QStringList names;
    std::call_once(once, [] {
        ic::ensureInitialised();
        icalarray *zones = icaltimezone_get_builtin_timezones();
        for (size_t i = 0; zones && i < zones->num_elements; ++i) {
            auto *z = static_cast<icaltimezone *>(icalarray_element_at(zones, i));
            names.append(ic::str(icaltimezone_get_location(z), QStringLiteral("")));
        }
        // The collator sorts names as a reader expects, ignoring case, rather than by character
        // code.
        QCollator col;
        col.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return col.compare(a, b) < 0; });
    });
    return names;
}

// Leaves the date alone when it already has a valid zone, carries no TZID, or comes without a
// list. The first entry with the same identifier decides, and later duplicates are not looked at.
void ICTimeZone::setTimeZoneWithList(ICDate &date, const ICTimeZoneList *list)
{
    if (date.timeZone().isValid() || date.timeZoneID().isNull() || !list)
        return;
    for (const auto &tz : *list) {
        if (tz && tz->timeZoneID() == date.timeZoneID()) {
            // The rule zone comes first but covers only dates from the start of both ongoing
            // rules. The zone of listed changes also knows earlier years, and the fixed offset is
            // the last resort when neither can be made.
            QTimeZone zone = tz->ruleZoneForDate(date);
            if (!zone.isValid())
                zone = tz->changesZone();
            date.setTimeZone(zone.isValid() ? zone : tz->timeZoneForDate(date));
            return;
        }
    }
}

// Gives the rule's onset in the year of start plus years, keeping start's time of day. Both start
// and the result are wall clocks read as UTC, so no zone shifts them. Only the first entry of each
// of the rule's lists is used.
ICDatePtr ICTimeZone::nthOccurrenceWithStartDate(km::Date start, int years, const ICRecurrenceRule &rule) const
{
    Civil c = ic::civilFromUnix(ic::unixSeconds(start));
    c.year += years;
    if (!rule.repeatsOnMonths().isEmpty())
        c.month = rule.repeatsOnMonths().first();
    if (!rule.repeatsOnWeekDays().isEmpty()) {
        const int weekday = rule.repeatsOnWeekDays().first(); // 1 Sunday .. 7 Saturday
        const int ordinal = rule.nthOccurrences().isEmpty() ? 1 : rule.nthOccurrences().first();
        const int64_t first = ic::daysFromCivil(c.year, unsigned(c.month), 1);
        const int dim = int(ic::daysFromCivil(c.month == 12 ? c.year + 1 : c.year, unsigned(c.month == 12 ? 1 : c.month + 1), 1) - first);
        auto weekdayOf = [](int64_t days) { return int(((days % 7) + 11) % 7) + 1; }; // 1970-01-01 was a Thursday (5)
        if (ordinal >= 0) {
            const int firstWd = weekdayOf(first);
            // Goes from the 1st to the first wanted weekday, then on by whole weeks. For the
            // second Sunday of March 2024, the 1st is a Friday (6): 1 + (1 - 6 + 7) % 7 + 7 = 10.
            int day = 1 + ((weekday - firstWd + 7) % 7) + 7 * (std::max(ordinal, 1) - 1);
            c.day = day;
        } else {
            const int lastWd = weekdayOf(first + dim - 1);
            // Counts back from the last day of the month. For the last Sunday of October 2024, the
            // 31st is a Thursday (5): 31 - 4 + 0 = 27; an ordinal of -2 would go back seven days
            // more.
            int day = dim - ((lastWd - weekday + 7) % 7) + 7 * (ordinal + 1);
            c.day = day;
        }
    } else if (!rule.repeatsOnMonthDays().isEmpty()) {
        c.day = rule.repeatsOnMonthDays().first();
    }
    return ICDate::dateWithUTCDate(km::Date::fromUnixTime(double(ic::unixFromCivilUTC(c))));
}

namespace {
struct YearlyChange {
    int month = 0;
    int week = 0; // 1-4, 5: the last such weekday
    int weekday = 0; // 1 Sunday .. 7 Saturday
};

// The month, week and weekday of a yearly rule of one month and one weekday, given as an nth
// weekday (BYDAY=2SU) or as a weekday on seven days in a row (BYDAY=SU;BYMONTHDAY=8,...,14).
std::optional<YearlyChange> yearlyChange(const ICRecurrenceRule &r)
{
    // A POSIX change has room for just one month, week and weekday each year, so a rule that needs
    // more than that is refused.
    if (r.frequency() != ICAL_YEARLY_RECURRENCE || r.interval() > 1 || r.repeatsOnMonths().size() != 1
        || r.repeatsOnWeekDays().size() != 1 || r.nthOccurrences().size() != 1 || !r.repeatsOnSetPosition().isEmpty()
        || !r.repeatsOnYearDays().isEmpty() || !r.repeatsOnWeekNumbers().isEmpty())
        return std::nullopt;
    YearlyChange c{r.repeatsOnMonths().first(), 0, r.repeatsOnWeekDays().first()};
    // The range check must come before kLongest is indexed by the month below.
    if (c.month < 1 || c.month > 12 || c.weekday < 1 || c.weekday > 7)
        return std::nullopt;
    const int nth = r.nthOccurrences().first();
    if (r.repeatsOnMonthDays().isEmpty()) {
        // Ordinal 0 means every such weekday of the month, which is no single change. Of the
        // negative ordinals only -1 can be expressed, as week 5.
        if (nth == 0 || nth < -1 || nth > 5)
            return std::nullopt;
        c.week = nth < 0 ? 5 : nth;
        return c;
    }
    // With month days given, the weekday must be a plain one, since the seven days alone pick the
    // week.
    if (nth != 0)
        return std::nullopt;
    QList<int> days = r.repeatsOnMonthDays();
    std::sort(days.begin(), days.end());
    // Seven different days that span six are consecutive, and so contain each weekday exactly
    // once.
    if (days.size() != 7 || days.last() - days.first() != 6 || std::adjacent_find(days.begin(), days.end()) != days.end())
        return std::nullopt;
    static constexpr int kLongest[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Days 8 to 14 give (8 - 1) / 7 + 1 = 2, the second week. Days 25 to 31 do not start a counted
    // week, but in a month of 31 days they are its last seven and give week 5. February is left
    // out there because its last seven days move in leap years.
    if (days.first() >= 1 && (days.first() - 1) % 7 == 0 && days.first() <= 22)
        c.week = (days.first() - 1) / 7 + 1;
    else if (days.last() == kLongest[c.month - 1] && c.month != 2)
        c.week = 5;
    else
        return std::nullopt;
    return c;
}

// The one observance of the list with an ongoing yearly rule of one month and one weekday.
ICTimeZoneSubcomponentPtr ongoingObservance(const QList<ICTimeZoneSubcomponentPtr> &list)
{
    ICTimeZoneSubcomponentPtr found;
    for (const auto &o : list) {
        const auto &r = o ? o->recurrenceRule() : nullptr;
        if (!r || r->repeatUntilDate() || r->repeatCount() != 0)
            continue;
        if (found)
            return nullptr; // two ongoing rules of one kind: no single rule to follow
        found = o;
    }
    // Callers use the start, both offsets and the result of yearlyChange() without testing them
    // again, so an observance lacking one of these must not be returned.
    if (!found || !found->dateStart() || !found->timeZoneOffsetTo() || !found->timeZoneOffsetFrom())
        return nullptr;
    return yearlyChange(*found->recurrenceRule()) ? found : nullptr;
}

// The observance's own abbreviation where it is a plain one (3-6 letters), else fallback.
QByteArray posixName(const ICTimeZoneSubcomponent &o, const char *fallback)
{
    if (!o.timeZoneName())
        return fallback;
    // Characters outside Latin-1 do not become letters here, so a name containing them fails the
    // test and the fallback is used.
    const QByteArray n = o.timeZoneName()->name().toLatin1();
    const bool plain = n.size() >= 3 && n.size() <= 6
                       && std::all_of(n.begin(), n.end(), [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); });
    return plain ? n : QByteArray(fallback);
}

// POSIX TZ offset text: hours west of UTC ("5", "-1", "3:30").
QByteArray posixOffset(int secondsEast)
{
    // POSIX counts offsets west of UTC as positive, the reverse of iCalendar: -18000 becomes "5"
    // and 3600 becomes "-1".
    const int west = -secondsEast;
    const int a = std::abs(west);
    QByteArray out = west < 0 ? "-" : "";
    out += QByteArray::number(a / 3600);
    if (a % 3600)
        out += ':' + QByteArray::number(a % 3600 / 60).rightJustified(2, '0');
    // Seconds never appear without minutes: when a % 60 is not zero, a % 3600 is not zero either.
    // An offset of 1172 gives "-0:19:32".
    if (a % 60)
        out += ':' + QByteArray::number(a % 60).rightJustified(2, '0');
    return out;
}

// POSIX TZ change date and time: "Mm.w.d/hh:mm:ss" (w 5: the last such weekday).
QByteArray posixChange(const ICTimeZoneSubcomponent &o)
{
    // The optional is read unchecked, so the observance must come from ongoingObservance(). POSIX
    // numbers Sunday as 0, hence weekday - 1, and measures the time on the offset before the
    // change, as DTSTART does. A start at 02:00 with the second Sunday of March gives
    // "M3.2.0/2:00:00".
    const YearlyChange c = *yearlyChange(*o.recurrenceRule());
    const ICTimeValue &t = o.dateStart()->dateTime();
    return QByteArray("M") + QByteArray::number(c.month) + '.' + QByteArray::number(c.week) + '.'
           + QByteArray::number(c.weekday - 1) + '/' + QByteArray::number(t.hour) + ':'
           + QByteArray::number(t.minute).rightJustified(2, '0') + ':' + QByteArray::number(t.second).rightJustified(2, '0');
}
} // namespace

namespace {
// The POSIX rule of an ongoing pair. Only numbers of ours and plain names go into the rule text:
// nothing of the TZID reaches the zone loader.
QByteArray posixRule(const ICTimeZoneSubcomponent &standard, const ICTimeZoneSubcomponent &daylight)
{
    // POSIX wants the change to daylight time first and the change back second. Both observances
    // must come from ongoingObservance(), as their offsets are read unchecked.
    return posixName(standard, "STD") + posixOffset(standard.timeZoneOffsetTo()->utcOffset()) + posixName(daylight, "DST")
           + posixOffset(daylight.timeZoneOffsetTo()->utcOffset()) + ',' + posixChange(daylight) + ',' + posixChange(standard);
}

// An observance's wall-clock onset (read on its TZOFFSETFROM) as seconds since 2001.
qint64 onsetInstant(const ICTimeValue &wall, int from)
{
    // A value marked as UTC is already an instant, so no offset is taken off. Otherwise 02:00 with
    // from -18000 becomes 07:00 UTC.
    if (wall.is_utc)
        from = 0;
    return ic::unixFromCivilUTC({wall.year, wall.month, wall.day, wall.hour, wall.minute, wall.second}) - from
           - qint64(km::Date::kUnixOffset);
}

// Onsets listed per observance at most, and the last year a rule without end is followed when
// no present rule takes over.
constexpr int kMaxOnsets = 2000;
constexpr int kLastListedYear = 2037;
} // namespace

// An invalid zone means that no ongoing pair exists or that the date lies before the later of the
// two starts. In those years one half of the pair was not yet in force, so the rule must not be
// applied to them.
QTimeZone ICTimeZone::ruleZoneForDate(const ICDate &date) const
{
    const ICTimeZoneSubcomponentPtr standard = ongoingObservance(m_standard);
    const ICTimeZoneSubcomponentPtr daylight = ongoingObservance(m_daylight);
    if (!standard || !daylight)
        return {};
    const ICDate &later = standard->dateStart()->isLessThan(*daylight->dateStart()) ? *daylight->dateStart() : *standard->dateStart();
    if (date.isLessThan(later))
        return {};
    return ic::zoneWithPosixRule(posixRule(*standard, *daylight));
}

QTimeZone ICTimeZone::changesZone() const
{
    // Several threads may ask the same definition for its zone, so both the test and the filling
    // happen under the lock. An invalid result is kept as well, which spares working it out again.
    std::lock_guard lock(m_changes.mutex);
    if (!m_changes.zone)
        m_changes.zone = listedChangesZone();
    return *m_changes.zone;
}

QTimeZone ICTimeZone::listedChangesZone() const
{
    const ICTimeZoneSubcomponentPtr standard = ongoingObservance(m_standard);
    const ICTimeZoneSubcomponentPtr daylight = ongoingObservance(m_daylight);
    const bool pair = standard && daylight;
    // With a pair, this becomes the later of the two rule starts, and the POSIX rule takes over
    // from there. Without one, the maximum lets every onset through the test in add().
    qint64 ruleFrom = std::numeric_limits<qint64>::max();
    if (pair)
        ruleFrom = std::max(onsetInstant(standard->dateStart()->dateTime(), standard->timeZoneOffsetFrom()->utcOffset()),
                            onsetInstant(daylight->dateStart()->dateTime(), daylight->timeZoneOffsetFrom()->utcOffset()));
    // An onset keeps its offset before the change too, since the first one decides what held
    // before all changes.
    struct Onset {
        qint64 at;
        int from;
        km::TimeZone::Change change;
    };
    std::vector<Onset> onsets;
    for (const auto *list : {&m_standard, &m_daylight}) {
        for (const auto &o : *list) {
            if (!o || !o->dateStart() || !o->timeZoneOffsetFrom() || !o->timeZoneOffsetTo())
                continue;
            const int from = o->timeZoneOffsetFrom()->utcOffset(), to = o->timeZoneOffsetTo()->utcOffset();
            const QByteArray name = posixName(*o, o->isStandardTime() ? "STD" : "DST");
            // For a daylight observance, the standard offset is taken to be the one before the
            // change. The 0 is a placeholder for the instant, which add() fills in.
            const km::TimeZone::Change change{0, to, o->isStandardTime() ? to : from, QString::fromLatin1(name)};
            auto add = [&](qint64 at) {
                if (at < ruleFrom)
                    onsets.push_back({at, from, {at, change.offset, change.standard, change.abbreviation}});
            };
            const ICTimeValue &start = o->dateStart()->dateTime();
            add(onsetInstant(start, from));
            if (o->recurrenceDates())
                for (const auto &rd : *o->recurrenceDates())
                    if (rd && rd->date())
                        add(onsetInstant(rd->date()->dateTime(), from));
            if (!o->recurrenceRule())
                continue;
            // The rule is stepped on bare wall-clock fields, so an onset at 02:00 stays at 02:00
            // every year; the offset is taken off afterwards for each onset.
            ICTimeValue floating = start;
            floating.is_utc = 0;
            floating.zone = nullptr;
            std::unique_ptr<icalrecur_iterator, decltype(&icalrecur_iterator_free)> it(
                icalrecur_iterator_new(o->recurrenceRule()->toIcalRecurrenceType(), floating.toIcal()), &icalrecur_iterator_free);
            // If libical refuses the rule, the iterator is null and only DTSTART and the RDATEs
            // count. The limit on n keeps a very frequent rule from filling the list without end.
            for (int n = 0; it && n < kMaxOnsets; ++n) {
                const icaltimetype t = icalrecur_iterator_next(it.get());
                // A null time marks the end of the rule, by its count or its end date.
                if (icaltime_is_null_time(t) || t.year > kLastListedYear)
                    break;
                const qint64 at = onsetInstant(ICTimeValue::fromFields(t), from);
                // Occurrences come in rising order, so nothing after this one can lie before
                // ruleFrom.
                if (at >= ruleFrom)
                    break;
                add(at);
            }
        }
    }
    if (onsets.empty())
        return {};
    std::sort(onsets.begin(), onsets.end(), [](const Onset &a, const Onset &b) { return a.at < b.at; });
    std::vector<km::TimeZone::Change> changes;
    // One change is kept per instant, which also removes a DTSTART that is repeated as an RDATE or
    // by the rule.
    for (const Onset &x : onsets)
        if (changes.empty() || x.at != changes.back().at)
            changes.push_back(x.change);
    // Before the first onset: its TZOFFSETFROM, named as an observance of that offset is.
    const Onset &first = onsets.front();
    const bool firstIsStandard = first.change.standard == first.change.offset;
    // If the first change goes to standard time, say from -14400 to -18000, daylight time held
    // before it: offset -14400, standard -18000. If it goes to daylight time, its old offset was
    // standard time and fills both fields.
    km::TimeZone::Change initial{0, first.from, firstIsStandard ? first.change.offset : first.from, QString()};
    for (const Onset &x : onsets)
        if (x.change.offset == first.from && initial.abbreviation.isEmpty())
            initial.abbreviation = x.change.abbreviation;
    if (initial.abbreviation.isEmpty())
        initial.abbreviation = initial.standard == initial.offset ? QStringLiteral("STD") : QStringLiteral("DST");
    // A list that never leaves the initial offset describes no changing zone. The invalid result
    // then sends setTimeZoneWithList() on to a fixed offset.
    const bool changing = pair || std::any_of(changes.begin(), changes.end(), [&](const km::TimeZone::Change &c) {
                              return c.offset != initial.offset;
                          });
    if (!changing)
        return {};
    // Without an ongoing pair, the rule text is empty and its start is 0, so the zone consists of
    // the listed changes alone.
    const std::optional<km::TimeZone> zone =
        km::TimeZone::withChanges(initial, changes, pair ? ruleFrom : 0, pair ? posixRule(*standard, *daylight) : QByteArray());
    return zone ? zone->qTimeZone() : QTimeZone();
}

// Searches for the latest onset before the date and gives a zone of one fixed offset, right for
// this date but not for others. If no observance starts before the date, the offset stays 0.
QTimeZone ICTimeZone::timeZoneForDate(const ICDate &date) const
{
    // Wall-clock comparisons throughout: the date's own fields against the local onsets.
    ICDate latest(km::Date::distantPast(), ic::gmtZone(), false);
    bool haveLatest = false;
    int offset = 0;
    // The two calls share latest, haveLatest and offset, so daylight onsets are compared with the
    // standard onset already found. A return inside ends the search of one list only.
    auto examine = [&](const QList<ICTimeZoneSubcomponentPtr> &list) {
        for (const auto &obs : list) {
            if (!obs || !obs->dateStart())
                continue;
            const ICDate &onset = *obs->dateStart();
            const int from = obs->timeZoneOffsetFrom() ? obs->timeZoneOffsetFrom()->utcOffset() : 0;
            const int to = obs->timeZoneOffsetTo() ? obs->timeZoneOffsetTo()->utcOffset() : 0;
            if (onset.isGreaterThan(date))
                continue;
            if (onset.isGreaterThan(latest) && onset.isLessThan(date)) {
                latest = onset;
                haveLatest = true;
                offset = obs->isStandardTime() ? to : from;
            }
            if (!haveLatest)
                continue;
            if (obs->recurrenceDates()) {
                for (const auto &rd : *obs->recurrenceDates()) {
                    if (rd && rd->date() && rd->date()->isGreaterThan(latest) && rd->date()->isLessThan(date)) {
                        latest = *rd->date();
                        offset = to;
                    }
                }
            }
            const auto &rule = obs->recurrenceRule();
            if (!rule)
                continue;
            if (rule->repeatUntilDate()) {
                // Adding the offset before the change turns the UTC end of the rule into a wall
                // clock, comparable with the other onsets.
                const km::Date untilInstant = rule->repeatUntilDate()->dateTimeInUTC().addingTimeInterval(from);
                ICDate limit(untilInstant, ic::gmtZone(), false);
                if (limit.isLessThan(latest))
                    continue;
                // The rule ended before the date, so its end stands in for its last onset and no
                // occurrence needs to be worked out.
                if (limit.isLessThan(date)) {
                    latest = limit;
                    offset = to;
                    continue;
                }
            }
            if (rule->frequency() == ICAL_YEARLY_RECURRENCE && rule->interval() <= 1) {
                // Both read as UTC wall clocks, so whole years are counted on the fields.
                const km::Date onsetInstant = ICDate(onset.dateTime()).dateTimeInUTC();
                const km::Date dateInstant = ICDate(date.dateTime()).dateTimeInUTC();
                const Civil a = ic::civilFromUnix(ic::unixSeconds(onsetInstant));
                const Civil b = ic::civilFromUnix(ic::unixSeconds(dateInstant));
                int years = b.year - a.year;
                // The last year counts only once the anniversary has passed. From 11 March 2007 to
                // 9 March 2020 the years differ by 13, but 12 are whole.
                if (std::tuple(b.month, b.day, b.hour, b.minute, b.second) < std::tuple(a.month, a.day, a.hour, a.minute, a.second))
                    --years;
                const ICDatePtr c = nthOccurrenceWithStartDate(onsetInstant, years, *rule);
                ICDatePtr best;
                // A weekday rule moves around the anniversary, so the neighbouring years are tried
                // too. For the second Sunday of March and 9 March 2020, 12 years give 10 March
                // 2019, but the next onset, 8 March 2020, is not after the date and wins. On 12
                // March 2021, 14 years give 14 March, which is too late, so the onset of the year
                // before is taken.
                if (c->isGreaterThan(date)) {
                    best = nthOccurrenceWithStartDate(onsetInstant, years - 1, *rule);
                } else {
                    const ICDatePtr next = nthOccurrenceWithStartDate(onsetInstant, years + 1, *rule);
                    best = next->isGreaterThan(date) ? c : next;
                }
                if (best->isGreaterThan(latest)) {
                    latest = *best;
                    offset = to;
                    return;
                }
                continue;
            }
            offset = from;
            return;
        }
    };
    examine(m_standard);
    examine(m_daylight);
    return QTimeZone(offset);
}

// Builds a new component that the caller owns; null entries in the lists are passed over.
ic::ComponentPtr ICTimeZone::newIcalcomponent() const
{
    ic::ComponentPtr c(icalcomponent_new_vtimezone());
    ic::addProperty(c.get(), ic::PropertyPtr(icalproperty_new_tzid(m_timeZoneID.toUtf8().constData())));
    for (const auto &s : m_standard)
        if (s)
            ic::addComponent(c.get(), s->newIcalcomponent());
    for (const auto &d : m_daylight)
        if (d)
            ic::addComponent(c.get(), d->newIcalcomponent());
    // A VTIMEZONE must hold at least one observance, so an object with only an identifier gets a
    // standard one for UTC.
    if (m_standard.isEmpty() && m_daylight.isEmpty())
        ic::addComponent(c.get(), ICTimeZoneSubcomponent::utc1970Standard()->newIcalcomponent());
    if (m_lastModified)
        ic::addProperty(c.get(), m_lastModified->dateLastModifiedProperty());
    if (m_url.isValid())
        ic::addProperty(c.get(), ic::PropertyPtr(icalproperty_new_tzurl(m_url.toString(QUrl::FullyEncoded).toUtf8().constData())));
    for (const auto &x : m_xProperties)
        if (x)
            ic::addProperty(c.get(), x->newIcalproperty());
    // Properties that were not understood on reading go out again here, so reading and writing a
    // calendar does not lose them.
    for (const auto &u : m_unknownProperties)
        if (u)
            ic::addProperty(c.get(), u->newIcalproperty());
    return c;
}

QByteArray ICTimeZone::iCalStringAsChar() const
{
    // The component is held until the text has been made from it, and is freed on return.
    ic::ComponentPtr c = newIcalcomponent();
    return ic::componentText(c.get());
}
