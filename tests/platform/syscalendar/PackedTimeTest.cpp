// A reading's wall time held in 8 bytes converts back to the fields libical read, the dates that
// are no calendar dates included (the reader reports those, the value is kept as written).
#include "platform/syscalendar/ParsedItem.h"

#include <gtest/gtest.h>
#include <string>

using km::syscal::PackedTime;
using km::syscal::WallTime;

namespace packed_time_test {

icaltimetype fields(int year, int month, int day, int hour, int minute, int second, bool isDate, bool isDaylight = false)
{
    icaltimetype t = icaltime_null_time();
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.is_date = isDate;
    t.is_daylight = isDaylight;
    return t;
}

void expectSameFields(const icaltimetype &a, const icaltimetype &b, const std::string &what)
{
    EXPECT_EQ(a.year, b.year) << what;
    EXPECT_EQ(a.month, b.month) << what;
    EXPECT_EQ(a.day, b.day) << what;
    EXPECT_EQ(a.hour, b.hour) << what;
    EXPECT_EQ(a.minute, b.minute) << what;
    EXPECT_EQ(a.second, b.second) << what;
    EXPECT_EQ(a.is_date, b.is_date) << what;
    EXPECT_EQ(a.is_daylight, b.is_daylight) << what;
    EXPECT_EQ(b.zone, nullptr) << what;
}

TEST(PackedTime, ConvertsBackToTheFieldsAsRead)
{
    const struct {
        const char *what;
        icaltimetype t;
    } cases[] = {
        {"date-time", icaltime_from_string("20261231T235959")},
        {"date", icaltime_from_string("20270101")},
        {"leap second", icaltime_from_string("20161231T235960")},
        {"last year of four digits", icaltime_from_string("99991231T000000")},
        {"year one", icaltime_from_string("00010101")},
        {"30 February", fields(2026, 2, 30, 0, 0, 0, true)},
        {"hour 25, minute 99", fields(2026, 5, 1, 25, 99, 99, false)},
        {"in daylight time", fields(2026, 7, 1, 12, 0, 0, false, true)},
        {"null", icaltime_null_time()},
    };
    for (const auto &c : cases) {
        const PackedTime packed(c.t);
        expectSameFields(c.t, packed, c.what);
        WallTime w;
        w.t = c.t;
        EXPECT_EQ(w.isNull(), bool(icaltime_is_null_time(c.t))) << c.what;
        EXPECT_EQ(w.isDate(), c.t.is_date != 0) << c.what;
        EXPECT_EQ(icaltime_compare(icaltimetype(w.t), c.t), 0) << c.what;
    }
    // A value read in UTC keeps its fields; its zone is the WallTime's, never the pointer.
    icaltimetype utc = icaltime_from_string("20260615T101500Z");
    ASSERT_NE(utc.zone, nullptr);
    const icaltimetype back = PackedTime(utc);
    utc.zone = nullptr;
    expectSameFields(utc, back, "UTC");
}

} // namespace packed_time_test
