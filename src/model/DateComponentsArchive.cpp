/*
 * Stores date components as one integer per set field, plus the calendar identifier and an
 * optional nested zone object. Encoding and decoding walk the same table, so a field added there
 * is both written and read.
 */
#include "model/DateComponentsArchive.h"

#include "model/TimeZoneArchive.h"
#include "model/ValueArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace {

const QString kCalendar = QStringLiteral("NS.calendar");
const QString kTimeZone = QStringLiteral("NS.timezone");

struct Field {
    const char *key;
    // Pointer to member, which lets one loop reach each field of whichever components object it is
    // applied to.
    long km::DateComponents::*member;
};

// The keys are part of the stored form: after renaming one, archives already written lose that
// field when read.
constexpr Field kFields[] = {
    {"NS.era", &km::DateComponents::era},
    {"NS.year", &km::DateComponents::year},
    {"NS.month", &km::DateComponents::month},
    {"NS.day", &km::DateComponents::day},
    {"NS.hour", &km::DateComponents::hour},
    {"NS.minute", &km::DateComponents::minute},
    {"NS.second", &km::DateComponents::second},
    {"NS.nanosecond", &km::DateComponents::nanosecond},
    {"NS.weekday", &km::DateComponents::weekday},
    {"NS.weekdayOrdinal", &km::DateComponents::weekdayOrdinal},
    {"NS.quarter", &km::DateComponents::quarter},
    {"NS.weekOfMonth", &km::DateComponents::weekOfMonth},
    {"NS.weekOfYear", &km::DateComponents::weekOfYear},
    {"NS.yearForWOY", &km::DateComponents::yearForWeekOfYear},
};

} // namespace

void DateComponentsArchive::encodeWithCoder(km::KeyedArchiver &coder) const
{
    for (const Field &f : kFields) {
        const long v = m_components.*f.member;
        // An unset field leaves no key. With only year 2024, month 3 and day 5 set, three integers
        // are written.
        if (km::DateComponents::isSet(v))
            coder.encodeInt64(v, QLatin1String(f.key));
    }
    coder.encodeString(m_components.calendarIdentifier, kCalendar);
    if (m_components.timeZone)
        coder.encodeObject(std::make_shared<TimeZoneArchive>(*m_components.timeZone), kTimeZone);
}

std::optional<km::DateComponents> DateComponentsArchive::decode(km::KeyedUnarchiver &coder)
{
    km::DateComponents c;
    for (const Field &f : kFields) {
        const QString key = QLatin1String(f.key);
        // A missing key must not be read as a number; the field keeps the value it was constructed
        // with.
        if (coder.containsValueForKey(key))
            c.*f.member = static_cast<long>(coder.decodeInt64(key));
    }
    c.calendarIdentifier = coder.decodeString(kCalendar);
    // If the nested object yields no zone, timeZone stays empty and the other fields are still
    // returned.
    if (coder.containsValueForKey(kTimeZone))
        c.timeZone = valueOfArchive<TimeZoneArchive>(
            coder.decodeObjectOfClasses({TimeZoneArchive::kArchiveClassName}, kTimeZone));
    return c;
}
