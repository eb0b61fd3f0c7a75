// Helpers of the model tests: readable values in failure output and value comparison that knows
// the model's value kinds.
#pragma once

#include "foundation/Calendar.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QString>
#include <QVariant>
#include <ostream>

// GoogleTest finds this overload through the argument's namespace. QString is in the global one,
// so the function has to stay outside km.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace km::model::test {

// Compares field by field; a component added to DateComponents has to be added here too, or a
// difference in it goes unseen.
inline bool sameComponents(const km::DateComponents &a, const km::DateComponents &b)
{
    return a.era == b.era && a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.nanosecond == b.nanosecond &&
           a.weekday == b.weekday && a.weekdayOrdinal == b.weekdayOrdinal && a.quarter == b.quarter &&
           a.weekOfMonth == b.weekOfMonth && a.weekOfYear == b.weekOfYear &&
           a.yearForWeekOfYear == b.yearForWeekOfYear && a.calendarIdentifier == b.calendarIdentifier &&
           a.timeZone == b.timeZone;
}

// The special cases apply only when both sides hold the same type. A mixed pair falls through to
// QVariant's own comparison.
inline bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() == QMetaType::fromType<km::DateComponents>() && b.metaType() == a.metaType())
        return sameComponents(a.value<km::DateComponents>(), b.value<km::DateComponents>());
    if (a.metaType() == QMetaType::fromType<km::Date>() && b.metaType() == a.metaType())
        return a.value<km::Date>() == b.value<km::Date>();
    return a == b;
}

inline std::string describe(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<km::Date>())
        return "date " + std::to_string(v.value<km::Date>().seconds());
    // An invalid variant has no type name, so the null pointer is replaced before the string is
    // built. The type name still helps where toString() gives nothing.
    return std::string(v.metaType().name() ? v.metaType().name() : "invalid") + " " +
           v.toString().toStdString();
}

inline QVariant date(double t) { return QVariant::fromValue(km::Date(t)); }

} // namespace km::model::test
