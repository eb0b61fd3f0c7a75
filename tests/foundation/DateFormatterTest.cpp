// The date formatter cache, ICU patterns with our zone offsets and names, alarm offsets and the
// time-zone list.
#include "foundation/DateTimeFunctions.h"
#include "foundation/KMDateFormatterCacheController.h"
#include "foundation/TimeZoneManager.h"
#include "foundation/ZoneCalendar.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <thread>

using km::Date;
using km::TimeZone;
namespace zc = km::zonecal;

namespace {
// Turns wall-clock fields in zone z into an instant, with seconds at 0. A time that the zone skips
// is carried forward, as the Apia case below shows.
Date at(const TimeZone &z, long y, long mo, long d, long h = 0, long mi = 0)
{
    return Date(zc::timeFromComponents(z, y, mo, d, h, mi, 0));
}
KMDateFormatterCacheController *cache() { return KMDateFormatterCacheController::sharedController(); }
} // namespace

// Fixes zone and locale for each test, since patterns, texts and wall-clock results here depend on
// both.
class DateFormatterTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"), QStringLiteral("en_US"));
        // Read after the pin is in place, so z is Europe/Paris and not the zone of the machine.
        z = cachedDefaultTimeZone();
    }
    void TearDown() override
    {
        // The pin is released before the container it was set up in goes away, the reverse of
        // SetUp.
        pin.reset();
        ContainerTest::TearDown();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    TimeZone z;
};

TEST_F(DateFormatterTest, CachedFormattersAreSharedUntilTheLocaleChanges)
{
    const auto a = cache()->formatterForType(5);
    EXPECT_EQ(cache()->formatterForType(5), a);
    // The relative flag is part of what the cache looks up, so type 5 has a second formatter
    // beside the plain one.
    const auto relative = cache()->formatterForTypeUsingRelativeDates(5, true);
    EXPECT_NE(relative, a);
    EXPECT_TRUE(relative->doesRelativeDateFormatting());
    auto mine = cache()->privateFormatterForTypeUsingRelativeDatesStoreWithKey(5, false, QStringLiteral("mine"));
    EXPECT_NE(mine.get(), a.get());
    // Changing the keyed formatter must not reach the shared one of the same type, which the
    // dateFormat check on a confirms.
    mine->setDateFormat(QStringLiteral("yyyy"));
    EXPECT_EQ(cache()->privateFormatterForTypeUsingRelativeDatesStoreWithKey(5, false, QStringLiteral("mine")), mine);
    EXPECT_NE(a->dateFormat(), QStringLiteral("yyyy"));
    cache()->localeChanged();
    // a is still held here, so the new formatter can't have been given its address, and unequal
    // pointers do mean a new object.
    EXPECT_NE(cache()->formatterForType(5), a);
    for (unsigned t = 1; t <= 25; ++t)
        cache()->formatterForType(t);
    // Asking for 25 types in a row fills the cache up to its limit, and the count stays there.
    EXPECT_EQ(cache()->storedCount(), KMDateFormatterCacheController::kCountLimit);
}

TEST_F(DateFormatterTest, TypesInThreeLocales)
{
    // A Sunday afternoon in Paris, after that day's change to summer time; the wanted texts below
    // rely on this zone.
    const Date d = at(z, 2024, 3, 31, 15, 5);
    struct Case {
        const char *locale;
        unsigned type;
        const char *pattern;
        const char *text;
    } cases[] = {
        {"en_US", 8, "h:mma", "3:05PM"},
        {"en_US", 21, "EEE M/d/yy", "Sun 3/31/24"},
        {"en_US", 23, "MMMM yyyy", "March 2024"},
        {"en_US", 10, "EEE", "Sun"},
        {"en_GB", 17, "EEE  d MMM", "Sun  31 Mar"},
        {"de_DE", 7, "HH:mm", "15:05"},
        {"de_DE", 5, "dd.MM.y, HH:mm", "31.03.2024, 15:05"},
        {"de_DE", 11, "EEEE", "Sonntag"},
        {"ja_JP", 25, "yyyy", "2024"},
        {"ja_JP", 7, "H:mm", "15:05"},
    };
    for (const auto &c : cases) {
        // The locale is set before the formatter is fetched because it decides the pattern: type 7
        // gives "HH:mm" in German and "H:mm" in Japanese.
        pin->setLocale(QString::fromLatin1(c.locale));
        const auto f = cache()->formatterForType(c.type);
        EXPECT_EQ(f->dateFormat(), QString::fromUtf8(c.pattern)) << c.locale << " " << c.type;
        EXPECT_EQ(f->stringFromDate(d), QString::fromUtf8(c.text)) << c.locale << " " << c.type;
    }
}

TEST_F(DateFormatterTest, UndefinedTypesPrintNothing)
{
    for (unsigned type : {0u, 14u, 24u, 26u}) {
        const auto f = cache()->formatterForType(type);
        EXPECT_EQ(f->stringFromDate(Date::now()), QString()) << type;
        // Even a type without a pattern gets a formatter, and asking again returns the same one.
        EXPECT_EQ(cache()->formatterForType(type), f);
    }
}

TEST_F(DateFormatterTest, OffsetsAndZoneNamesComeFromOurZone)
{
    KMDateFormatter f;
    f.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm z xxx"));
    // On this day Paris clocks jump from 02:00 to 03:00. So 03:30 is already CEST at +02:00, while
    // 01:30 is still CET at +01:00.
    EXPECT_EQ(f.stringFromDate(at(z, 2024, 3, 31, 3, 30)), QStringLiteral("2024-03-31 03:30 CEST +02:00"));
    EXPECT_EQ(f.stringFromDate(at(z, 2024, 3, 31, 1, 30)), QStringLiteral("2024-03-31 01:30 CET +01:00"));
    const TimeZone lordHowe = *TimeZone::named(QStringLiteral("Australia/Lord_Howe"));
    f.setTimeZone(lordHowe);
    // Lord Howe moves its clocks by half an hour, here from 02:00 to 02:30 and from +10:30 to
    // +11:00. 02:30 is the first minute of summer time, and an assumed one-hour step would get it
    // wrong.
    EXPECT_EQ(f.stringFromDate(at(lordHowe, 2024, 10, 6, 2, 30)), QStringLiteral("2024-10-06 02:30 +11 +11:00"));
    const TimeZone apia = *TimeZone::named(QStringLiteral("Pacific/Apia"));
    f.setTimeZone(apia);
    f.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Samoa left out 30 December 2011 when it crossed the date line. 10:00 on that day never
    // existed, and it resolves to the same time a day later.
    EXPECT_EQ(f.stringFromDate(at(apia, 2011, 12, 30, 10, 0)), QStringLiteral("2011-12-31 10:00"));
    // Parsing a wall-clock text resolves it in the formatter's zone.
    EXPECT_EQ(f.dateFromString(QStringLiteral("2011-12-29 23:00")), at(apia, 2011, 12, 29, 23, 0));
    EXPECT_FALSE(f.dateFromString(QStringLiteral("2011-12-29 23:00 trailing")).has_value());
    // The local formatter follows a changed default zone.
    KMDateFormatter local;
    local.setDateFormat(QStringLiteral("HH:mm"));
    const Date t = at(TimeZone::utc(), 2024, 7, 1, 12, 0);
    // No zone was set on this formatter, so it uses the default one: 12:00 UTC is 14:00 in Paris
    // and, after the pin changes, 08:00 in New York.
    EXPECT_EQ(local.stringFromDate(t), QStringLiteral("14:00"));
    pin->setZone(QStringLiteral("America/New_York"));
    EXPECT_EQ(local.stringFromDate(t), QStringLiteral("08:00"));
}

TEST_F(DateFormatterTest, RelativeDayNamesAndShortAmPm)
{
    const Date today = Date::now();
    const auto f = cache()->formatterForTypeUsingRelativeDates(4, true);
    EXPECT_EQ(f->stringFromDate(today), QStringLiteral("Today"));
    EXPECT_EQ(cache()->formatterForType(4)->stringFromDate(today).toLower().contains(QStringLiteral("today")), false);
    const auto time = cache()->formatterForType(7);
    // The AM/PM text is cut to one small letter, and the narrow no-break space that ICU puts
    // before it is kept.
    EXPECT_EQ(timeStringWithFormatter(*time, at(z, 2024, 5, 1, 14, 5).seconds()), QStringLiteral("2:05\u202fp"));
    // The distant-future value stands for no time and prints as empty text.
    EXPECT_EQ(timeStringWithFormatter(*time, Date::kDistantFuture), QString());
    pin->setLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(cache()->formatterForTypeUsingRelativeDates(4, true)->stringFromDate(today), QStringLiteral("Heute"));
}

TEST_F(DateFormatterTest, SharedFormattersFromManyThreads)
{
    const auto f = cache()->formatterForType(6);
    const Date d = at(z, 2024, 3, 31, 15, 5);
    // Worked out before the threads start, so they have a result from undisturbed use to compare
    // with.
    const QString expected = f->stringFromDate(d);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            // Two dates 120 days apart take turns on one formatter, so state left over from one
            // call would show up in the text of another.
            for (int n = 0; n < 300; ++n)
                if (f->stringFromDate(d) != expected || f->stringFromDate(Date(d.seconds() + 86400 * 120)).isEmpty())
                    ++wrong;
        });
    for (auto &t : threads)
        t.join();
    // The threads only count mismatches in an atomic; the check itself is made here, after they
    // are joined.
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DateFormatterTest, AlarmOffsets)
{
    EXPECT_EQ(alarmOffsetDescription(0), QStringLiteral("On Date"));
    EXPECT_EQ(alarmOffsetDescription(5400), QStringLiteral("1 hour, 30 minutes"));
    EXPECT_EQ(alarmOffsetDescription(86400 * 2 + 300), QStringLiteral("2 days, 5 minutes"));
    // Beyond a certain length only days are printed: the extra hour is dropped here, though the
    // five minutes above are kept beside 2 days.
    EXPECT_EQ(alarmOffsetDescription(45 * 86400 + 3600), QStringLiteral("45 days"));
    EXPECT_EQ(cachedClassName(typeid(KMDateFormatter)), QStringLiteral("KMDateFormatter"));
}

TEST_F(DateFormatterTest, TimeZoneListAndHelpers)
{
    const QVariantList list = TimeZoneManager::getRegionsArray();
    ASSERT_GT(list.size(), 300);
    // The automatic entry is a plain string at the front, while the rows after it are maps; the
    // second getter leaves it out, hence one row less.
    EXPECT_EQ(list.first().toString(), QStringLiteral("TZAutomatic"));
    QVariantList zones = TimeZoneManager::getRegionsArrayWithoutAutomaticOption();
    EXPECT_EQ(zones.size(), list.size() - 1);
    bool sawUtc = false, sawBuenosAires = false;
    for (const QVariant &v : zones) {
        const QVariantMap m = v.toMap();
        ASSERT_FALSE(m.value(QStringLiteral("abbrevName")).toString().isEmpty());
        EXPECT_EQ(m.value(QStringLiteral("name")), m.value(QStringLiteral("timeZoneName")));
        if (m.value(QStringLiteral("name")) == QStringLiteral("UTC")) {
            sawUtc = true;
            // A name without a slash is its own alternate name.
            EXPECT_EQ(m.value(QStringLiteral("alternateName")).toString(), QStringLiteral("UTC"));
        }
        if (m.value(QStringLiteral("name")) == QStringLiteral("America/Argentina/Buenos_Aires")) {
            sawBuenosAires = true;
            // The name is split at its first slash and the region moves to the end, so
            // "Argentina/Buenos_Aires" stays whole, underscore included.
            EXPECT_EQ(m.value(QStringLiteral("alternateName")).toString(),
                      QStringLiteral("Argentina/Buenos_Aires - America"));
        }
    }
    EXPECT_TRUE(sawUtc);
    EXPECT_TRUE(sawBuenosAires);
    // Emptying this list must leave the manager's own rows alone, which the next size check
    // confirms.
    zones.clear();
    EXPECT_EQ(TimeZoneManager::getRegionsArray().size(), list.size());
    TimeZoneManager::resetRegionsArray();
    // Lets work queued in the global thread pool finish before the list is read again after the
    // reset.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(TimeZoneManager::getRegionsArray().size(), list.size());

    auto named = [](const char *n) { return *TimeZone::named(QString::fromLatin1(n)); };
    // The short name is the part after the slash with underscores turned into spaces; "GMT" has no
    // slash and stays as it is.
    EXPECT_EQ(tornel_shortName(named("Europe/Paris")), QStringLiteral("Paris"));
    EXPECT_EQ(tornel_shortName(named("America/New_York")), QStringLiteral("New York"));
    EXPECT_EQ(tornel_shortName(named("GMT")), QStringLiteral("GMT"));
    const Date jan = at(TimeZone::utc(), 2024, 1, 15), jul = at(TimeZone::utc(), 2024, 7, 15);
    for (Date d : {jan, jul}) {
        EXPECT_TRUE(sameOffsetAsTimeZoneForDate(named("Europe/Paris"), named("Europe/Berlin"), d));
        EXPECT_TRUE(sameOffsetAsTimeZoneForDate(named("Europe/London"), named("Europe/Lisbon"), d));
    }
    // In January London is at +00:00 and Lagos at +01:00; in July British summer time brings
    // London to +01:00 as well. The comparison thus holds for the given date only, not for the
    // zones as such.
    EXPECT_FALSE(sameOffsetAsTimeZoneForDate(named("Europe/London"), named("Africa/Lagos"), jan));
    EXPECT_TRUE(sameOffsetAsTimeZoneForDate(named("Europe/London"), named("Africa/Lagos"), jul));
}
