#include "icalendar/ICDate.h"

#include "icalendar/ICTimeZone.h"
#include "icalendar/NSDateICal.h"
#include "icalendar/NSDateLibical.h"
#include "icalendar/NSTimeZoneLibical.h"

#include <array>

using ic::Civil;

ICTimeValue ICTimeValue::fromIcal(const struct icaltimetype &t)
{
    ICTimeValue v;
    v.year = t.year;
    v.month = t.month;
    v.day = t.day;
    v.hour = t.hour;
    v.minute = t.minute;
    v.second = t.second;
    v.is_date = t.is_date;
    v.is_daylight = t.is_daylight;
    v.zone = t.zone;
    v.is_utc = (t.zone && t.zone == icaltimezone_get_utc_timezone()) ? 1 : 0;
    return v;
}

struct icaltimetype ICTimeValue::toIcal() const
{
    struct icaltimetype t = icaltime_null_time();
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = is_date ? 0 : hour;
    t.minute = is_date ? 0 : minute;
    t.second = is_date ? 0 : second;
    t.is_date = is_date;
    t.is_daylight = is_daylight;
    if (is_utc)
        t.zone = icaltimezone_get_utc_timezone();
    else if (zone && zone != icaltimezone_get_utc_timezone())
        t.zone = zone;
    else
        t.zone = nullptr;
    return t;
}

ICTimeValue icalTimeWithTimeZone(km::Date date, const QTimeZone &zone, bool isDate)
{
    int64_t t = ic::unixSeconds(date);
    ICTimeValue v;
    if (ic::isGMTZone(zone)) {
        v.is_utc = 1;
    } else if (zone.isValid()) {
        t += ic::offsetAt(zone, t);
    }
    const Civil c = ic::civilFromUnix(t);
    v.year = c.year;
    v.month = c.month;
    v.day = c.day;
    if (isDate) {
        v.is_date = 1;
    } else {
        v.hour = c.hour;
        v.minute = c.minute;
        v.second = c.second;
    }
    return v;
}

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
    return dateWithUTF8String(text.toUtf8().constData());
}

ICDatePtr ICDate::dateWithUTF8String(const char *text)
{
    ic::ensureInitialised();
    if (!text)
        return std::make_shared<ICDate>();
    return std::make_shared<ICDate>(icaltime_from_string(text));
}

ICDatePtr ICDate::dateWithIcaltimetype(const struct icaltimetype &t, icalproperty *property, const ICTimeZoneList *list)
{
    auto d = std::make_shared<ICDate>(t);
    if (property)
        handleParameters(property, *d);
    d->setTimeZoneWithList(list);
    return d;
}

ICDatePtr ICDate::dateWithDateStartProperty(icalproperty *p, const ICTimeZoneList *list)
{
    return dateWithIcaltimetype(icalproperty_get_dtstart(p), p, list);
}
ICDatePtr ICDate::dateWithDateEndProperty(icalproperty *p, const ICTimeZoneList *list)
{
    return dateWithIcaltimetype(icalproperty_get_dtend(p), p, list);
}
ICDatePtr ICDate::dateWithDateDueProperty(icalproperty *p, const ICTimeZoneList *list)
{
    return dateWithIcaltimetype(icalproperty_get_due(p), p, list);
}
ICDatePtr ICDate::dateWithExceptionDateProperty(icalproperty *p, const ICTimeZoneList *list)
{
    return dateWithIcaltimetype(icalproperty_get_exdate(p), p, list);
}
ICDatePtr ICDate::dateWithRecurrenceIDProperty(icalproperty *p, const ICTimeZoneList *list)
{
    return dateWithIcaltimetype(icalproperty_get_recurrenceid(p), p, list);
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
        case ICAL_VALUE_PARAMETER:
            break;
        default:
            ic::log(QStringLiteral("[ICDate].+[ICDate handleParameters:forDate:]: Ignoring unexpected/unknown date parameter: %1")
                        .arg(ic::parameterKindName(x)));
            break;
        }
    }
}

void ICDate::setTimeZoneWithList(const ICTimeZoneList *list)
{
    if (m_timeZone.isValid())
        return;
    if (isUTC()) {
        m_timeZone = ic::gmtZone();
        return;
    }
    if (m_timeZoneID.isNull())
        return;
    QTimeZone z = ic::zoneNamed(m_timeZoneID);
    if (!z.isValid())
        z = timeZoneByCity(m_timeZoneID);
    if (!z.isValid() && list) {
        for (const auto &tz : *list) {
            if (tz && tz->timeZoneID() == m_timeZoneID) {
                z = tz->timeZoneForDate(*this);
                break;
            }
        }
    }
    if (z.isValid())
        m_timeZone = z;
}

namespace {
struct CityRow {
    const char *key;
    const char *zone;
};

// Windows zone display names: the first key contained in the text decides. Rows that must win
// over a shorter key ("Coordinated Universal Time+12" over "Coordinated Universal Time") come first.
// Etc/GMT names carry POSIX signs: Etc/GMT+12 is twelve hours behind UTC.
constexpr std::array kCityRows = {
    CityRow{"International Date Line West", "Etc/GMT+12"},
    CityRow{"Coordinated Universal Time-11", "Etc/GMT+11"},
    CityRow{"Samoa", "Pacific/Apia"},
    CityRow{"Hawaii", "Pacific/Honolulu"},
    CityRow{"Alaska", "America/Anchorage"},
    CityRow{"Baja California", "America/Tijuana"},
    CityRow{"Pacific Time (US & Canada)", "America/Los_Angeles"},
    CityRow{"Tijuana", "America/Tijuana"},
    CityRow{"Arizona", "America/Phoenix"},
    CityRow{"Chihuahua", "America/Chihuahua"},
    CityRow{"Mazatlan", "America/Mazatlan"},
    CityRow{"Mountain Time (US & Canada)", "America/Denver"},
    CityRow{"Central America", "America/Managua"},
    CityRow{"Central Time (US & Canada)", "America/Chicago"},
    CityRow{"Guadalajara", "America/Mexico_City"},
    CityRow{"Mexico City", "America/Mexico_City"},
    CityRow{"Monterrey", "America/Monterrey"},
    CityRow{"Saskatchewan", "America/Regina"},
    CityRow{"Bogota", "America/Bogota"},
    CityRow{"Lima", "America/Lima"},
    CityRow{"Quito", "America/Guayaquil"},
    CityRow{"Eastern Time (US & Canada)", "America/New_York"},
    CityRow{"Indiana (East)", "America/Indiana/Indianapolis"},
    CityRow{"Caracas", "America/Caracas"},
    CityRow{"Asuncion", "America/Asuncion"},
    CityRow{"Atlantic Time (Canada)", "America/Halifax"},
    CityRow{"Cuiaba", "America/Cuiaba"},
    CityRow{"Georgetown", "America/Guyana"},
    CityRow{"Manaus", "America/Manaus"},
    CityRow{"San Juan", "America/Puerto_Rico"},
    CityRow{"Santiago", "America/Santiago"},
    CityRow{"Newfoundland", "America/St_Johns"},
    CityRow{"Labrador", "America/St_Johns"},
    CityRow{"Brasilia", "America/Sao_Paulo"},
    CityRow{"Buenos Aires", "America/Argentina/Buenos_Aires"},
    CityRow{"Cayenne", "America/Cayenne"},
    CityRow{"Fortaleza", "America/Fortaleza"},
    CityRow{"Greenland", "America/Nuuk"},
    CityRow{"Montevideo", "America/Montevideo"},
    CityRow{"Coordinated Universal Time-02", "Etc/GMT+2"},
    CityRow{"Mid-Atlantic", "America/Noronha"},
    CityRow{"Azores", "Atlantic/Azores"},
    CityRow{"Cape Verde Is", "Atlantic/Cape_Verde"},
    CityRow{"Casablanca", "Africa/Casablanca"},
    CityRow{"Coordinated Universal Time+12", "Etc/GMT-12"},
    CityRow{"Coordinated Universal Time", "UTC"},
    CityRow{"Dublin", "Europe/Dublin"},
    CityRow{"Edinburgh", "Europe/London"},
    CityRow{"Lisbon", "Europe/Lisbon"},
    CityRow{"London", "Europe/London"},
    CityRow{"Monrovia", "Africa/Monrovia"},
    CityRow{"Reykjavik", "Atlantic/Reykjavik"},
    CityRow{"Amsterdam", "Europe/Amsterdam"},
    CityRow{"Berlin", "Europe/Berlin"},
    CityRow{"Bern", "Europe/Zurich"},
    CityRow{"Rome", "Europe/Rome"},
    CityRow{"Stockholm", "Europe/Stockholm"},
    CityRow{"Vienna", "Europe/Vienna"},
    CityRow{"Belgrade", "Europe/Belgrade"},
    CityRow{"Bratislava", "Europe/Bratislava"},
    CityRow{"Budapest", "Europe/Budapest"},
    CityRow{"Ljubljana", "Europe/Ljubljana"},
    CityRow{"Prague", "Europe/Prague"},
    CityRow{"Brussels", "Europe/Brussels"},
    CityRow{"Copenhagen", "Europe/Copenhagen"},
    CityRow{"Madrid", "Europe/Madrid"},
    CityRow{"Paris", "Europe/Paris"},
    CityRow{"Sarajevo", "Europe/Sarajevo"},
    CityRow{"Skopje", "Europe/Skopje"},
    CityRow{"Warsaw", "Europe/Warsaw"},
    CityRow{"Zagreb", "Europe/Zagreb"},
    CityRow{"West Central Africa", "Africa/Lagos"},
    CityRow{"Windhoek", "Africa/Windhoek"},
    CityRow{"Amman", "Asia/Amman"},
    CityRow{"Athens", "Europe/Athens"},
    CityRow{"Bucharest", "Europe/Bucharest"},
    CityRow{"Istanbul", "Europe/Istanbul"},
    CityRow{"Beirut", "Asia/Beirut"},
    CityRow{"Cairo", "Africa/Cairo"},
    CityRow{"Damascus", "Asia/Damascus"},
    CityRow{"Harare", "Africa/Harare"},
    CityRow{"Pretoria", "Africa/Johannesburg"},
    CityRow{"Helsinki", "Europe/Helsinki"},
    CityRow{"Kyiv", "Europe/Kiev"},
    CityRow{"Riga", "Europe/Riga"},
    CityRow{"Sofia", "Europe/Sofia"},
    CityRow{"Tallinn", "Europe/Tallinn"},
    CityRow{"Vilnius", "Europe/Vilnius"},
    CityRow{"Jerusalem", "Asia/Jerusalem"},
    CityRow{"Minsk", "Europe/Minsk"},
    CityRow{"Baghdad", "Asia/Baghdad"},
    CityRow{"Kuwait", "Asia/Kuwait"},
    CityRow{"Riyadh", "Asia/Riyadh"},
    CityRow{"Moscow", "Europe/Moscow"},
    CityRow{"St. Petersburg", "Europe/Moscow"},
    CityRow{"Volgograd", "Europe/Volgograd"},
    CityRow{"Nairobi", "Africa/Nairobi"},
    CityRow{"Tehran", "Asia/Tehran"},
    CityRow{"Abu Dhabi", "Asia/Dubai"},
    CityRow{"Muscat", "Asia/Muscat"},
    CityRow{"Baku", "Asia/Baku"},
    CityRow{"Port Louis", "Indian/Mauritius"},
    CityRow{"Tbilisi", "Asia/Tbilisi"},
    CityRow{"Yerevan", "Asia/Yerevan"},
    CityRow{"Kabul", "Asia/Kabul"},
    CityRow{"Ekaterinburg", "Asia/Yekaterinburg"},
    CityRow{"Islamabad", "Asia/Karachi"},
    CityRow{"Karachi", "Asia/Karachi"},
    CityRow{"Tashkent", "Asia/Tashkent"},
    CityRow{"Chennai", "Asia/Kolkata"},
    CityRow{"Kolkata", "Asia/Kolkata"},
    CityRow{"Mumbai", "Asia/Kolkata"},
    CityRow{"New Delhi", "Asia/Kolkata"},
    CityRow{"Sri Jayawardenepura", "Asia/Colombo"},
    CityRow{"Kathmandu", "Asia/Kathmandu"},
    CityRow{"Astana", "Asia/Almaty"},
    CityRow{"Dhaka", "Asia/Dhaka"},
    CityRow{"Almaty", "Asia/Almaty"},
    CityRow{"Novosibirsk", "Asia/Novosibirsk"},
    CityRow{"Yangon", "Asia/Yangon"},
    CityRow{"Rangoon", "Asia/Yangon"},
    CityRow{"Bangkok", "Asia/Bangkok"},
    CityRow{"Hanoi", "Asia/Ho_Chi_Minh"},
    CityRow{"Jakarta", "Asia/Jakarta"},
    CityRow{"Krasnoyarsk", "Asia/Krasnoyarsk"},
    CityRow{"Beijing", "Asia/Shanghai"},
    CityRow{"Chongqing", "Asia/Shanghai"},
    CityRow{"Hong Kong", "Asia/Hong_Kong"},
    CityRow{"Urumqi", "Asia/Shanghai"},
    CityRow{"Irkutsk", "Asia/Irkutsk"},
    CityRow{"Kuala Lumpur", "Asia/Kuala_Lumpur"},
    CityRow{"Singapore", "Asia/Singapore"},
    CityRow{"Perth", "Australia/Perth"},
    CityRow{"Taipei", "Asia/Taipei"},
    CityRow{"Ulaanbaatar", "Asia/Ulaanbaatar"},
    CityRow{"Osaka", "Asia/Tokyo"},
    CityRow{"Sapporo", "Asia/Tokyo"},
    CityRow{"Tokyo", "Asia/Tokyo"},
    CityRow{"Seoul", "Asia/Seoul"},
    CityRow{"Yakutsk", "Asia/Yakutsk"},
    CityRow{"Adelaide", "Australia/Adelaide"},
    CityRow{"Darwin", "Australia/Darwin"},
    CityRow{"Brisbane", "Australia/Brisbane"},
    CityRow{"Canberra", "Australia/Sydney"},
    CityRow{"Melbourne", "Australia/Melbourne"},
    CityRow{"Sydney", "Australia/Sydney"},
    CityRow{"Guam", "Pacific/Guam"},
    CityRow{"Port Moresby", "Pacific/Port_Moresby"},
    CityRow{"Hobart", "Australia/Hobart"},
    CityRow{"Vladivostok", "Asia/Vladivostok"},
    CityRow{"Magadan", "Asia/Magadan"},
    CityRow{"Solomon Is", "Pacific/Guadalcanal"},
    CityRow{"New Caledonia", "Pacific/Noumea"},
    CityRow{"Auckland", "Pacific/Auckland"},
    CityRow{"Wellington", "Pacific/Auckland"},
    CityRow{"Fiji", "Pacific/Fiji"},
    CityRow{"Kamchatka", "Asia/Kamchatka"},
    CityRow{"Petropavlovsk-Kamchatsky - Old", "Asia/Kamchatka"},
    CityRow{"Nuku'alofa", "Pacific/Tongatapu"},
};
} // namespace

QTimeZone ICDate::timeZoneByCity(const QString &text)
{
    for (const CityRow &row : kCityRows) {
        if (text.contains(QLatin1String(row.key), Qt::CaseInsensitive))
            return ic::zoneNamed(QString::fromLatin1(row.zone));
    }
    return {};
}

km::Date ICDate::date() const
{
    if (m_dateTime.isNull())
        return km::Date::distantFuture();
    Civil c{m_dateTime.year, m_dateTime.month, m_dateTime.day, 0, 0, 0};
    if (!isDateOnly()) {
        c.hour = m_dateTime.hour;
        c.minute = m_dateTime.minute;
        c.second = m_dateTime.second;
    }
    if (isUTC())
        return km::Date::fromUnixTime(double(ic::unixFromCivilUTC(c)));
    const QTimeZone zone = m_timeZone.isValid() ? m_timeZone : ic::defaultTimeZone();
    return km::Date::fromUnixTime(double(ic::unixFromWall(c, zone)));
}

km::Date ICDate::dateTimeInUTC() const
{
    struct icaltimetype t = m_dateTime.toIcal();
    if (t.zone && t.zone != icaltimezone_get_utc_timezone()) {
        t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
    }
    Civil c{t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute, t.is_date ? 0 : t.second};
    return km::Date::fromUnixTime(double(ic::unixFromCivilUTC(c)));
}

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
    v.zone = m_dateTime.zone;
    v.is_utc = (m_dateTime.zone && m_dateTime.zone == icaltimezone_get_utc_timezone()) ? 1 : 0;
    m_dateTime = v;
}

static std::array<int, 6> fieldsOf(const ICTimeValue &v)
{
    if (v.is_date)
        return {v.year, v.month, v.day, 0, 0, 0};
    return {v.year, v.month, v.day, v.hour, v.minute, v.second};
}

bool ICDate::isLessThan(const ICDate &other) const
{
    return fieldsOf(m_dateTime) < fieldsOf(other.m_dateTime);
}

bool ICDate::isGreaterThan(const ICDate &other) const
{
    return fieldsOf(m_dateTime) > fieldsOf(other.m_dateTime);
}

QString ICDate::tzidToWrite() const
{
    if (isUTC())
        return {};
    if (m_timeZone.isValid()) {
        // A fixed-offset zone stands in for a VTIMEZONE of the calendar: keep that TZID.
        if (!m_timeZoneID.isEmpty() && m_timeZone.id().startsWith("UTC") && m_timeZone.id() != "UTC")
            return m_timeZoneID;
        const QString name = ic::zoneName(m_timeZone);
        if (name.isEmpty() || name == QLatin1String("GMT"))
            return {};
        return name;
    }
    if (!m_timeZoneID.isNull())
        return m_timeZoneID;
    return {};
}

void ICDate::addParametersToProperty(icalproperty *p) const
{
    const QString tzid = tzidToWrite();
    if (!tzid.isEmpty())
        ic::addParameter(p, ic::ParameterPtr(icalparameter_new_tzid(tzid.toUtf8().constData())));
}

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

QString ICDate::description() const
{
    return QStringLiteral("{ICDate: %1, TZ=%2, TZID=%3}")
        .arg(date().toIsoString(), QString::fromUtf8(m_timeZone.id()), m_timeZoneID.isNull() ? QStringLiteral("(null)") : m_timeZoneID);
}

// NSDate(iCal)

QString iCalRepresentationWithAllDay(km::Date date, bool allDay, const QTimeZone &zoneIn, bool strictRFC)
{
    const QTimeZone zone = zoneIn.isValid() ? zoneIn : ic::gmtZone();
    const int64_t t = ic::unixSeconds(date);
    const Civil c = ic::civilFromUnix(t + ic::offsetAt(zone, t));
    QString out;
    if (allDay)
        out = QString::asprintf("%04d%02d%02d", c.year, c.month, c.day);
    else if (strictRFC)
        out = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    else
        out = QString::asprintf("%04d%02d%02dT%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    if (!allDay && ic::offsetAt(zone, ic::unixSeconds(km::Date::now())) == 0)
        out += QLatin1Char('Z');
    return out;
}

QString iCalRepresentationWithAllDay(km::Date date, bool allDay, bool strictRFC)
{
    return iCalRepresentationWithAllDay(date, allDay, allDay ? QTimeZone() : ic::defaultTimeZone(), strictRFC);
}

std::optional<km::Date> dateWithICalRepresentation(const QString &textIn, const QTimeZone &zoneIn)
{
    QString text = textIn;
    text.remove(QLatin1Char('-')).remove(QLatin1Char(':'));
    const bool utc = text.endsWith(QLatin1Char('Z'));
    const QTimeZone zone = (utc || !zoneIn.isValid()) ? ic::gmtZone() : zoneIn;
    auto digits = [&](int from, int n, int &out) {
        if (from + n > text.size())
            return false;
        bool ok = false;
        out = text.mid(from, n).toInt(&ok);
        for (int i = from; i < from + n; ++i)
            if (!text[i].isDigit())
                return false;
        return ok;
    };
    Civil c;
    bool ok = digits(0, 4, c.year) && digits(4, 2, c.month) && digits(6, 2, c.day);
    const bool hasTime = text.contains(QLatin1Char('T'));
    if (ok && hasTime) {
        ok = text.size() >= 15 && text[8] == QLatin1Char('T') && digits(9, 2, c.hour) && digits(11, 2, c.minute)
             && digits(13, 2, c.second) && text.size() == (utc ? 16 : 15);
    } else if (ok) {
        ok = text.size() == 8;
    }
    if (ok)
        ok = c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.hour < 24 && c.minute < 60 && c.second < 61;
    if (!ok) {
        ic::log(QStringLiteral("dateWithICalRepresentation is nil: %1").arg(text));
        return std::nullopt;
    }
    return km::Date::fromUnixTime(double(ic::unixFromWall(c, zone)));
}

// NSTimeZone(libical)

QTimeZone timeZoneWithIcalTimeZone(icaltimezone *zone)
{
    if (!zone)
        return {};
    icaltimezone_get_tzid(zone); // loads the zone, so that the location is valid
    return ic::zoneNamed(ic::str(icaltimezone_get_location(zone)));
}

QTimeZone timeZoneWithIcalTimeType(const struct icaltimetype &t)
{
    return timeZoneWithIcalTimeZone(const_cast<icaltimezone *>(t.zone));
}

icaltimezone *icaltimezoneForTimeZone(const QTimeZone &zone)
{
    if (!zone.isValid())
        return nullptr;
    if (ic::isGMTZone(zone))
        return icaltimezone_get_utc_timezone();
    return icaltimezone_get_builtin_timezone(zone.id().constData());
}

std::shared_ptr<ICTimeZone> icTimeZone(const QTimeZone &zone)
{
    return ICTimeZone::withTimeZone(zone);
}
