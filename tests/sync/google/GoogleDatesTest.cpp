// RFC 3339 and HTTP dates, as tables.
#include "sync/google/GoogleDates.h"

#include "support/TestClock.h"

#include <gtest/gtest.h>

using namespace km::google;

namespace {

// 9199 days of 86400 seconds: 25 years of 365 days, 6 leap days, and 68 days from 1 January to 10
// March.
constexpr double k2026_03_10 = 794793600.0; // 2026-03-10T00:00:00Z in seconds since 2001

TEST(GoogleDates, RFC3339Reader)
{
    // Rows with nullopt must be refused. Offsets are subtracted: 10:30 at +01:00 is 09:30 UTC,
    // hence 9.5 * 3600. The 1999 row lies 366 days and one second before 2001 because 2000 was a
    // leap year. Limits are tested from both sides: 12 fraction digits pass and 13 fail, one final
    // newline passes and two fail, and second 60 reads as 59 while 61 fails.
    const struct {
        const char *text;
        std::optional<double> seconds;
    } cases[] = {
        {"2026-03-10T00:00:00Z", k2026_03_10},
        {"2026-03-10t00:00:00z", k2026_03_10},
        {"2026-03-10T09:30:00.125Z", k2026_03_10 + 9.5 * 3600 + 0.125},
        {"2026-03-10T10:30:00.125+01:00", k2026_03_10 + 9.5 * 3600 + 0.125},
        {"2026-03-09T19:00:00-05:00", k2026_03_10},
        {"2026-03-10T00:00:00.1234567Z", k2026_03_10 + 0.1234567},
        {"2001-01-01T00:00:00Z", 0.0},
        {"1999-12-31T23:59:59Z", -366.0 * 86400 - 1},
        {"2024-02-29T00:00:00Z", k2026_03_10 - (365 + 365 + 10) * 86400.0},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-03-10T24:00:00Z", std::nullopt},
        {"2026-03-10T00:00:00", std::nullopt},
        {"2026-03-10", std::nullopt},
        {"2026-03-10T00:00:00+0100", std::nullopt},
        {"2026-03-10T00:00:00.123456789012Z", k2026_03_10 + 0.123456789012},
        {"2026-03-10T00:00:00.1234567890123Z", std::nullopt},
        {"2026-03-10T00:00:00.Z", std::nullopt},
        {"2026-03-10T00:00:00Z\n", k2026_03_10},
        {"2026-03-10T00:00:00Z\n\n", std::nullopt},
        {"2026-03-10T00:00:00Zx", std::nullopt},
        {" 2026-03-10T00:00:00Z", std::nullopt},
        {"2026-03-10T00:00:00+24:00", std::nullopt},
        {"2026-03-10T00:00:00+01:60", std::nullopt},
        {"2026-03-10T00:00:00+01:00:00", std::nullopt},
        {"2026-3-10T00:00:00Z", std::nullopt},
        {"2026-03-10T00:00:60Z", k2026_03_10 + 59},
        {"2026-03-10T00:00:61Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto d = dateFromRFC3339(QString::fromLatin1(c.text));
        // ASSERT stops at the first row whose acceptance is wrong, and the text printed with it
        // tells which row that was.
        ASSERT_EQ(d.has_value(), c.seconds.has_value()) << c.text;
        if (d) {
            // Near 8e8 neighbouring doubles lie about 1.2e-7 apart, so the long fractions are
            // rounded in this sum. The exact comparison is left to the loop below.
            EXPECT_DOUBLE_EQ(d->seconds(), *c.seconds) << c.text;
        }
    }
    // A fraction reads as exactly the double its decimal text converts to (at the reference date,
    // where nothing is added to it).
    for (const char *fraction : {"1", "125", "999", "1234567", "3333333333", "000000000001", "999999999999", "7"}) {
        const QString decimal = QStringLiteral("0.") + QLatin1String(fraction);
        const auto d = dateFromRFC3339(QStringLiteral("2001-01-01T00:00:00.%1Z").arg(QLatin1String(fraction)));
        ASSERT_TRUE(d) << fraction;
        // EXPECT_EQ allows no rounding difference. The digits 000000000001, for example, must give
        // the same double as 0.000000000001, so leading zeros have to count.
        EXPECT_EQ(d->seconds(), decimal.toDouble()) << fraction;
    }
    // Digits of other scripts are not read as digits.
    EXPECT_FALSE(dateFromRFC3339(QStringLiteral("\u0662026-03-10T00:00:00Z")));
    EXPECT_FALSE(dateFromRFC3339(QStringLiteral("2026-03-10T00:00:0\u0660Z")));
    EXPECT_EQ(dateOnlyFromRFC3339(QStringLiteral("2026-03-10")), (CivilDate{2026, 3, 10}));
    // The shape is right but there is no month 13, so the reader has to check ranges as well as
    // digits.
    EXPECT_FALSE(dateOnlyFromRFC3339(QStringLiteral("2026-13-01")));
}

TEST(GoogleDates, RFC3339Writers)
{
    const km::Date t(k2026_03_10 + 9.5 * 3600 + 0.125);
    EXPECT_EQ(rfc3339UTC(t), QStringLiteral("2026-03-10T09:30:00.125Z"));
    // Rounding to milliseconds has to carry: 59.9996 becomes 60.000, which is written as the next
    // minute and not as second 60.
    EXPECT_EQ(rfc3339UTC(km::Date(k2026_03_10 + 59.9996)), QStringLiteral("2026-03-10T00:01:00.000Z"));
    // Times before 2001 are negative. Half a second before the reference date falls in the last
    // second of 2000 with a fraction of .500, not in a second counted from zero.
    EXPECT_EQ(rfc3339UTC(km::Date(-0.5)), QStringLiteral("2000-12-31T23:59:59.500Z"));
    EXPECT_EQ(rfc3339InZone(t, QTimeZone("Europe/Paris")), QStringLiteral("2026-03-10T10:30:00.125+01:00"));
    // The offset is the one in force on that date: New York is already on daylight time on 10
    // March 2026, so it is -04:00, while Paris above is still at +01:00.
    EXPECT_EQ(rfc3339InZone(t, QTimeZone("America/New_York")), QStringLiteral("2026-03-10T05:30:00.125-04:00"));
    EXPECT_EQ(rfc3339InZone(t, QTimeZone("Asia/Kolkata")), QStringLiteral("2026-03-10T15:00:00.125+05:30"));
    // A zone with no offset is written as +00:00 here, whereas rfc3339UTC writes Z.
    EXPECT_EQ(rfc3339InZone(t, QTimeZone("UTC")), QStringLiteral("2026-03-10T09:30:00.125+00:00"));
    EXPECT_EQ(rfc3339DateOnly(CivilDate{2026, 3, 9}), QStringLiteral("2026-03-09"));
    // The same moment, 01:00 UTC, is 21:00 on 9 March in New York and 14:00 on 10 March in Apia,
    // so the day depends on the zone passed in.
    EXPECT_EQ(rfc3339DateOnly(km::Date(k2026_03_10 + 3600), QTimeZone("America/New_York")), QStringLiteral("2026-03-09"));
    EXPECT_EQ(rfc3339DateOnly(km::Date(k2026_03_10 + 3600), QTimeZone("Pacific/Apia")), QStringLiteral("2026-03-10"));
    // What the writer writes, the reader reads back.
    EXPECT_DOUBLE_EQ(dateFromRFC3339(rfc3339InZone(t, QTimeZone("Australia/Lord_Howe")))->seconds(), t.seconds());
}

TEST(GoogleDates, HttpDateForms)
{
    // A two-digit year needs a current date to find its century. With the clock pinned to 2026, 94
    // must read as 1994 and 26 as 2026, whatever day the test runs.
    km::test::TestClock clock(k2026_03_10);
    // Unix seconds less the 978307200 seconds between 1970 and 2001, which gives -194195423.
    const double sunday1994 = 784111777.0 - 978307200.0;
    // The first three rows write one moment in the three HTTP date forms. The refused rows show
    // that the zone must be GMT, that the first form needs a two-digit day, and that the day must
    // exist in its month.
    const struct {
        const char *text;
        std::optional<double> seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", sunday1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", sunday1994},
        {"Sun Nov  6 08:49:37 1994", sunday1994},
        {"Tue, 10 Mar 2026 00:00:00 GMT", k2026_03_10},
        {"Tuesday, 10-Mar-26 00:00:00 GMT", k2026_03_10},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
        {"1994-11-06T08:49:37Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto d = httpDate(QByteArray(c.text));
        ASSERT_EQ(d.has_value(), c.seconds.has_value()) << c.text;
        if (d) {
            EXPECT_DOUBLE_EQ(d->seconds(), *c.seconds) << c.text;
        }
    }
    // Of the three forms that are read, the writer produces the first.
    EXPECT_EQ(httpDateString(km::Date(sunday1994)), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(httpDateString(km::Date(k2026_03_10)), QByteArray("Tue, 10 Mar 2026 00:00:00 GMT"));
}

} // namespace
