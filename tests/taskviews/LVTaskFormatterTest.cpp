// The task date text in its completion, overdue and plain forms, under three zones, and the display
// names of actions and recurrence types.
#include "taskviews/KMCalTaskDisplayNames.h"
#include "taskviews/LVTaskFormatter.h"

#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <gtest/gtest.h>

using km::Date;
using km::StyledText;

namespace {

// Dates count seconds from 2001-01-01 UTC. This is 9259 days and 12 hours later: 14:00 in Paris,
// 08:00 in New York and 22:30 on Lord Howe Island.
constexpr double kNoon = 800020800; // 2026-05-09 12:00 UTC: the same day in all three zones
constexpr double kHour = 3600, kDay = 86400;
// Zones east and west of UTC, the last with an offset that is not a whole number of hours, so code
// that mixes up UTC days and local days gives a wrong text in at least one of them.
const char *const kZones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe"};

struct Dates {
    std::optional<Date> completed{}, due{}, start{}; // initialised: the cases name only some
    bool isOverdue = false, dueTime = false, startTime = false, eventKit = false;
};
// Feeds plain values to the formatter without a task or a store. The constructor is deliberately
// usable as a conversion, so a Dates value can be given where an Item is expected.
struct Item : LVTaskFormatterProtocol {
    Item(const Dates &dates) : d(dates) {}
    Dates d;
    std::optional<Date> completedDate() const override { return d.completed; }
    std::optional<Date> dueDate() const override { return d.due; }
    std::optional<Date> startDate() const override { return d.start; }
    bool overdue() const override { return d.isOverdue; }
    bool dueDateIncludesTime() const override { return d.dueTime; }
    bool startDateIncludesTime() const override { return d.startTime; }
    bool isEventKitObject() const override { return d.eventKit; }
};

// Expected texts are built with the same cached formatters that the code uses. The tests therefore
// check which format is chosen and how the parts are joined, not the wording of ICU.
QString plain(unsigned type, Date d)
{
    return KMDateFormatterCacheController::sharedController()->formatterForType(type)->stringFromDate(d);
}
// The same as plain, but with the formatter variant that may use relative day names.
QString relative(unsigned type, Date d)
{
    return KMDateFormatterCacheController::sharedController()
        ->formatterForTypeUsingRelativeDates(type, true)
        ->stringFromDate(d);
}

class LVTaskFormatterTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The overdue colour is read from these defaults, so they have to be registered before a
        // test formats an overdue item.
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    }
    // Holds the time at kNoon from the start of each test, so distances such as "3 days overdue"
    // do not change with the day the tests run.
    km::test::TestClock clock{kNoon};
    // Local midnight of today in the pinned zone.
    static Date today() { return km::beginningOfDay(Date::now()); }
    // The usual row form: size 11, no overdue date and a light background.
    static StyledText rowText(const Dates &item) { return LVTaskFormatter::startDueDateDescription(Item(item), 11, true, false, false); }
    // Safe on an empty text: value(0) then gives a default run. A run without a colour also yields
    // the clear colour, so this helper alone cannot tell the two apart.
    static km::Color color(const StyledText &t) { return t.runs().value(0).color.value_or(km::Color::clearColor()); }
};

TEST_F(LVTaskFormatterTest, FormsUnderEachZone)
{
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        // Must come before the dates below, because the start and end of a day depend on the zone.
        // It lives for one pass of the loop.
        km::test::TimeZonePin pin{QString::fromLatin1(zone)};
        const Date yesterdayAt14 = today().addingTimeInterval(-kDay + 14 * kHour);
        // A due date without a time is stored as the end of its day, so this item is three
        // calendar days late.
        const Date dueThreeDaysAgo = km::endOfDay(today().addingTimeInterval(-3 * kDay));
        const Date twoHoursAgo = Date(kNoon - 2 * kHour);
        const Date tomorrowAt9 = today().addingTimeInterval(kDay + 9 * kHour);
        const Date todayStart = today(), todayEnd = km::endOfDay(today());
        const km::Color overdueRed = *KMDefaultKeys::colorForKey(QStringLiteral("KMColorTaskOverdue"));

        // An empty colour means the run must carry none at all. The cases also fix which form
        // wins: a completion hides the due date, except that a completion in the distant future
        // counts as none, and for a reminder the start date is ignored.
        struct Case {
            const char *name;
            Dates item;
            bool showOverdueDate;
            QString expected;
            std::optional<km::Color> color;
        } cases[] = {
            {"completed yesterday", {.completed = yesterdayAt14, .due = todayEnd}, false,
             QStringLiteral("Completed ") + relative(6, yesterdayAt14), LVTaskFormatter::darkColorLabelText()},
            {"distant-future completion is none", {.completed = Date::distantFuture(), .due = tomorrowAt9, .dueTime = true},
             false, relative(6, tomorrowAt9), std::nullopt},
            {"untimed, three days overdue, row", {.due = dueThreeDaysAgo, .isOverdue = true}, false,
             QStringLiteral(" (3 days overdue)"), overdueRed},
            {"untimed, three days overdue, summary", {.due = dueThreeDaysAgo, .isOverdue = true}, true,
             (plain(3, dueThreeDaysAgo) + QStringLiteral(" (3 days overdue)")).toLower(), overdueRed},
            {"timed, two hours overdue today", {.due = twoHoursAgo, .isOverdue = true, .dueTime = true}, false,
             plain(7, twoHoursAgo), overdueRed},
            {"same untimed day", {.due = todayEnd, .start = todayStart}, false, relative(3, todayEnd), std::nullopt},
            {"same day with a start time",
             {.due = todayEnd, .start = todayStart.addingTimeInterval(8 * kHour), .startTime = true}, false,
             relative(6, todayStart.addingTimeInterval(8 * kHour)) + QStringLiteral(" \u2013\u00A0") +
                 relative(3, todayEnd),
             std::nullopt},
            {"start only", {.start = tomorrowAt9, .startTime = true}, false,
             relative(6, tomorrowAt9) + QStringLiteral(" \u27A4"), std::nullopt},
            {"reminder shows its due date alone",
             {.due = tomorrowAt9, .start = todayStart, .dueTime = true, .eventKit = true}, false,
             relative(6, tomorrowAt9), std::nullopt},
            {"no dates", {}, false, QString(), std::nullopt},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // The overdue flag changes only what the summary shows: for three days late the row
            // has just the count, the summary puts the date before it.
            const StyledText text = LVTaskFormatter::startDueDateDescription(Item(c.item), 11, true, c.showOverdueDate, false);
            EXPECT_EQ(text.string(), c.expected);
            // A text without characters has no runs, so the font and colour checks do not apply.
            if (text.isEmpty())
                continue;
            ASSERT_EQ(text.runs().size(), 1);
            EXPECT_EQ(text.runs()[0].font, (km::FontSpec{km::FontSpec::Face::KMFont, 11, true}));
            // Presence is compared first, so a colour that appears where none is expected fails
            // too, and not just a wrong one.
            EXPECT_EQ(text.runs()[0].color.has_value(), c.color.has_value());
            if (c.color) {
                EXPECT_TRUE(color(text).isEqualToColor(*c.color));
            }
        }
        // The relative day names (ICU's, against the system clock) reach the completion text.
        clock.set(double(QDateTime::currentSecsSinceEpoch()) - Date::kUnixOffset);
        // The test clock has just been set to the real time, shifted from the Unix epoch to that
        // of Date. Only then does "one day ago" mean yesterday to ICU as well, which does not see
        // the test clock.
        const QString done = rowText({.completed = Date::now().addingTimeInterval(-kDay)}).string();
        // Put back before the next zone, whose dates are computed from kNoon again.
        clock.set(kNoon);
        EXPECT_TRUE(done.contains(QStringLiteral("esterday"), Qt::CaseInsensitive)) << done.toStdString();
    }
}

// With the strings tables installed the overdue count takes the language's plural forms and keeps
// its case ("Tag" stays a noun).
TEST_F(LVTaskFormatterTest, OverdueCountUsesTheTablesPluralForms)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    struct Case {
        const char *locale;
        int days;
        const char *expected;
    } cases[] = {
        {"en_US", 1, " (1 day overdue)"},
        {"en_US", 3, " (3 days overdue)"},
        {"de_DE", 1, " (1 Tag \u00fcberf\u00e4llig)"},
        {"de_DE", 4, " (4 Tage \u00fcberf\u00e4llig)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.days);
        // The test stops if a table cannot be installed, since the texts would then be compared in
        // the wrong language.
        ASSERT_TRUE(km::installTranslations(km::kBuiltInTranslations, QLocale(QString::fromLatin1(c.locale))));
        // Goes back whole days from local midnight and takes the end of that day. For 3 days that
        // is the end of 6 May, seen from 9 May.
        const Dates overdue{.due = km::endOfDay(today().addingTimeInterval(-c.days * kDay)), .isOverdue = true};
        EXPECT_EQ(LVTaskFormatter::startDueDateDescription(Item(overdue), 11, true, false, false).string(),
                  QString::fromUtf8(c.expected));
    }
    // The translations apply to the whole process, so they are taken out again for the tests that
    // expect the built-in English texts.
    km::removeTranslations();
}

TEST_F(LVTaskFormatterTest, DarkBackgroundAndMissingOverdueColour)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    const Dates overdue{.due = km::endOfDay(today().addingTimeInterval(-3 * kDay)), .isOverdue = true};
    const Dates done{.completed = Date(kNoon - kHour)};
    // The list holds Dates values, and each is converted to an Item as the loop takes it.
    for (const Item item : {overdue, done}) {
        const StyledText dark = LVTaskFormatter::startDueDateDescription(item, 13, true, false, true);
        // On a dark background overdue and completed items share one light colour, in place of the
        // red and the dark label colour of the light form.
        EXPECT_TRUE(color(dark).isEqualToColor(LVTaskFormatter::lightColorLabelText()));
    }
    // An overdue colour setting that gives no colour leaves no text on a light background only.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariantList{1.0, 0.0, 0.0},
                                                          QStringLiteral("KMColorTaskOverdue"));
    // The setting now holds a list of three numbers, from which no colour can be made, and the
    // overdue row comes out empty.
    EXPECT_TRUE(rowText(overdue).isEmpty());
    // The dark form takes its colour from the label colour and not from the setting, so it still
    // has text.
    EXPECT_FALSE(LVTaskFormatter::startDueDateDescription(Item(overdue), 11, true, false, true).isEmpty());
}

TEST_F(LVTaskFormatterTest, RelativeRequestsLeaveTheSharedFormattersPlain)
{
    km::test::TimeZonePin pin{QStringLiteral("America/New_York")};
    const Date now = Date::now();
    // Taken before the formatter runs, as the baseline for the last two checks.
    const QString before3 = plain(3, now), before6 = plain(6, now);
    // The three calls go through the completed, the same-day and the timed form, which are the
    // ones that ask for relative names. Their results are not needed, only their effect on the
    // cache.
    rowText({.completed = now});
    rowText({.due = km::endOfDay(now), .start = today()});
    rowText({.due = now, .dueTime = true});
    auto *cache = KMDateFormatterCacheController::sharedController();
    for (unsigned type : {3u, 6u}) {
        SCOPED_TRACE(type);
        // The cached formatters are shared, so a relative mode left switched on here would turn
        // dates into "Today" wherever the same type is used.
        EXPECT_FALSE(cache->formatterForType(type)->doesRelativeDateFormatting());
        EXPECT_FALSE(plain(type, now).contains(QStringLiteral("Today")));
    }
    EXPECT_EQ(plain(3, now), before3);
    EXPECT_EQ(plain(6, now), before6);
}

TEST(KMCalTaskDisplayNamesTest, ActionAndRecurrenceTypeNames)
{
    EXPECT_EQ(stringForAction(0), QStringLiteral("None"));
    EXPECT_EQ(stringForAction(1), QStringLiteral("Next Action"));
    EXPECT_EQ(stringForAction(10), QStringLiteral("Reference"));
    // The names cover 0 to 10. A value just outside at either end gives an empty text instead of
    // reading past the table.
    EXPECT_EQ(stringForAction(11), QString());
    EXPECT_EQ(stringForAction(-1), QString());
    const QString types[] = {QStringLiteral("Assigned Due Date"), QStringLiteral("Last Completion Date"),
                             QStringLiteral("Start Date"), QStringLiteral("With Parent"), QString()};
    // The last round, 4, is past the four known types and expects the empty text.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stringForRecurrenceType(i), types[i]) << i;
}

} // namespace
