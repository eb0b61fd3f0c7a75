#include "platform/syscalendar/ZoneRef.h"

#include "platform/base/Date.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <QDateTime>
#include <mutex>

namespace km::syscal {

// libical's zone objects change their caches while converting: one lock per zone.
struct ZoneRef::Custom {
    std::mutex mutex;
    icaltimezone *zone = nullptr;
    ~Custom()
    {
        if (zone)
            icaltimezone_free(zone, 1);
    }
};

ZoneRef ZoneRef::utc()
{
    ZoneRef z;
    z.m_kind = Kind::Utc;
    z.m_tzid = "UTC";
    z.m_zone = QTimeZone::utc();
    return z;
}

ZoneRef ZoneRef::named(const QTimeZone &zone)
{
    ZoneRef z;
    z.m_kind = Kind::Named;
    z.m_zone = zone;
    z.m_tzid = zone.id();
    return z;
}

ZoneRef ZoneRef::custom(const QByteArray &tzid, const icalcomponent *vtimezone)
{
    ZoneRef z;
    z.m_kind = Kind::Custom;
    z.m_tzid = tzid;
    z.m_custom = std::make_shared<Custom>();
    z.m_custom->zone = icaltimezone_new();
    icaltimezone_set_component(z.m_custom->zone, icalcomponent_new_clone(const_cast<icalcomponent *>(vtimezone)));
    return z;
}

QTimeZone ZoneRef::timeZone() const
{
    return (m_kind == Kind::Named || m_kind == Kind::Utc) ? m_zone : QTimeZone();
}

namespace {

QDateTime qtWall(const icaltimetype &t, const QTimeZone &zone)
{
    const QDate d(t.year, t.month, t.day);
    const QTime tm = t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second);
    return QDateTime(d, tm, zone);
}

} // namespace

double ZoneRef::toAbsolute(const icaltimetype &wall, const QTimeZone &floatingZone) const
{
    if (m_kind == Kind::Custom && !wall.is_date) {
        std::lock_guard lock(m_custom->mutex);
        icaltimetype t = wall;
        t.zone = nullptr;
        int dst = 0;
        const int off = icaltimezone_get_utc_offset(m_custom->zone, &t, &dst);
        // icaltime_as_timet reads the fields as UTC.
        return double(icaltime_as_timet(t)) - off - km::Date::kUnixOffset;
    }
    const QTimeZone &z = (m_kind == Kind::Floating || wall.is_date) ? floatingZone : m_zone;
    const QDateTime dt = qtWall(wall, z);
    return double(dt.toSecsSinceEpoch()) - km::Date::kUnixOffset;
}

icaltimetype ZoneRef::toWall(double absolute, const QTimeZone &floatingZone, bool isDate) const
{
    const qint64 unix = qint64(std::floor(absolute + km::Date::kUnixOffset));
    icaltimetype t = icaltime_null_time();
    if (m_kind == Kind::Custom && !isDate) {
        std::lock_guard lock(m_custom->mutex);
        icaltimetype u = icaltime_from_timet_with_zone(time_t(unix), 0, icaltimezone_get_utc_timezone());
        t = icaltime_convert_to_zone(u, m_custom->zone);
    } else {
        const QTimeZone &z = (m_kind == Kind::Floating || isDate) ? floatingZone : m_zone;
        const QDateTime dt = QDateTime::fromSecsSinceEpoch(unix, z);
        t.year = dt.date().year();
        t.month = dt.date().month();
        t.day = dt.date().day();
        t.hour = dt.time().hour();
        t.minute = dt.time().minute();
        t.second = dt.time().second();
    }
    t.zone = nullptr;
    t.is_date = isDate ? 1 : 0;
    if (isDate)
        t.hour = t.minute = t.second = 0;
    return t;
}

ZoneRef resolveTzid(const QByteArray &tzid, icalcomponent *calendar, const QString &where)
{
    if (tzid.isEmpty())
        return ZoneRef();
    if (tzid == "UTC" || tzid == "Etc/UTC" || tzid == "GMT" || tzid == "Z")
        return ZoneRef::utc();
    if (QTimeZone::isTimeZoneIdAvailable(tzid))
        return ZoneRef::named(QTimeZone(tzid));
    // "/freeassociation.sourceforge.net/Europe/Berlin" and the like: try each tail.
    for (qsizetype i = tzid.indexOf('/'); i >= 0; i = tzid.indexOf('/', i + 1)) {
        const QByteArray tail = tzid.mid(i + 1);
        if (!tail.isEmpty() && QTimeZone::isTimeZoneIdAvailable(tail))
            return ZoneRef::named(QTimeZone(tail));
    }
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(tzid);
    if (!windows.isEmpty() && QTimeZone::isTimeZoneIdAvailable(windows))
        return ZoneRef::named(QTimeZone(windows));
    if (calendar) {
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty *p = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
            if (p && tzid == icalproperty_get_tzid(p)
                && icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT) != nullptr)
                return ZoneRef::custom(tzid, c);
        }
    }
    warn(QStringLiteral("Unknown time zone \"%1\" in %2; using the default zone")
             .arg(QString::fromUtf8(tzid), where));
    return ZoneRef::named(defaultTimeZone());
}

qint64 wallKey(const icaltimetype &t)
{
    return ((((qint64(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second;
}

} // namespace km::syscal
