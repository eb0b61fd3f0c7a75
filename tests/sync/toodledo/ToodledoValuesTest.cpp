// The JSON value helpers, the date readers and writers and the task value tables.
#include "foundation/dates/NSDateExtensions.h"
#include "settings/Color.h"
#include "support/TimeZonePin.h"
#include "sync/toodledo/ToodledoObjectTransformer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using km::Date;
using T = km::toodledo::ToodledoObjectTransformer;

namespace {

// Parses one JSON value of whatever kind. QJsonDocument reads just an object or an array at the
// top level, so the text is wrapped in brackets and element 0 is taken out again. Text that does
// not parse gives an empty array, and at(0) of that is Undefined; a typing slip in a table row
// therefore tests an Undefined value instead of failing here.
QJsonValue v(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

TEST(ToodledoValues, TextIdsAndNumbers)
{
    // The fallback handed to the two text readers, as 9 is for the two number readers. A row that
    // expects d or 9 says the value was not usable; no row's own value equals either.
    const std::optional<QString> d = QStringLiteral("d");
    struct Case {
        const char *json;
        std::optional<QString> string, uid;
        std::optional<double> number;
        std::optional<qint64> integer;
    };
    // The four readers disagree on purpose in several rows. Empty text is 0 as a number but the
    // fallback as an integer. Zero is valid text but no id, whether bare or quoted. Quoted "3.7"
    // is cut to 3 as a number while bare 3.7 keeps its fraction, and "-12x" gives its leading -12.
    // 1e300 does not fit 64 bits and is held at the largest qint64.
    const Case cases[] = {
        {"null", d, d, 9, 9},
        {"\"\"", d, d, 0, 9},
        {"0", QStringLiteral("0"), d, 0, 0},
        {"\"0\"", QStringLiteral("0"), d, 0, 0},
        {"12345", QStringLiteral("12345"), QStringLiteral("12345"), 12345, 12345},
        {"\"3.7\"", QStringLiteral("3.7"), QStringLiteral("3.7"), 3, 3},
        {"3.7", QStringLiteral("3.7"), QStringLiteral("3.7"), 3.7, 3},
        {"\"abc\"", QStringLiteral("abc"), QStringLiteral("abc"), 0, 0},
        {"\"-12x\"", QStringLiteral("-12x"), QStringLiteral("-12x"), -12, -12},
        {"true", d, d, 9, 9},
        {"[1]", d, d, 9, 9},
        {"{\"a\":1}", d, d, 9, 9},
        {"1e300", QStringLiteral("1e+300"), QStringLiteral("1e+300"), 1e300, std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(T::jsonToString(v(c.json), d), c.string);
        EXPECT_EQ(T::jsonToUID(v(c.json), d), c.uid);
        EXPECT_EQ(T::jsonToNumber(v(c.json), 9), c.number);
        EXPECT_EQ(T::jsonToInteger(v(c.json), 9), c.integer);
    }
    EXPECT_TRUE(T::isJsonNull(v("null")));
    EXPECT_FALSE(T::isJsonNull(v("0")));
    // Ids go out as numbers. Text without digits and a null string both become 0, the value
    // jsonToUID refuses as an id, so 0 means "no id" in both directions.
    EXPECT_EQ(T::uidToJson(QStringLiteral("12345")), 12345.0);
    EXPECT_EQ(T::uidToJson(QStringLiteral("abc")), 0.0);
    EXPECT_EQ(T::uidToJson(QString()), 0.0);
}

TEST(ToodledoValues, DictionaryOnlyFromTextHoldingAnObject)
{
    // Parsed twice: v() yields a JSON string whose content is {"a":1}, and jsonToDictionary has to
    // parse that content again.
    EXPECT_EQ(T::jsonToDictionary(v("\"{\\\"a\\\":1}\""), std::nullopt), QJsonObject({{QStringLiteral("a"), 1}}));
    EXPECT_EQ(T::jsonToDictionary(v("{\"a\":1}"), std::nullopt), std::nullopt); // already an object
    EXPECT_EQ(T::jsonToDictionary(v("\"[1]\""), std::nullopt), std::nullopt);
    EXPECT_EQ(T::jsonToDictionary(v("\"{bad\""), std::nullopt), std::nullopt);
    EXPECT_EQ(T::jsonToDictionary(v("\"\""), std::nullopt), std::nullopt);
    // The run of x alone is kMaxMetaLength long, and the 8 characters around it take the text over
    // the limit. It is well-formed JSON, so its length is what gets it refused.
    const QString big = QStringLiteral("{\"a\":\"%1\"}").arg(QString(T::kMaxMetaLength, u'x'));
    EXPECT_EQ(T::jsonToDictionary(QJsonValue(big), std::nullopt), std::nullopt);
}

class ToodledoDateTest : public ::testing::TestWithParam<const char *> {
protected:
    // Built from the zone name before the test body runs and destroyed after it, so every local
    // date in the body is worked out in that zone.
    km::test::TimeZonePin pin{QString::fromLatin1(GetParam())};
};

TEST_P(ToodledoDateTest, ReadersAndWriters)
{
    const std::optional<Date> d = Date(12345);
    // Zero, negative, empty, non-numeric and out-of-range values count as no date. "1e400"
    // overflows a double when read from text; 1e300 is a finite double but still no usable date.
    for (const char *none : {"0", "-5", "\"0\"", "\"\"", "null", "true", "\"1e400\"", "1e300"}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(T::jsonToDate(v(none), false, d), d);
        EXPECT_EQ(T::jsonWithNoonDate(v(none), std::nullopt), std::nullopt);
    }
    // Text without digits is not treated like "0": it gives the Unix epoch itself and not the
    // fallback. With the second argument true the same epoch is passed through adjustedFromGMT.
    EXPECT_EQ(T::jsonToDate(v("\"abc\""), false, d), Date::fromUnixTime(0));
    EXPECT_EQ(T::jsonToDate(v("\"abc\""), true, d), km::adjustedFromGMT(Date::fromUnixTime(0)));
    // A date in text keeps its fraction, unlike jsonToNumber, which cuts "3.7" to 3.
    EXPECT_EQ(T::jsonToDate(v("\"1700000000.5\""), false, d), Date::fromUnixTime(1700000000.5));

    // 12:00 GMT of a day, for days around the zones' clock changes: local midnight of that day,
    // or 12 elapsed hours before local noon where the clocks change before noon.
    // 12:00 GMT of a day, for days around the zones' clock changes: local midnight of that day,
    // also where the clocks change before noon (12 elapsed hours back would be the day before).
    for (const char *day : {"2024-03-10", "2024-03-31", "2024-04-07", "2024-10-06", "2024-10-27", "2024-11-03", "2024-07-01"}) {
        SCOPED_TRACE(day);
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        const double gmtNoon = QDateTime(date, QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        // Local noon is set from calendar parts, first the day and then 12:00, so a clock change
        // earlier that day cannot shift the expected value.
        const Date localNoon =
            *km::dateUsingHourMinuteSecond(*km::dateUsingYearMonthDay(Date::fromUnixTime(gmtNoon), date.year(), date.month(), date.day()), 12, 0, 0);
        const Date localMidnight = km::beginningOfDay(localNoon);
        EXPECT_EQ(T::jsonToDate(QJsonValue(gmtNoon), true, std::nullopt), localNoon);
        // On 2024-03-10 in New York noon is 16:00 UTC and midnight 05:00 UTC, 11 hours apart.
        // Going back 12 hours from noon would land at 23:00 on 9 March, which the day check below
        // would catch too.
        EXPECT_EQ(T::jsonWithNoonDate(QJsonValue(gmtNoon), std::nullopt), localMidnight);
        EXPECT_EQ(km::dayOfMonth(localMidnight), date.day());
        // The noon form goes back out as 12:00 GMT of the day, whatever the time of day given.
        EXPECT_EQ(T::dateToJson(T::dateAtNoon(localMidnight)), gmtNoon);
        // 79200 seconds are 22 hours. Even on a day shortened by an hour that is 23:00 of the same
        // day, so the result must still be that day's GMT noon.
        EXPECT_EQ(T::dateToJson(T::dateAtNoon(localMidnight.addingTimeInterval(79200))), gmtNoon);
    }
    EXPECT_EQ(T::dateToJson(std::nullopt), std::nullopt);
}

// Each zone changes its clocks on two of the listed days: New York on 10 March and 3 November,
// Paris on 31 March and 27 October, Lord Howe on 7 April and 6 October, there by half an hour. 1
// July is an ordinary day in all three.
INSTANTIATE_TEST_SUITE_P(Zones, ToodledoDateTest,
                         ::testing::Values("Europe/Paris", "America/New_York", "Australia/Lord_Howe"),
                         [](const auto &info) {
                             std::string name = info.param;
                             // googletest accepts letters, digits and underscores in these names,
                             // so "Europe/Paris" becomes "Europe_Paris".
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

TEST(ToodledoValues, PriorityTables)
{
    // Sending maps 0, 1, 5, 10 and 15 to -1, 3, 2, 1 and 0. A local value outside the table, such
    // as 7, gives nothing instead of a nearby priority.
    const std::pair<qint64, std::optional<int>> out[] = {{0, -1}, {1, 3}, {5, 2}, {10, 1}, {15, 0}, {7, std::nullopt}};
    for (const auto &[local, sent] : out)
        EXPECT_EQ(T::priorityToJson(local), sent) << local;
    // The way back mirrors the table above. Null, text without digits and an Undefined value are
    // taken like a sent 0 and give 15, not the 0 passed as second argument.
    const std::pair<const char *, int> in[] = {{"-1", 0}, {"0", 15}, {"1", 10}, {"2", 5}, {"3", 1}, {"7", 0},
                                               {"null", 15}, {"\"abc\"", 15}, {"\"2\"", 5}};
    for (const auto &[json, local] : in)
        EXPECT_EQ(T::jsonToPriorityNumber(v(json), 0), local) << json;
    EXPECT_EQ(T::jsonToPriorityNumber(QJsonValue(QJsonValue::Undefined), 0), 15);
}

TEST(ToodledoValues, IconsAndColours)
{
    // An icon travels as its UTF-8 bytes, each written as x and two hex digits: U+2605 is E2 98
    // 85. The next check does a round trip with a character outside the 16-bit range, which
    // QString holds as two units.
    EXPECT_EQ(T::iconToJson(QStringLiteral("\u2605")), QStringLiteral("xE2x98x85"));
    EXPECT_EQ(T::jsonToIcon(QJsonValue(QStringLiteral("xE2x98x85")), std::nullopt), QStringLiteral("\u2605"));
    EXPECT_EQ(T::jsonToIcon(QJsonValue(T::iconToJson(QStringLiteral("\U0001F600"))), std::nullopt),
              QStringLiteral("\U0001F600"));
    EXPECT_EQ(T::jsonToIcon(QJsonValue(QStringLiteral("xZZ")), std::nullopt), std::nullopt);
    EXPECT_EQ(T::jsonToIcon(QJsonValue(QStringLiteral("xE2")), std::nullopt), std::nullopt); // not UTF-8
    // An x with no digits after it is refused, like the non-hex digits of "xZZ".
    EXPECT_EQ(T::jsonToIcon(QJsonValue(QStringLiteral("ax")), std::nullopt), std::nullopt);
    EXPECT_EQ(T::jsonToIcon(v("5"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(T::jsonToColor(QJsonValue(QStringLiteral("#FF8000")))->hexStringFromColor(), QStringLiteral("#FF8000"));
    EXPECT_FALSE(T::jsonToColor(QJsonValue(QString())));
    EXPECT_FALSE(T::jsonToColor(v("12")));
}

TEST(ToodledoValues, RepeatText)
{
    struct Case {
        const char *text;
        bool parent, fromComp, fastForward;
        const char *rrule;
    };
    // The words FROMCOMP and FASTFORWARD become flags and are taken out of the rule in either
    // order; what stays gets the "RRULE:" prefix. "With PARENT" sets its flag and leaves the rule
    // empty.
    const Case cases[] = {
        {"FREQ=WEEKLY;INTERVAL=2", false, false, false, "RRULE:FREQ=WEEKLY;INTERVAL=2"},
        {"FREQ=DAILY;FROMCOMP;FASTFORWARD", false, true, true, "RRULE:FREQ=DAILY"},
        {"FREQ=DAILY;FASTFORWARD;FROMCOMP", false, true, true, "RRULE:FREQ=DAILY"},
        {"FREQ=DAILY;FROMCOMP", false, true, false, "RRULE:FREQ=DAILY"},
        {"With PARENT", true, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = T::jsonToRecurrenceDict(QJsonValue(QString::fromLatin1(c.text)), std::nullopt);
        // Has to stop the test here, since the lines below dereference r.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->parent, c.parent);
        EXPECT_EQ(r->fromComp, c.fromComp);
        EXPECT_EQ(r->fastForward, c.fastForward);
        EXPECT_EQ(r->rrule, QString::fromLatin1(c.rrule));
    }
    EXPECT_FALSE(T::jsonToRecurrenceDict(v("\"\""), std::nullopt));
    EXPECT_FALSE(T::jsonToRecurrenceDict(v("null"), std::nullopt));
    EXPECT_FALSE(T::jsonToRecurrenceDict(v("3"), std::nullopt));
}

} // namespace
