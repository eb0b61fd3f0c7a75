// The cloud records' value layer: dates, date-only values, zones, colours, numbers, strings,
// arrays, recurrence dictionaries and date dictionaries, read under several default zones.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace cloud_values_test {

using T = KMOnlineObjectTransformer;

namespace {

// Undefined is what a QJsonObject answers for a key it lacks, Null is a null written in the
// record. The readers must treat both as "no value", so the tables below pass each of them.
const QJsonValue kAbsent(QJsonValue::Undefined);
const QJsonValue kNull(QJsonValue::Null);

// Builds the instant from UTC fields whatever the default zone is, so expected values do not move
// when a test pins another zone.
km::Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

// The optional is dereferenced unchecked, so the name must be one the zone database knows.
km::TimeZone zone(const char *name) { return *km::TimeZone::named(QString::fromLatin1(name)); }

class CloudValues : public km::test::ContainerTest {};

TEST_F(CloudValues, DatesAreWrittenInUtcToTheWholeSecond)
{
    EXPECT_EQ(T::dateToJson(std::nullopt), QString(u""_qs));
    EXPECT_EQ(T::dateToJson(utc(2024, 3, 31, 1, 2, 3)), QStringLiteral("2024-03-31T01:02:03Z"));
    // The fraction is cut off, not rounded: 01:02:03.999 is still written as second 03.
    EXPECT_EQ(T::dateToJson(km::Date(utc(2024, 3, 31, 1, 2, 3).seconds() + 0.999)), QStringLiteral("2024-03-31T01:02:03Z"));
    EXPECT_EQ(T::dateToJson(utc(1999, 12, 31, 23, 59, 59)), QStringLiteral("1999-12-31T23:59:59Z"));
    // The far end of the range has a text of its own. The reader test below clamps later years
    // back to this same date.
    EXPECT_EQ(T::dateToJson(km::Date::distantFuture()), QStringLiteral("4001-01-01T00:00:00Z"));
}

// With no zone given the text is read as UTC. Whatever follows the seconds is ignored, be it a
// fraction, a Z or an offset: "10:00:00+05:00" still reads as 10:00 UTC.
TEST_F(CloudValues, DateReadersTakeTheFirstNineteenCharactersInTheZone)
{
    const km::Date fallback = utc(2000, 1, 1);
    struct Case {
        QJsonValue value;
        std::optional<km::TimeZone> zone;
        // Two kinds of failure differ here. A value that is no text (absent, null, a number) gives
        // the fallback, while text that cannot be read gives nothing even though a fallback was
        // passed.
        std::optional<km::Date> expected;
    } cases[] = {
        {kAbsent, std::nullopt, fallback},
        {kNull, std::nullopt, fallback},
        {QJsonValue(12), std::nullopt, fallback},
        {QStringLiteral("2024-06-01T10:00:00Z"), std::nullopt, utc(2024, 6, 1, 10)},
        {QStringLiteral("2024-06-01T10:00:00.750Z"), std::nullopt, utc(2024, 6, 1, 10)},
        {QStringLiteral("2024-06-01T10:00:00+05:00"), std::nullopt, utc(2024, 6, 1, 10)},
        // Paris is two hours ahead in June.
        {QStringLiteral("2024-06-01T10:00:00Z"), zone("Europe/Paris"), utc(2024, 6, 1, 8)},
        // Text that does not read is no date, not the default.
        {QStringLiteral("2024-06-01"), std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt, std::nullopt},
        {QStringLiteral("2024-13-01T10:00:00Z"), std::nullopt, std::nullopt},
        {QStringLiteral("2024-01-32T10:00:00Z"), std::nullopt, std::nullopt},
        {QStringLiteral("2023-02-29T10:00:00Z"), std::nullopt, std::nullopt},
        {QStringLiteral("2024-01-01 10:00:00Z"), std::nullopt, std::nullopt},
        {QStringLiteral("9999-01-01T00:00:00Z"), std::nullopt, km::Date::distantFuture()},
        {QStringLiteral("4001-01-01T00:00:01Z"), std::nullopt, km::Date::distantFuture()},
    };
    for (const Case &c : cases) {
        const auto got = T::jsonToDateUsingTimeZoneWithDefault(c.value, c.zone, fallback);
        // Presence is compared before the instants, and the instants only when both exist, so a
        // wrong case reports its text instead of dereferencing an empty optional.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.value.toString().toStdString();
        if (got && c.expected) {
            EXPECT_EQ(got->seconds(), c.expected->seconds()) << c.value.toString().toStdString();
        }
    }
}

// A due date without a time (23:59:59 of its day kept as UTC) written in one zone and read in
// another's default zone shows the same calendar day.
TEST_F(CloudValues, DateOnlyValuesKeepTheirDayAcrossDefaultZones)
{
    // The pin replaces the default zone for the length of the test. The text is made once, under
    // Paris, and then read under each zone in turn.
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const QString text = T::dateToJson(utc(2024, 3, 10, 23, 59, 59));
    for (const char *name : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe"}) {
        pin.setZone(QString::fromLatin1(name));
        // The text's 23:59:59 is taken as wall-clock time of the pinned zone. In Paris that is
        // 22:59:59 UTC, in New York 03:59:59 UTC of the next day, as summer time began there that
        // morning.
        const auto date = T::jsonToDateUsingTimeZoneWithDefault(text, cachedDefaultTimeZone(), std::nullopt);
        ASSERT_TRUE(date) << name;
        // localTime shifts the instant by the zone's offset, so writing the result as if it were
        // UTC shows the local wall clock. It must equal the text that was read, hence the same
        // day.
        const double local = cachedDefaultTimeZone().localTime(date->seconds());
        EXPECT_EQ(T::dateToJson(km::Date(local)), text) << name;
    }
}

TEST_F(CloudValues, MergedTimeKeepsTheWallClockAcrossADaylightSavingChange)
{
    const km::TimeZone paris = zone("Europe/Paris");
    // 09:30 Paris on 2024-03-01 (winter), merged onto 2024-04-02 (summer): still 09:30 local.
    const double time = utc(2024, 3, 1, 8, 30).seconds();
    // The time of day is worked out with the offset of the source day and applied with that of the
    // target day. 08:30 UTC in March is 09:30 at one hour ahead; 09:30 in April is 07:30 UTC at
    // two hours ahead.
    const auto merged = T::jsonToDateMergingTimeFromTimeZoneWithDefault(QStringLiteral("2024-04-02"), time, paris, std::nullopt);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->seconds(), utc(2024, 4, 2, 7, 30).seconds());
    const km::Date fallback = utc(2000, 1, 1);
    // Unlike the plain date reader above, this one answers the fallback for unreadable text too: a
    // wrong separator, a missing day, a month 13 or a day 32.
    for (const QJsonValue &bad : {kNull, kAbsent, QJsonValue(QStringLiteral("2024/04/02")), QJsonValue(QStringLiteral("2024-04")),
                                  QJsonValue(QStringLiteral("2024-13-02")), QJsonValue(QStringLiteral("2024-04-32"))})
        EXPECT_EQ(T::jsonToDateMergingTimeFromTimeZoneWithDefault(bad, time, paris, fallback)->seconds(), fallback.seconds())
            << bad.toString().toStdString();
}

TEST_F(CloudValues, TimeZonesTravelAsOffsetIdentifierAndAbbreviation)
{
    const km::TimeZone paris = zone("Europe/Paris");
    // The offset and the abbreviation belong to the date passed in, not to the zone as such: on 1
    // July Paris is at 7200 seconds and CEST.
    EXPECT_EQ(T::timeZoneToJson(paris, utc(2024, 7, 1)), QStringLiteral("7200|Europe/Paris|CEST"));
    // January is summer in this zone, so the offset is eleven hours (39600). Only the first two
    // fields are compared; the abbreviation is left out of the check.
    EXPECT_EQ(T::timeZoneToJson(zone("Australia/Lord_Howe"), utc(2024, 1, 1)).section(u'|', 0, 1),
              QStringLiteral("39600|Australia/Lord_Howe"));
    const km::TimeZone fallback = zone("America/New_York");
    // Each case fills either offset or name. The order of trust is a known zone name first, then
    // the offset, then the fallback: -18000 loses to Europe/Paris but is used beside Nowhere/Land.
    // An offset of 90000, more than a day, is refused, and so is a bare JSON number.
    struct Case {
        QJsonValue value;
        std::optional<int> offset; // of a fixed zone
        QString name;              // of a named zone
    } cases[] = {
        {QStringLiteral("3600"), 3600, {}},
        {QStringLiteral("|Europe/Paris|"), std::nullopt, QStringLiteral("Europe/Paris")},
        {QStringLiteral("-18000|Europe/Paris|CET"), std::nullopt, QStringLiteral("Europe/Paris")},
        {QStringLiteral("-18000|Nowhere/Land|X"), -18000, {}},
        {QStringLiteral("Australia/Lord_Howe"), std::nullopt, QStringLiteral("Australia/Lord_Howe")},
        {QStringLiteral(" \t| 7200 |"), 7200, {}},
        {QStringLiteral("90000"), std::nullopt, QStringLiteral("America/New_York")},
        {QStringLiteral("|||"), std::nullopt, QStringLiteral("America/New_York")},
        {QStringLiteral("../../etc/passwd"), std::nullopt, QStringLiteral("America/New_York")},
        {kNull, std::nullopt, QStringLiteral("America/New_York")},
        {QJsonValue(3600), std::nullopt, QStringLiteral("America/New_York")},
    };
    const double t = utc(2024, 1, 15).seconds();
    for (const Case &c : cases) {
        const auto got = T::jsonToTimeZoneWithDefault(c.value, fallback);
        ASSERT_TRUE(got) << c.value.toString().toStdString();
        // A fixed zone is checked by its offset and a named one by its name, since a name alone
        // would not show that the number was read correctly.
        if (c.offset) {
            EXPECT_EQ(got->secondsFromGMT(t), *c.offset) << c.value.toString().toStdString();
        } else {
            EXPECT_EQ(got->name(), c.name) << c.value.toString().toStdString();
        }
    }
}

TEST_F(CloudValues, ColoursReadFromHexAndBraceTextElseTheDefault)
{
    // No case below expects these channels from its own text, so seeing 0.2, 0.4, 0.6 means that
    // the default was returned.
    const km::Color fallback = km::Color::calibratedRGB(0.2, 0.4, 0.6, 1.0);
    // A malformed text does not always give the default. A text starting with # but of the wrong
    // length is opaque black, braces with too few numbers give clear, and text of neither form
    // gives the fallback.
    struct Case {
        const char *text;
        double r, g, b, a;
    } cases[] = {
        {"#FF0000", 1, 0, 0, 1},
        {"#ff0000", 1, 0, 0, 1},
        {"#F00", 0, 0, 0, 1}, // three digits: black
        {"{0.500, 0.250, 1.000, 0.500}", 0.5, 0.25, 1, 0.5},
        {"{0.5, 0.25, 1.0}", 0, 0, 0, 0},  // three numbers: clear
        {"{7.0, -2.0, 0.5, 1.0}", 1, 0, 0.5, 1}, // clamped
        {"red", 0.2, 0.4, 0.6, 1},
        {"", 0.2, 0.4, 0.6, 1},
    };
    for (const Case &c : cases) {
        const km::Color got = T::jsonToColorWithDefault(QString::fromLatin1(c.text), fallback);
        // The tolerance is far below one step of a two-digit hex channel (1/255, about 0.004), so
        // a channel off by one step would fail.
        EXPECT_NEAR(got.red(), c.r, 1e-6) << c.text;
        EXPECT_NEAR(got.green(), c.g, 1e-6) << c.text;
        EXPECT_NEAR(got.blue(), c.b, 1e-6) << c.text;
        EXPECT_NEAR(got.alpha(), c.a, 1e-6) << c.text;
    }
    EXPECT_NEAR(T::jsonToColorWithDefault(kNull, fallback).red(), 0.2, 1e-6);
}

// Leading white space is skipped, one sign is accepted, then digits are read up to the first other
// character. Hence "0x10" stops at the x and gives 0, and "12 3" gives 12. Text without digits is
// 0, not an error.
TEST_F(CloudValues, TextToIntegerFollowsTheCConversionClampedToThirtyTwoBits)
{
    // The smallest value is spelled as a subtraction because 2147483648 does not fit an int, so
    // its negated literal would have a wider type.
    const std::pair<const char *, qint32> cases[] = {
        {" 42abc", 42}, {"\t-3", -3},     {"-", 0},        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
        {"0x10", 0},    {"+7", 7},        {"", 0},         {"abc", 0},                  {"2147483647", 2147483647},
        {"  \n 12 3", 12},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(T::textToInt(QString::fromLatin1(text)), expected) << text;
}

TEST_F(CloudValues, NumberAndStringReadersByKindOfValue)
{
    // Numbers lose their fraction towards zero, without rounding.
    EXPECT_EQ(T::jsonToIntWithDefault(QJsonValue(5.9), 1), 5);
    EXPECT_EQ(T::jsonToIntWithDefault(QStringLiteral("12x"), 1), 12);
    EXPECT_EQ(T::jsonToIntWithDefault(kNull, 1), 1);
    EXPECT_EQ(T::jsonToIntWithDefault(QJsonArray{1}, 1), 1);
    // Infinity has no integer to convert to, so it counts as unreadable and gives the default.
    EXPECT_EQ(T::jsonToIntWithDefault(QJsonValue(std::numeric_limits<double>::infinity()), 1), 1);
    // The default is 0 here, unlike in the lines above, so that the 1 can come only from the
    // boolean.
    EXPECT_EQ(T::jsonToIntWithDefault(QJsonValue(true), 0), 1);

    // This reader answers a variant. Text becomes a 64-bit integer, but a JSON number passes
    // through unchanged, so 2.5 keeps its fraction in the next line.
    EXPECT_EQ(T::jsonToIntegerWithDefault(QStringLiteral("17abc"), QVariant()), QVariant(qint64(17)));
    EXPECT_EQ(T::jsonToIntegerWithDefault(QJsonValue(2.5), QVariant()), QVariant(2.5));
    EXPECT_EQ(T::jsonToIntegerWithDefault(QJsonObject{}, QVariant(9)), QVariant(9));
    EXPECT_EQ(T::jsonToIntegerWithDefault(QJsonValue(std::nan("")), QVariant(9)), QVariant(9));

    EXPECT_EQ(T::jsonToDoubleWithDefault(QStringLiteral(" 2.5kg"), QVariant()), QVariant(2.5));
    // Text with no number in it reads as 0, as the C conversion does; the default is kept for
    // values that are not usable at all.
    EXPECT_EQ(T::jsonToDoubleWithDefault(QStringLiteral("kg"), QVariant()), QVariant(0.0));
    // The text is a number but overflows a double to infinity, and that does give the default.
    EXPECT_EQ(T::jsonToDoubleWithDefault(QStringLiteral("1e999"), QVariant(4)), QVariant(4));

    EXPECT_EQ(T::jsonToStringWithDefault(QJsonValue(5), std::nullopt), QStringLiteral("5"));
    EXPECT_EQ(T::jsonToStringWithDefault(QJsonValue(0.25), std::nullopt), QStringLiteral("0.25"));
    EXPECT_EQ(T::jsonToStringWithDefault(QStringLiteral(""), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(T::jsonToStringWithDefault(kAbsent, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(T::jsonToStringWithDefault(QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("x"));
}

TEST_F(CloudValues, ArrayReadersLookAtTheFirstElement)
{
    const QJsonArray fallback{QStringLiteral("fallback")};
    // The first element decides for the whole array. Text first means that each element is
    // converted, "a" becoming 0; a number first means that the array is returned as it came, with
    // the text "x" still in it.
    EXPECT_EQ(T::jsonToIntegerArrayWithDefault(QJsonArray{QStringLiteral("3"), QStringLiteral("a")}, fallback),
              (QJsonArray{3, 0}));
    EXPECT_EQ(T::jsonToIntegerArrayWithDefault(QJsonArray{1, QStringLiteral("x")}, fallback),
              (QJsonArray{1, QStringLiteral("x")}));
    // An empty array is a valid value and stays empty. It does not turn into the fallback.
    EXPECT_EQ(T::jsonToIntegerArrayWithDefault(QJsonArray{}, fallback), QJsonArray{});
    EXPECT_EQ(T::jsonToIntegerArrayWithDefault(QJsonArray{QJsonObject{}}, fallback), fallback);
    EXPECT_EQ(T::jsonToIntegerArrayWithDefault(QStringLiteral("1,2"), fallback), fallback);
    EXPECT_EQ(T::jsonToDictArrayWithDefault(QJsonArray{QStringLiteral("a"), QStringLiteral("b")}, fallback), fallback);
    EXPECT_EQ(T::jsonToDictArrayWithDefault(QJsonArray{QJsonObject{{u"a"_qs, 1}}}, fallback),
              (QJsonArray{QJsonObject{{u"a"_qs, 1}}}));
    EXPECT_EQ(T::stringArrayWithJSON(QJsonArray{QStringLiteral("a"), QStringLiteral("b")}),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // There is no default here: an empty array and one that starts with a number both answer no
    // list.
    EXPECT_FALSE(T::stringArrayWithJSON(QJsonArray{}));
    EXPECT_FALSE(T::stringArrayWithJSON(QJsonArray{1}));
}

TEST_F(CloudValues, EveryLineBreakBecomesOneSpace)
{
    // Each character is replaced on its own, so CR LF counts as two breaks and leaves two spaces
    // between a and b.
    EXPECT_EQ(T::forceStringToSingleLine(QStringLiteral("a\r\nb\nc\rd\u2028e\u2029f\u0085g\u000Bh\u000Ci")),
              QStringLiteral("a  b c d e f g h i"));
}

TEST_F(CloudValues, RecurrenceDictionaries)
{
    // The expected creationTz carries the summer offset 7200 and CEST, although the rule ends in
    // December. With the clock pinned in July the expected text does not depend on the day the
    // test runs.
    km::test::TestClock clock(utc(2024, 7, 1).seconds());
    KMCalInMemoryRecurrenceRule weekly;
    weekly.setRecurrenceType(1);
    weekly.setInterval(2);
    weekly.setDaysOfTheWeek(QList<int>{2, 4});
    weekly.setRecurrenceEnd(KMCalRecurrenceEnd::recurrenceEndWithEndDate(utc(2024, 12, 31, 23, 59, 59)));
    weekly.setCreationTimeZone(zone("Europe/Paris"));
    // The whole object is compared, so an extra key would fail as well. Scalars travel as text,
    // while the days of the week stay numbers.
    EXPECT_EQ(T::recurrenceAsDict(weekly),
              (QJsonObject{{u"type"_qs, u"1"_qs},
                           {u"interval"_qs, u"2"_qs},
                           {u"daysOfWeek"_qs, QJsonArray{2, 4}},
                           {u"endDate"_qs, u"2024-12-31T23:59:59Z"_qs},
                           {u"creationTz"_qs, u"7200|Europe/Paris|CEST"_qs}}));

    KMCalInMemoryRecurrenceRule monthly;
    monthly.setRecurrenceType(2);
    monthly.setInterval(3);
    monthly.setRecurrenceEnd(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(5));
    monthly.setNthWeekDaysOfTheMonth({monthly.generateNthWeekDayWithDayOfWeek(6, -1),
                                      monthly.generateNthWeekDayWithDayOfWeek(2, 1)});
    const QJsonObject dict = T::recurrenceAsDict(monthly);
    EXPECT_EQ(dict.value(u"interval"), QJsonValue(u"3"_qs));
    EXPECT_EQ(dict.value(u"count"), QJsonValue(u"5"_qs));
    // A rule ends by date or by count: the weekly rule above writes endDate, this one writes
    // count.
    EXPECT_FALSE(dict.contains(u"endDate"));
    // Sorted by week number, so the same rule always gives the same text.
    EXPECT_EQ(dict.value(u"nthWeekDays"),
              QJsonValue(QJsonArray{QJsonObject{{u"dayOfWeek"_qs, u"6"_qs}, {u"weekNumber"_qs, u"-1"_qs}},
                                    QJsonObject{{u"dayOfWeek"_qs, u"2"_qs}, {u"weekNumber"_qs, u"1"_qs}}}));

    // Interval 0, count 0 and a missing zone are left out of the record instead of being written
    // as zeros. The type is written even when it is 0.
    KMCalInMemoryRecurrenceRule none;
    none.setRecurrenceType(0);
    none.setCreationTimeZone(std::nullopt);
    none.setInterval(0);
    none.setRecurrenceEnd(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(0));
    EXPECT_EQ(T::recurrenceAsDict(none), (QJsonObject{{u"type"_qs, u"0"_qs}}))
        << QJsonDocument(T::recurrenceAsDict(none)).toJson().toStdString();
}

TEST_F(CloudValues, DateDictionariesConvertWhollyOrNotAtAll)
{
    const QVariantMap dates{{u"a"_qs, QVariant::fromValue(utc(2024, 1, 2, 3, 4, 5))}};
    EXPECT_EQ(T::dictionaryWithDatesToJson(dates), (QJsonObject{{u"a"_qs, u"2024-01-02T03:04:05Z"_qs}}));
    // One value that is no date refuses the whole dictionary, although "a" alone would convert. A
    // caller thus never gets a partial record.
    EXPECT_FALSE(T::dictionaryWithDatesToJson({{u"a"_qs, QVariant::fromValue(utc(2024, 1, 2))}, {u"b"_qs, 5}}));
    const auto back = T::dictionaryWithJsonToDates(QJsonObject{{u"a"_qs, u"2024-01-02T03:04:05Z"_qs}});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value(u"a"_qs).value<km::Date>().seconds(), utc(2024, 1, 2, 3, 4, 5).seconds());
    // The way back is just as strict: one unreadable text gives no dictionary, not one with the
    // key missing.
    EXPECT_FALSE(T::dictionaryWithJsonToDates(QJsonObject{{u"a"_qs, u"soon"_qs}}));
}

} // namespace

} // namespace cloud_values_test
