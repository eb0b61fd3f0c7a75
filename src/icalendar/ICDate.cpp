/*
 * Holds a calendar date or date-time as wall-clock fields beside a TZID and a Qt time zone, and
 * converts between libical values, instants and written properties. Reading goes through the
 * factories: the value comes from the property, handleParameters() takes its TZID, and
 * setTimeZoneFromID() looks for a zone where none is set yet. Writing goes through appendText(),
 * which tries a direct content line first and falls back to a libical property. The fields, TZID
 * and zone are stored separately, and changing one does not update the others.
 */
#include "icalendar/ICDate.h"

#include "icalendar/ICComponentText.h"
#include "icalendar/ICContentLine.h"
#include "icalendar/ICUsedZoneScope.h"
#include "icalendar/ICZoneNameTable.h"
#include "icalendar/NSDateLibical.h"


using ic::Civil;

// The zone is kept as well as used for the fields. m_timeZoneID stays null, so a later TZID comes
// from the zone's own name.
ICDate::ICDate(km::Date date, const QTimeZone &zone, bool isDateOnly)
    : m_dateTime(icalTimeWithTimeZone(date, zone, isDateOnly)), m_timeZone(zone)
{
}

ICDatePtr ICDate::dateWithIcaltimetype(const struct icaltimetype &t)
{
    return std::make_shared<ICDate>(t);
}

ICDatePtr ICDate::dateWithUTCDate(km::Date date)
{
    return std::make_shared<ICDate>(date, ic::gmtZone(), false);
}

ICDatePtr ICDate::dateWithString(const QString &text)
{
    // The temporary UTF-8 buffer lives until the end of this full expression, which covers the
    // parse.
    return dateWithUTF8String(text.toUtf8().constData());
}

ICDatePtr ICDate::dateWithUTF8String(const char *text)
{
    ic::ensureInitialised();
    // Null text gives a default-constructed date, so callers get an object and not a null pointer.
    if (!text)
        return std::make_shared<ICDate>();
    return std::make_shared<ICDate>(icaltime_from_string(text));
}

ICDatePtr ICDate::dateWithIcaltimetype(const struct icaltimetype &t, icalproperty *property)
{
    auto d = std::make_shared<ICDate>(t);
    if (property)
        handleParameters(property, *d);
    // Must follow handleParameters(), which stores the TZID this lookup reads. It returns at once
    // if that step already found a zone.
    d->setTimeZoneFromID();
    return d;
}

ICDatePtr ICDate::dateWithDateStartProperty(icalproperty *p)
{
    return dateWithIcaltimetype(icalproperty_get_dtstart(p), p);
}
ICDatePtr ICDate::dateWithDateEndProperty(icalproperty *p)
{
    return dateWithIcaltimetype(icalproperty_get_dtend(p), p);
}
ICDatePtr ICDate::dateWithDateDueProperty(icalproperty *p)
{
    return dateWithIcaltimetype(icalproperty_get_due(p), p);
}
ICDatePtr ICDate::dateWithExceptionDateProperty(icalproperty *p)
{
    return dateWithIcaltimetype(icalproperty_get_exdate(p), p);
}
ICDatePtr ICDate::dateWithRecurrenceIDProperty(icalproperty *p)
{
    return dateWithIcaltimetype(icalproperty_get_recurrenceid(p), p);
}

void ICDate::setTimeZoneFromID()
{
    if (m_timeZone.isValid())
        return;
    if (isUTC()) {
        m_timeZone = ic::gmtZone();
        return;
    }
    // With no TZID the zone stays invalid and the value is floating.
    if (m_timeZoneID.isNull())
        return;
    QTimeZone z = ic::zoneNamed(m_timeZoneID);
    // The city lookup is a second try, for an ID that zoneNamed() does not resolve. If both fail,
    // the ID stays in place, so isFloating() is false and tzidToWrite() still returns it.
    if (!z.isValid())
        z = timeZoneByCity(m_timeZoneID);
    if (z.isValid())
        m_timeZone = z;
}

void ICDate::handleParameters(icalproperty *p, ICDate &date)
{
    for (icalparameter *x : ic::parameters(p)) {
        switch (icalparameter_isa(x)) {
        case ICAL_TZID_PARAMETER: {
            const QString id = ic::str(icalparameter_get_tzid(x), QStringLiteral(""));
            date.m_timeZoneID = id;
            date.m_timeZone = ic::zoneNamed(id);
            break;
        }
        // VALUE is passed over without a log entry: whether this is a date or a date-time is
        // already told by is_date in the value.
        case ICAL_VALUE_PARAMETER:
            break;
        default:
            ic::log(QStringLiteral("[ICDate].+[ICDate handleParameters:forDate:]: Ignoring unexpected/unknown date parameter: %1")
                        .arg(ic::parameterKindName(x)));
            break;
        }
    }
}

km::Date ICDate::date() const
{
    // A null value maps to the distant future, so callers that compare instants see it as very
    // late, not as an error.
    if (m_dateTime.isNull())
        return km::Date::distantFuture();
    // The time starts at midnight and is filled in just for date-times, so a date-only value means
    // 00:00:00 in its zone.
    Civil c{m_dateTime.year, m_dateTime.month, m_dateTime.day, 0, 0, 0};
    if (!isDateOnly()) {
        c.hour = m_dateTime.hour;
        c.minute = m_dateTime.minute;
        c.second = m_dateTime.second;
    }
    if (isUTC())
        return km::Date::fromUnixTime(double(ic::unixFromCivilUTC(c)));
    // Floating values, and those whose TZID gave no zone, are read in the default zone, so their
    // instant depends on that setting.
    const QTimeZone zone = m_timeZone.isValid() ? m_timeZone : ic::defaultTimeZone();
    return km::Date::fromUnixTime(double(ic::unixFromWall(c, zone)));
}

// Works from the zone pointer inside the libical value, not from m_timeZone, so the result can
// differ from date(). Fields without a zone pointer are taken as UTC: a floating 09:00 gives 09:00
// UTC here, but 09:00 in the default zone from date().
km::Date ICDate::dateTimeInUTC() const
{
    struct icaltimetype t = m_dateTime.toIcal();
    if (t.zone && t.zone != icaltimezone_get_utc_timezone()) {
        t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
    }
    Civil c{t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute, t.is_date ? 0 : t.second};
    return km::Date::fromUnixTime(double(ic::unixFromCivilUTC(c)));
}

// Switching to date-only drops the time for good: 14:30 made date-only and then switched back is
// 00:00:00. Asking for the state already held changes nothing.
void ICDate::setDateOnly(bool dateOnly)
{
    if (isDateOnly() == dateOnly)
        return;
    Civil c{m_dateTime.year, m_dateTime.month, m_dateTime.day, 0, 0, 0};
    if (!isDateOnly()) {
        c.hour = m_dateTime.hour;
        c.minute = m_dateTime.minute;
        c.second = m_dateTime.second;
    }
    // Both halves of this round trip use UTC, so no zone offset can move the fields to another
    // day.
    const Civil n = ic::civilFromUnix(ic::unixFromCivilUTC(c));
    ICTimeValue v;
    v.year = n.year;
    v.month = n.month;
    v.day = n.day;
    if (!dateOnly) {
        v.hour = n.hour;
        v.minute = n.minute;
        v.second = n.second;
    }
    v.is_date = dateOnly ? 1 : 0;
    // v starts empty, so the zone has to be carried over by hand. The UTC flag is then worked out
    // from that zone pointer, not copied.
    v.zone = m_dateTime.zone;
    v.is_utc = (m_dateTime.zone && m_dateTime.zone == icaltimezone_get_utc_timezone()) ? 1 : 0;
    m_dateTime = v;
}

// Compares the stored time values alone; m_timeZone and m_timeZoneID are not consulted.
bool ICDate::isLessThan(const ICDate &other) const
{
    return m_dateTime.isEarlierThan(other.m_dateTime);
}

bool ICDate::isGreaterThan(const ICDate &other) const
{
    return other.m_dateTime.isEarlierThan(m_dateTime);
}

// Null means that no TZID parameter is written. For example, a TZID "Office" resolved to a
// fixed-offset zone with the id "UTC+01:00" is written as "Office", while one resolved to a named
// database zone is written under the name zoneName() gives.
QString ICDate::tzidToWrite() const
{
    if (isUTC())
        return {};
    if (m_timeZone.isValid()) {
        // A fixed-offset zone or a zone of VTIMEZONE rules stands in for a VTIMEZONE of the
        // calendar: keep that TZID. Rule zones are POSIX rules, told by their comma; zones of
        // listed changes are named "KMZone/...".
        if (!m_timeZoneID.isEmpty() && m_timeZone.id() != "UTC"
            && (m_timeZone.id().startsWith("UTC") || m_timeZone.id().contains(',') || m_timeZone.id().startsWith("KMZone/")))
            return m_timeZoneID;
        const QString name = ic::zoneName(m_timeZone);
        if (name.isEmpty() || name == QLatin1String("GMT"))
            return {};
        return name;
    }
    // The TZID could not be resolved, so it is written back as it was read.
    if (!m_timeZoneID.isNull())
        return m_timeZoneID;
    return {};
}

void ICDate::addParametersToProperty(icalproperty *p) const
{
    const QString tzid = tzidToWrite();
    if (!tzid.isEmpty())
        ic::addTzidParameter(p, tzid);
}

// Goes through the instant: 12:00 in a zone two hours ahead of UTC becomes 10:00 UTC. A TZID
// without a resolved zone does not count as floating, so date() reads it in the default zone
// first.
ICTimeValue ICDate::utcValue() const
{
    if (isUTC() || isDateOnly() || m_dateTime.isNull())
        return m_dateTime;
    if (!m_timeZone.isValid() && m_timeZoneID.isNull())
        return m_dateTime; // floating: no zone to convert from
    ICTimeValue v = icalTimeWithTimeZone(date(), ic::gmtZone(), false);
    return v;
}

ic::PropertyPtr ICDate::startTimeProperty() const
{
    // PropertyPtr owns the new libical property; the call below just borrows it to add the TZID.
    ic::PropertyPtr p(icalproperty_new_dtstart(m_dateTime.toIcal()));
    addParametersToProperty(p.get());
    return p;
}
ic::PropertyPtr ICDate::endTimeProperty() const
{
    ic::PropertyPtr p(icalproperty_new_dtend(m_dateTime.toIcal()));
    addParametersToProperty(p.get());
    return p;
}
ic::PropertyPtr ICDate::dueDateProperty() const
{
    ic::PropertyPtr p(icalproperty_new_due(m_dateTime.toIcal()));
    addParametersToProperty(p.get());
    return p;
}
ic::PropertyPtr ICDate::dateCompletedProperty() const
{
    return ic::PropertyPtr(icalproperty_new_completed(utcValue().toIcal()));
}
ic::PropertyPtr ICDate::dateCreatedProperty() const
{
    return ic::PropertyPtr(icalproperty_new_created(utcValue().toIcal()));
}
ic::PropertyPtr ICDate::dateLastModifiedProperty() const
{
    return ic::PropertyPtr(icalproperty_new_lastmodified(utcValue().toIcal()));
}
ic::PropertyPtr ICDate::dateTimeStampProperty() const
{
    return ic::PropertyPtr(icalproperty_new_dtstamp(utcValue().toIcal()));
}

ic::PropertyPtr ICDate::newIcalproperty(Field field) const
{
    switch (field) {
    case Field::Start: return startTimeProperty();
    case Field::End: return endTimeProperty();
    case Field::Due: return dueDateProperty();
    case Field::Completed: return dateCompletedProperty();
    case Field::Created: return dateCreatedProperty();
    case Field::LastModified: return dateLastModifiedProperty();
    case Field::Stamp: return dateTimeStampProperty();
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return nullptr;
}

void ICDate::appendText(QByteArray &out, Field field) const
{
    // Indexed by the numeric value of field, so the order must match the Field enumeration
    // exactly.
    static const char *const names[] = {"DTSTART", "DTEND", "DUE", "COMPLETED", "CREATED", "LAST-MODIFIED", "DTSTAMP"};
    const bool zoned = field == Field::Start || field == Field::End || field == Field::Due;
    const ICTimeValue value = zoned ? m_dateTime : utcValue();
    // Null values skip the direct line and go to libical, as do values for which appendDateLine()
    // returns false.
    if (!value.isNull() && appendDateLine(out, names[int(field)], value.toIcal(), zoned ? tzidToWrite() : QString()))
        return;
    ic::appendPropertyText(out, newIcalproperty(field).get());
}

bool ICDate::appendDateLine(QByteArray &out, const char *name, const struct icaltimetype &t, const QString &tzid,
                            const std::function<bool(ic::ContentLine &)> &parameters)
{
    ic::ContentLine line(out, name);
    if (t.is_date)
        line.plainParameter("VALUE", "DATE");
    // The chain runs in the order of the output: TZID, further parameters, then the value. It
    // stops at the first part that cannot be written directly.
    const bool written = (tzid.isEmpty() || line.parameter("TZID", tzid)) && (!parameters || parameters(line)) && line.timeValue(t);
    // The zone is reported only once the line is finished, so an abandoned attempt does not mark
    // it as used.
    if (line.finishIf(written) && !tzid.isEmpty())
        ic::noteUsedZone(tzid, ICTimeValue::fromIcal(t));
    return written;
}

QString ICDate::description() const
{
    return QStringLiteral("{ICDate: %1, TZ=%2, TZID=%3}")
        .arg(date().toIsoString(), QString::fromUtf8(m_timeZone.id()), m_timeZoneID.isNull() ? QStringLiteral("(null)") : m_timeZoneID);
}

