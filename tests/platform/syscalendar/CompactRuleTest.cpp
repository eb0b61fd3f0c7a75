// A repetition rule held compactly converts back to exactly the structure libical read.
#include "platform/syscalendar/ParsedItem.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

using km::syscal::CompactRule;

namespace {

// Byte for byte, padding aside: the structure is compared field by field and array by array.
void expectSameRule(const icalrecurrencetype &a, const icalrecurrencetype &b, const std::string &what)
{
    EXPECT_EQ(a.freq, b.freq) << what;
    EXPECT_EQ(icaltime_compare(a.until, b.until), 0) << what;
    // Comparing the times does not settle whether the end is a date or which zone it carries, so
    // both are checked separately, the zone as the same pointer.
    EXPECT_EQ(a.until.is_date, b.until.is_date) << what;
    EXPECT_EQ(a.until.zone, b.until.zone) << what;
    EXPECT_EQ(a.count, b.count) << what;
    EXPECT_EQ(a.interval, b.interval) << what;
    EXPECT_EQ(a.week_start, b.week_start) << what;
    EXPECT_EQ(a.rscale, b.rscale) << what;
    EXPECT_EQ(a.skip, b.skip) << what;
    // One span runs from the first BY array to the end of the last and so takes in the arrays
    // libical declares between them, at full capacity. Entries behind an end mark are compared
    // too.
    const size_t begin = offsetof(icalrecurrencetype, by_second);
    const size_t end = offsetof(icalrecurrencetype, by_set_pos) + sizeof(a.by_set_pos);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char *>(&a) + begin, reinterpret_cast<const char *>(&b) + begin, end - begin), 0)
        << what;
}

TEST(CompactRule, ConvertsBackToTheRuleAsRead)
{
    const char *rules[] = {
        "FREQ=DAILY",
        "FREQ=WEEKLY;INTERVAL=2;COUNT=10;BYDAY=MO,WE,FR;WKST=SU",
        "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20271231T235959Z",
        "FREQ=MONTHLY;BYMONTHDAY=1,15,-1;UNTIL=20270630",
        "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU;BYHOUR=2;BYMINUTE=30;BYSECOND=0",
        "FREQ=YEARLY;BYYEARDAY=1,100,-1;BYWEEKNO=20",
        "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
        "FREQ=MINUTELY;INTERVAL=15;BYHOUR=9,10,11,12,13,14,15,16",
    };
    for (const char *text : rules) {
        const icalrecurrencetype read = icalrecurrencetype_from_string(text);
        // Text that libical cannot read gives this frequency. Without the check, an invalid rule
        // would be compared with its own empty form and pass.
        ASSERT_NE(read.freq, ICAL_NO_RECURRENCE) << text;
        const CompactRule compact(read);
        const icalrecurrencetype back = compact;
        expectSameRule(read, back, text);
        EXPECT_EQ(compact.count(), read.count) << text;
        // libical takes a non-const pointer here and returns text in its own temporary memory, so
        // neither string is freed.
        char *again = icalrecurrencetype_as_string(const_cast<icalrecurrencetype *>(&back));
        char *original = icalrecurrencetype_as_string(const_cast<icalrecurrencetype *>(&read));
        EXPECT_STREQ(again, original) << text;
        // A copy holds the same rule.
        const CompactRule copy = compact;
        expectSameRule(read, copy.expanded(), text);
    }
}

TEST(CompactRule, KeepsValuesAfterAnEndMarkAndFullArrays)
{
    icalrecurrencetype r;
    icalrecurrencetype_clear(&r);
    r.freq = ICAL_YEARLY_RECURRENCE;
    // A value after the end mark and a full array: nothing is lost either way.
    r.by_month[0] = 2;
    // Entry 1 keeps the end mark that clearing put there, which leaves this 5 behind it.
    r.by_month[2] = 5;
    // Filling the last slot as well leaves no room for an end mark, so the length has to come from
    // the array's capacity.
    for (size_t i = 0; i < ICAL_BY_HOUR_SIZE; ++i)
        r.by_hour[i] = short(i % 24);
    r.by_set_pos[ICAL_BY_SETPOS_SIZE - 1] = 3;
    expectSameRule(r, CompactRule(r).expanded(), "arrays");
    icalrecurrencetype cleared;
    icalrecurrencetype_clear(&cleared);
    expectSameRule(cleared, CompactRule().expanded(), "default");
}

} // namespace
