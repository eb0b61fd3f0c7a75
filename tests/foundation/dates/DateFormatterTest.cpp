// The date formatter cache, ICU patterns with our zone offsets and names, alarm offsets and the
// time-zone list.
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/TimeZoneManager.h"
#include "foundation/dates/ZoneCalendar.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <thread>

namespace date_formatter_test {

using km::Date;
using km::TimeZone;
namespace zc = km::zonecal;

namespace {
// Builds the instant of a local time at second zero, which is why the texts with seconds expect
// ":00".
Date at(const TimeZone &z, long y, long mo, long d, long h = 0, long mi = 0)
{
    return Date(zc::timeFromComponents(z, y, mo, d, h, mi, 0));
}
KMDateFormatterCacheController *cache() { return KMDateFormatterCacheController::sharedController(); }
// 12:00 of the day of t in the default zone.
Date noonOf(Date t) { return Date(noonInTimeZone(cachedDefaultTimeZone(), t.seconds())); }
} // namespace

// Pins the locale as well as the zone, because both decide the patterns and texts expected here.
// Each test starts in Paris with en_US; tests that change either do it through the same pin.
class DateFormatterTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"), QStringLiteral("en_US"));
        // Read after pinning, otherwise z would be the zone of the machine.
        z = cachedDefaultTimeZone();
    }
    void TearDown() override
    {
        pin.reset();
        ContainerTest::TearDown();
    }
    std::unique_ptr<km::test::TimeZonePin> pin;
    TimeZone z;
};

TEST_F(DateFormatterTest, CachedFormattersAreSharedUntilTheLocaleChanges)
{
    const auto a = cache()->formatterForType(5);
    // The comparison is by identity: asking twice must return the same object, not an equal one.
    EXPECT_EQ(cache()->formatterForType(5), a);
    const auto relative = cache()->formatterForTypeUsingRelativeDates(5, true);
    // The relative flag is part of what identifies an entry, so both variants of a type live side
    // by side.
    EXPECT_NE(relative, a);
    EXPECT_TRUE(relative->doesRelativeDateFormatting());
    // A private formatter is stored under the caller's key, which leaves the caller free to change
    // its pattern. The lines below check that the same object comes back and that the shared
    // formatter of type 5 keeps its own pattern.
    auto mine = cache()->privateFormatterForTypeUsingRelativeDatesStoreWithKey(5, false, QStringLiteral("mine"));
    EXPECT_NE(mine.get(), a.get());
    mine->setDateFormat(QStringLiteral("yyyy"));
    EXPECT_EQ(cache()->privateFormatterForTypeUsingRelativeDatesStoreWithKey(5, false, QStringLiteral("mine")), mine);
    EXPECT_NE(a->dateFormat(), QStringLiteral("yyyy"));
    cache()->localeChanged();
    // The old formatter is still held by a, so a new one cannot happen to sit at the same address
    // and the comparison is sound.
    EXPECT_NE(cache()->formatterForType(5), a);
    for (unsigned t = 1; t <= 25; ++t)
        cache()->formatterForType(t);
    // The loop asks for enough types to fill the cache, and the count must stop at the limit.
    EXPECT_EQ(cache()->storedCount(), KMDateFormatterCacheController::kCountLimit);
}

TEST_F(DateFormatterTest, TypesInThreeLocales)
{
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
        // No call to localeChanged() is made here; after the pin changes the locale, the next
        // request must already give a formatter for it.
        pin->setLocale(QString::fromLatin1(c.locale));
        const auto f = cache()->formatterForType(c.type);
        // Pattern and text are checked apart, so a failure tells a wrong choice of pattern from
        // wrong formatting.
        EXPECT_EQ(f->dateFormat(), QString::fromUtf8(c.pattern)) << c.locale << " " << c.type;
        EXPECT_EQ(f->stringFromDate(d), QString::fromUtf8(c.text)) << c.locale << " " << c.type;
    }
}

// Every defined type: its pattern (styles, fixed patterns, the locale's templates and the reworked
// ones) and its text, in three locales. A Sunday afternoon in Paris.
TEST_F(DateFormatterTest, EveryTypeItsPatternAndText)
{
    // The clocks went forward at 02:00 that morning, so 15:05 must be printed with the summer
    // offset; the winter one would give 14:05.
    const Date d = at(z, 2024, 3, 31, 15, 5);
    struct Case {
        unsigned type;
        const char *pattern;
        const char *text;
    };
    const Case enUS[] = {
        {1, "EEEE, MMMM d, y", "Sunday, March 31, 2024"},
        {2, "MMMM d, y", "March 31, 2024"},
        {3, "M/d/yy", "3/31/24"},
        {4, "MMM d, y", "Mar 31, 2024"},
        {5, "MMM d, y, h:mm\u202fa", "Mar 31, 2024, 3:05\u202fPM"},
        {6, "M/d/yy, h:mm\u202fa", "3/31/24, 3:05\u202fPM"},
        {7, "h:mm\u202fa", "3:05\u202fPM"},
        {8, "h:mma", "3:05PM"},
        {9, "h:mm:ss\u202fa", "3:05:00\u202fPM"},
        {10, "EEE", "Sun"},
        {11, "EEEE", "Sunday"},
        {12, "MMM", "Mar"},
        {13, "MMM d", "Mar 31"},
        {15, "d", "31"},
        {16, "EEE, MMM", "Sun, Mar"},
        {17, "EEE  MMM d", "Sun  Mar 31"},
        {18, "EEE, MM/d", "Sun, 03/31"},
        {19, "M/d", "3/31"},
        {20, "M/d h:mm\u202fa", "3/31 3:05\u202fPM"},
        {21, "EEE M/d/yy", "Sun 3/31/24"},
        {22, "EEE d", "Sun 31"},
        {23, "MMMM yyyy", "March 2024"},
        {25, "yyyy", "2024"},
    };
    // German abbreviations carry a full stop, as in "So.", while the short form of March is the
    // whole word. Type 17 has two spaces on both sides of the day here, but in en_US just after
    // the weekday.
    const Case deDE[] = {
        {1, "EEEE, d. MMMM y", "Sonntag, 31. M\u00e4rz 2024"},
        {3, "dd.MM.yy", "31.03.24"},
        {4, "dd.MM.y", "31.03.2024"},
        {6, "dd.MM.yy, HH:mm", "31.03.24, 15:05"},
        {8, "HH:mm", "15:05"},
        {9, "HH:mm:ss", "15:05:00"},
        {13, "d. MMM", "31. M\u00e4rz"},
        {17, "EEE  d  MMM", "So.  31  M\u00e4rz"},
        {19, "d.M.", "31.3."},
        {20, "d.M. HH:mm", "31.3. 15:05"},
        {21, "EEE dd.MM.yy", "So. 31.03.24"},
    };
    // Here the year, month and day signs are part of the pattern, and type 7 uses "H", which does
    // not pad hours below ten with a zero.
    const Case jaJP[] = {
        {2, "y\u5e74M\u6708d\u65e5", "2024\u5e743\u670831\u65e5"},
        {3, "y/MM/dd", "2024/03/31"},
        {7, "H:mm", "15:05"},
        {11, "EEEE", "\u65e5\u66dc\u65e5"},
        {13, "M\u6708d\u65e5", "3\u670831\u65e5"},
        {19, "M/d", "3/31"},
        {21, "EEE y/MM/dd", "\u65e5 2024/03/31"},
    };
    // The three tables differ in length, so each is copied into a vector and one loop can walk
    // them all.
    const std::pair<const char *, std::vector<Case>> locales[] = {
        {"en_US", {std::begin(enUS), std::end(enUS)}},
        {"de_DE", {std::begin(deDE), std::end(deDE)}},
        {"ja_JP", {std::begin(jaJP), std::end(jaJP)}},
    };
    for (const auto &[locale, cases] : locales) {
        pin->setLocale(QString::fromLatin1(locale));
        for (const Case &c : cases) {
            const auto f = cache()->formatterForType(c.type);
            EXPECT_EQ(f->dateFormat(), QString::fromUtf8(c.pattern)) << locale << " " << c.type;
            EXPECT_EQ(f->stringFromDate(d), QString::fromUtf8(c.text)) << locale << " " << c.type;
        }
    }
}

// Relative day names appear only where a date style is set; the relative formatter of a type is
// its own cache entry and otherwise prints what the plain one prints.
TEST_F(DateFormatterTest, RelativeVariantsOfEveryType)
{
    const Date now = Date::now();
    // Counting 86400 seconds from noon lands on the neighbouring day even when a clock change
    // makes it 11:00 or 13:00; from midnight the same step could miss it.
    const Date today = noonOf(now), tomorrow = Date(today.seconds() + 86400), yesterday = Date(today.seconds() - 86400);
    // A date years back has no day name, so both variants must print the same text for it.
    const Date far = at(z, 2019, 6, 3, 9, 30);
    for (unsigned type = 1; type <= 25; ++type) {
        // These two types are undefined and print an empty text; another test covers them.
        if (type == 14 || type == 24)
            continue;
        const auto plain = cache()->formatterForType(type);
        const auto relative = cache()->formatterForTypeUsingRelativeDates(type, true);
        EXPECT_NE(plain, relative) << type;
        // The relative entry must be cached too, not built again for each request.
        EXPECT_EQ(cache()->formatterForTypeUsingRelativeDates(type, true), relative) << type;
        EXPECT_FALSE(plain->doesRelativeDateFormatting()) << type;
        EXPECT_TRUE(relative->doesRelativeDateFormatting()) << type;
        EXPECT_EQ(relative->stringFromDate(far), plain->stringFromDate(far)) << type;
        const bool named = type <= 6; // type 21 reworks the style's pattern into one of its own
        if (named) {
            // Just the beginning is compared, because types 5 and 6 add a time after the day name.
            EXPECT_TRUE(relative->stringFromDate(today).startsWith(QStringLiteral("Today"))) << type;
            EXPECT_TRUE(relative->stringFromDate(tomorrow).startsWith(QStringLiteral("Tomorrow"))) << type;
            EXPECT_TRUE(relative->stringFromDate(yesterday).startsWith(QStringLiteral("Yesterday"))) << type;
        } else {
            // From type 7 on, no day name may appear even for today, although the formatter still
            // reports itself as relative.
            EXPECT_EQ(relative->stringFromDate(today), plain->stringFromDate(today)) << type;
        }
        EXPECT_FALSE(plain->stringFromDate(today).contains(QStringLiteral("Today"))) << type;
    }
    // The time part of a relative date-and-time text is the time style's.
    const QString text = cache()->formatterForTypeUsingRelativeDates(5, true)->stringFromDate(today);
    // The words that join day and time are left out of the check; the end must equal the text of
    // type 7 for the same instant.
    EXPECT_TRUE(text.endsWith(cache()->formatterForType(7)->stringFromDate(today))) << text.toStdString();
}

namespace {
// A Qt message handler is a plain function that cannot capture anything, so the messages are
// collected in a variable at namespace level.
QStringList g_messages;
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text) { g_messages << text; }
} // namespace

TEST_F(DateFormatterTest, UndefinedTypesPrintNothing)
{
    // The list outlives the test, so an earlier run in the same process could have left messages
    // in it.
    g_messages.clear();
    // The handler is global to the process. The checks up to its restoration are not fatal ones,
    // so a failed expectation cannot leave it installed.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    for (unsigned type : {0u, 14u, 24u, 26u}) {
        const auto f = cache()->formatterForType(type);
        EXPECT_EQ(f->stringFromDate(Date::now()), QString()) << type;
        // Even an undefined type yields a formatter, and it is cached: this second request must
        // return the same object and log nothing.
        EXPECT_EQ(cache()->formatterForType(type), f);
    }
    // The bad-type line names the cache key, not the type; a cached bad type is not logged again.
    cache()->formatterForTypeUsingRelativeDates(24, true);
    qInstallMessageHandler(previous);
    // The key is the type times 100, plus 50 for the relative variant: type 14 gives 1400, and
    // type 24 gives 2400 plain and 2450 relative. Type 0 gives 0.
    const QStringList expected = {QStringLiteral("NSFormatter Bad Type: 0"), QStringLiteral("NSFormatter Bad Type: 1400"),
                                  QStringLiteral("NSFormatter Bad Type: 2400"), QStringLiteral("NSFormatter Bad Type: 2600"),
                                  QStringLiteral("NSFormatter Bad Type: 2450")};
    EXPECT_EQ(g_messages, expected);
}

TEST_F(DateFormatterTest, OffsetsAndZoneNamesComeFromOurZone)
{
    KMDateFormatter f;
    f.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm z xxx"));
    // In the night of the change the name and the offset must switch together: 01:30 is still CET
    // at +01:00, and 03:30 is already CEST at +02:00.
    EXPECT_EQ(f.stringFromDate(at(z, 2024, 3, 31, 3, 30)), QStringLiteral("2024-03-31 03:30 CEST +02:00"));
    EXPECT_EQ(f.stringFromDate(at(z, 2024, 3, 31, 1, 30)), QStringLiteral("2024-03-31 01:30 CET +01:00"));
    const TimeZone lordHowe = *TimeZone::named(QStringLiteral("Australia/Lord_Howe"));
    f.setTimeZone(lordHowe);
    // Lord Howe moves its clocks by half an hour, from +10:30 to +11:00, so 02:30 is the first
    // minute after the jump. The zone has no letter abbreviation, and "z" prints +11.
    EXPECT_EQ(f.stringFromDate(at(lordHowe, 2024, 10, 6, 2, 30)), QStringLiteral("2024-10-06 02:30 +11 +11:00"));
    const TimeZone apia = *TimeZone::named(QStringLiteral("Pacific/Apia"));
    f.setTimeZone(apia);
    f.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Samoa left out 30 December 2011 when it crossed the date line. A time asked for on that day
    // resolves to the same hour on the 31st.
    EXPECT_EQ(f.stringFromDate(at(apia, 2011, 12, 30, 10, 0)), QStringLiteral("2011-12-31 10:00"));
    // Parsing a wall-clock text resolves it in the formatter's zone.
    EXPECT_EQ(f.dateFromString(QStringLiteral("2011-12-29 23:00")), at(apia, 2011, 12, 29, 23, 0));
    // The whole text must match the pattern; anything left over makes the parse fail and does not
    // get ignored.
    EXPECT_FALSE(f.dateFromString(QStringLiteral("2011-12-29 23:00 trailing")).has_value());
    // The local formatter follows a changed default zone.
    KMDateFormatter local;
    local.setDateFormat(QStringLiteral("HH:mm"));
    const Date t = at(TimeZone::utc(), 2024, 7, 1, 12, 0);
    EXPECT_EQ(local.stringFromDate(t), QStringLiteral("14:00"));
    pin->setZone(QStringLiteral("America/New_York"));
    // No zone was set on this formatter, so it must read the default at each call: noon UTC is
    // 14:00 in Paris and, once the pin has moved, 08:00 in New York.
    EXPECT_EQ(local.stringFromDate(t), QStringLiteral("08:00"));
}

TEST_F(DateFormatterTest, RelativeDayNamesAndShortAmPm)
{
    const Date today = Date::now();
    const auto f = cache()->formatterForTypeUsingRelativeDates(4, true);
    // Type 4 has no time part, so the day name is the entire text.
    EXPECT_EQ(f->stringFromDate(today), QStringLiteral("Today"));
    EXPECT_EQ(cache()->formatterForType(4)->stringFromDate(today).toLower().contains(QStringLiteral("today")), false);
    const auto time = cache()->formatterForType(7);
    // The helper shortens the marker to its first letter in small type: "2:05 PM" becomes "2:05
    // p", and the narrow space stays.
    EXPECT_EQ(timeStringWithFormatter(*time, at(z, 2024, 5, 1, 14, 5).seconds()), QStringLiteral("2:05\u202fp"));
    // The distant future stands for no time and gives an empty text.
    EXPECT_EQ(timeStringWithFormatter(*time, Date::kDistantFuture), QString());
    pin->setLocale(QStringLiteral("de_DE"));
    // The day name has to follow the locale as well; the English formatter f fetched above must
    // not be handed out again.
    EXPECT_EQ(cache()->formatterForTypeUsingRelativeDates(4, true)->stringFromDate(today), QStringLiteral("Heute"));
}

TEST_F(DateFormatterTest, SharedFormattersFromManyThreads)
{
    const auto f = cache()->formatterForType(6);
    const Date d = at(z, 2024, 3, 31, 15, 5);
    // Worked out on one thread before the others start, so the threads have a fixed value to
    // compare with.
    const QString expected = f->stringFromDate(d);
    // The threads add to an atomic counter and the result is checked once at the end, so no test
    // macro runs off the main thread.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            // Each round formats two dates, 120 days apart, with the same formatter. If one call
            // could disturb another's working state, the text of the second date would show up in
            // the first comparison.
            for (int n = 0; n < 300; ++n)
                if (f->stringFromDate(d) != expected || f->stringFromDate(Date(d.seconds() + 86400 * 120)).isEmpty())
                    ++wrong;
        });
    // All threads must be joined before the counter is read and before the vector goes, since
    // destroying a running std::thread ends the program.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DateFormatterTest, AlarmOffsets)
{
    // An offset of zero seconds has a phrase of its own instead of a list of units.
    EXPECT_EQ(alarmOffsetDescription(0), QStringLiteral("On Date"));
    EXPECT_EQ(alarmOffsetDescription(5400), QStringLiteral("1 hour, 30 minutes"));
    // Units that come to zero are left out: two days and 300 seconds name no hours.
    EXPECT_EQ(alarmOffsetDescription(86400 * 2 + 300), QStringLiteral("2 days, 5 minutes"));
    // With 45 days the extra hour is dropped, though the shorter offset above keeps its minutes.
    EXPECT_EQ(alarmOffsetDescription(45 * 86400 + 3600), QStringLiteral("45 days"));
    EXPECT_EQ(cachedClassName(typeid(KMDateFormatter)), QStringLiteral("KMDateFormatter"));
}

TEST_F(DateFormatterTest, TimeZoneListAndHelpers)
{
    const QVariantList list = TimeZoneManager::getRegionsArray();
    // Fatal on purpose, since first() below needs a list that is not empty.
    ASSERT_GT(list.size(), 300);
    // The first entry is a plain string and the others are maps, so code that walks the full list
    // must treat index 0 apart. The list without it is exactly one shorter.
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
            // A name without a region part is its own alternate name.
            EXPECT_EQ(m.value(QStringLiteral("alternateName")).toString(), QStringLiteral("UTC"));
        }
        if (m.value(QStringLiteral("name")) == QStringLiteral("America/Argentina/Buenos_Aires")) {
            sawBuenosAires = true;
            // The text before the first slash moves to the end, after a dash. Later slashes and
            // the underscore stay as they are.
            EXPECT_EQ(m.value(QStringLiteral("alternateName")).toString(),
                      QStringLiteral("Argentina/Buenos_Aires - America"));
        }
    }
    EXPECT_TRUE(sawUtc);
    EXPECT_TRUE(sawBuenosAires);
    zones.clear();
    // Clearing the caller's list must not touch the stored one.
    EXPECT_EQ(TimeZoneManager::getRegionsArray().size(), list.size());
    TimeZoneManager::resetRegionsArray();
    // The list is rebuilt on the global thread pool after a reset, so the test waits for the pool
    // before it expects the full size again.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(TimeZoneManager::getRegionsArray().size(), list.size());

    auto named = [](const char *n) { return *TimeZone::named(QString::fromLatin1(n)); };
    EXPECT_EQ(tornel_shortName(named("Europe/Paris")), QStringLiteral("Paris"));
    // The short name is the part after the slash with underscores turned into spaces; "GMT" has no
    // slash and stays whole.
    EXPECT_EQ(tornel_shortName(named("America/New_York")), QStringLiteral("New York"));
    EXPECT_EQ(tornel_shortName(named("GMT")), QStringLiteral("GMT"));
    const Date jan = at(TimeZone::utc(), 2024, 1, 15), jul = at(TimeZone::utc(), 2024, 7, 15);
    // One date in winter and one in summer, so that zones which agree for just half the year are
    // told apart.
    for (Date d : {jan, jul}) {
        EXPECT_TRUE(sameOffsetAsTimeZoneForDate(named("Europe/Paris"), named("Europe/Berlin"), d));
        EXPECT_TRUE(sameOffsetAsTimeZoneForDate(named("Europe/London"), named("Europe/Lisbon"), d));
    }
    // Lagos stays at +01:00 all year. London is at +00:00 in January and +01:00 in July, so the
    // answer depends on the date passed in.
    EXPECT_FALSE(sameOffsetAsTimeZoneForDate(named("Europe/London"), named("Africa/Lagos"), jan));
    EXPECT_TRUE(sameOffsetAsTimeZoneForDate(named("Europe/London"), named("Africa/Lagos"), jul));
}

// Threads that ask at the same time as the background preparation all get the same, whole
// list.
TEST_F(DateFormatterTest, TimeZoneListForConcurrentFirstCallers)
{
    // Earlier tests may have built the list already; it has to be forgotten, or no caller here
    // would be a first one.
    TimeZoneManager::resetForTesting();
    TimeZoneManager::prepareTimeZones();
    // Both vectors get their full size before the threads start, and each thread writes to its own
    // index only, so no lock is needed.
    std::vector<qsizetype> sizes(6, 0);
    std::vector<QString> firstNames(6);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < sizes.size(); ++i)
        threads.emplace_back([&, i] {
            const QVariantList list = TimeZoneManager::getRegionsArray();
            sizes[i] = list.size();
            // at(1) needs two entries. With a shorter list the name stays empty, and the size
            // check below reports the failure.
            if (list.size() > 1)
                firstNames[i] = list.at(1).toMap().value(QStringLiteral("name")).toString();
        });
    for (auto &t : threads)
        t.join();
    // The background preparation may still be running after the callers are done; the reference
    // list is read once it has finished.
    QThreadPool::globalInstance()->waitForDone();
    const QVariantList list = TimeZoneManager::getRegionsArray();
    ASSERT_GT(list.size(), 300);
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], list.size()) << i;
        // Index 1 is the first real zone, since index 0 is the automatic choice. Comparing it as
        // well as the size catches a list of the right length in another order.
        EXPECT_EQ(firstNames[i], list.at(1).toMap().value(QStringLiteral("name")).toString()) << i;
    }
    // After a reset the old list is gone at once; the rebuilt one is complete.
    TimeZoneManager::resetRegionsArray();
    const qsizetype seen = TimeZoneManager::getRegionsArray().size();
    // A caller may come before or after the rebuild, so both an empty and a full list are right; a
    // size in between would mean a half-built list was visible.
    EXPECT_TRUE(seen == 0 || seen == list.size()) << seen;
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(TimeZoneManager::getRegionsArray().size(), list.size());
}

} // namespace date_formatter_test
