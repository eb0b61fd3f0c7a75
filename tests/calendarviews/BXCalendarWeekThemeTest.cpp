// The week theme: pages tile time for 1, 3, 5 and 7 days per page and every first weekday, and the
// page of indexOfDate(d) holds d, under four zones; the worked page examples; the settings
// follow-up (5 days -> Monday, one write, its echo skipped); change handlers (removal, release,
// snapshot iteration, empty sets, a gone theme, copies calling twice); the theme as BXWeekTheme.
#include "calendarviews/BXCalendarWeekTheme.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using km::Date;

namespace {

// Seconds are counted from 2001-01-01 00:00 UTC: 9259 days of 86400 s plus 43200 s for noon give
// 800020800.
constexpr double kSaturday = 800020800; // 2026-05-09 12:00 UTC, a Saturday
// Only shifts a represented date to a different instant. Calendar steps go through
// timeByAddingDaysInTimeZone instead, because a local day lasts 23 or 25 hours when Paris changes
// its clocks.
constexpr double kDay = 86400;
// The mix matters: Paris and New York shift by an hour, Lord Howe by half an hour, UTC not at all.
const char *const kZones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "UTC"};

// A hop or event may post another, as when a theme answers a settings change with a write of its
// own, so one pass is not enough. Five passes bound the chain; anything queued after them stays
// queued.
void drain()
{
    for (int i = 0; i < 5; ++i) {
        km::MainQueue::runPendingHops();
        QCoreApplication::processEvents();
    }
}

class BXCalendarWeekThemeTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
    }
    void TearDown() override
    {
        // Hops still queued run here, while the pin and the container are in place, rather than
        // during the next test.
        drain();
        pin.reset();
        ContainerTest::TearDown();
    }
    // Read afresh on each call, so the helpers below follow pin->setZone() in the middle of a
    // test.
    static km::TimeZone zone() { return cachedDefaultTimeZone(); }
    // Goes to noon of t's local day first and then steps whole calendar days, so the result stays
    // at noon across a clock change. Negative days go back.
    static double noonAfter(double t, qint64 days) { return timeByAddingDaysInTimeZone(long(days), zone(), noonInTimeZone(zone(), t)); }
    // 1 is Sunday, 2 Monday and 7 Saturday.
    static int weekday(double t) { return weekdayInTimeZone(zone(), t); }
    // Noon of the first day after t (or t's own) with the weekday.
    static double nextWeekday(double t, int wd)
    {
        double d = noonInTimeZone(zone(), t);
        // Ends after at most six steps for wd from 1 to 7; any other value would loop forever.
        // From Saturday 9 May, wd 4 takes four steps to Wednesday 13 May.
        while (weekday(d) != wd)
            d = noonAfter(d, 1);
        return d;
    }
    KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    km::test::TestClock clock{kSaturday};
    // Held by pointer so that it starts after the container's SetUp and ends before its TearDown;
    // a plain member would outlive TearDown.
    std::unique_ptr<km::test::TimeZonePin> pin;
};

TEST_F(BXCalendarWeekThemeTest, PagesTileTimeAndIndexOfDateFindsThePageOfADate)
{
    for (const char *z : kZones) {
        pin->setZone(QString::fromLatin1(z));
        for (qint64 n : {1, 3, 5, 7}) {
            // 0 starts the page at the represented date's own day; 1 to 7 name Sunday to Saturday.
            // With five days per page the value must make no difference, since those pages start
            // on Monday.
            for (qint64 first = 0; first <= 7; ++first) {
                // Counted from Saturday 9 May, these are Saturday, Tuesday, Thursday and Friday.
                for (int repOffset : {0, 3, 5, 6}) { // weekdays and a weekend day as represented date
                    // The loops make 4 x 4 x 8 x 4 = 512 combinations and the first failed ASSERT
                    // leaves the test, so the trace is what tells which one broke.
                    SCOPED_TRACE(std::string(z) + " n=" + std::to_string(n) + " first=" + std::to_string(first) +
                                 " rep+" + std::to_string(repOffset));
                    BXMutableCalendarWeekTheme theme;
                    theme.setNumberOfDaysInWeek(n);
                    theme.setFirstDayOfWeek(first);
                    // 15:30 local time, not midnight, so page bounds have to come from the day and
                    // not from the represented instant.
                    const double rep = noonAfter(kSaturday, repOffset) + 3600 * 3.5;
                    theme.setRepresentedDate(Date(rep));
                    // Seven-day pages reach back to late March from here, across the Paris change
                    // of 29 March 2026 and, for the earlier represented dates, Lord Howe's of 5
                    // April.
                    for (qint64 i = -6; i <= 6; ++i) {
                        const BXCalendarDateRange page = theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(i);
                        const BXCalendarDateRange next = theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(i + 1);
                        ASSERT_EQ(page.numberOfDays(), n);
                        if (n == 5) {
                            ASSERT_EQ(weekday(page.fromDate()->seconds()), 2);
                            // Five-day pages leave the weekend out, so they start seven calendar
                            // days apart. Adding 7 * 86400 seconds would be an hour off in the
                            // week of the Paris change.
                            ASSERT_EQ(next.fromDate()->seconds(), timeByAddingDaysInTimeZone(7, zone(), page.fromDate()->seconds()));
                        } else {
                            // toDate is the last second of the page's last day, 23:59:59, so one
                            // second more must be the first moment of the next page.
                            ASSERT_EQ(next.fromDate()->seconds(), page.toDate()->seconds() + 1) << "gap or overlap after page " << i;
                        }
                    }
                    // Page 0 holds the represented date or, with five days, the weekday that
                    // stands in for it: for Saturday 9 May the flag is false and the search goes
                    // back to Friday 8 May.
                    ASSERT_TRUE(theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(0).containsDate(
                        theme.nearestVisibleDateToDateGoingForward(Date(rep), n != 5 || weekday(rep) == 1)));
                    for (int d = -40; d <= 40; ++d) {
                        // 06:45 local time, earlier in the day than the represented 15:30. For d =
                        // 1 only 15 h 15 min separate the two, yet t belongs to the next day; an
                        // index computed from elapsed seconds would miss that.
                        const double t = noonAfter(rep, d) - 3600 * 5.25;
                        // The day expected on the page, worked out without the theme: with five
                        // days a Saturday stands for the Friday before and a Sunday for the Monday
                        // after. Otherwise it is t itself.
                        double shown = t;
                        if (n == 5 && weekday(t) == 7)
                            shown = timeByAddingDaysInTimeZone(-1, zone(), t);
                        else if (n == 5 && weekday(t) == 1)
                            shown = timeByAddingDaysInTimeZone(1, zone(), t);
                        const qint64 index = theme.indexOfDate(Date(t));
                        ASSERT_TRUE(theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(index).containsDate(Date(shown)))
                            << "day " << d << " index " << index;
                        // Two routes to a page start, straight from the date and through its
                        // index, must give the same instant.
                        ASSERT_EQ(theme.dateBasedOnRepresentedDateForStartOfWeekPageContainingDate(Date(t)),
                                  *theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(index).fromDate());
                    }
                }
            }
        }
    }
}

TEST_F(BXCalendarWeekThemeTest, WorkedPageExamples)
{
    BXMutableCalendarWeekTheme theme;
    // Wednesday 13 May 2026. With seven days from Monday, page 0 below runs from 11 to 17 May.
    const double wednesday = nextWeekday(kSaturday, 4);
    theme.setRepresentedDate(Date(wednesday));
    theme.setNumberOfDaysInWeek(7);
    theme.setFirstDayOfWeek(2);
    // Sunday 17 May is the last slot of a page starting on Monday, although its weekday number 1
    // is below Monday's 2: the difference of -1 has to wrap to 6.
    EXPECT_EQ(theme._offsetInWeekPageOfDate(Date(nextWeekday(wednesday, 1))), 6);
    BXCalendarDateRange page = theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(0);
    EXPECT_EQ(page.fromDate()->seconds(), beginningOfDayInTimeZone(zone(), noonAfter(wednesday, -2)));
    EXPECT_EQ(page.toDate()->seconds(), endOfDayInTimeZone(zone(), noonAfter(wednesday, 4)));
    // Sunday 10 May is one day before page 0 and must give -1; a division cut towards zero would
    // give 0. Then 18 and 24 May are the two ends of page 1, and 25 May opens page 2.
    EXPECT_EQ(theme.indexOfDate(Date(noonAfter(wednesday, -3))), -1);
    EXPECT_EQ(theme.indexOfDate(Date(noonAfter(wednesday, 5))), 1);
    EXPECT_EQ(theme.indexOfDate(Date(noonAfter(wednesday, 11))), 1);
    EXPECT_EQ(theme.indexOfDate(Date(noonAfter(wednesday, 12))), 2);

    theme.setFirstDayOfWeek(0);
    EXPECT_EQ(*theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(0).fromDate(),
              Date(beginningOfDayInTimeZone(zone(), wednesday)));

    // Weekdays only: a Saturday shows the week before, a Sunday the week after.
    theme.setNumberOfDaysInWeek(5);
    EXPECT_TRUE(theme.onlyShowWeekdays());
    // Saturday 16 and Sunday 17 May. As represented dates they give pages starting on Monday 11
    // and Monday 18 May.
    const double saturday = nextWeekday(wednesday, 7), sunday = noonAfter(saturday, 1);
    theme.setRepresentedDate(Date(saturday));
    EXPECT_EQ(*theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(0).fromDate(),
              Date(beginningOfDayInTimeZone(zone(), noonAfter(saturday, -5))));
    theme.setRepresentedDate(Date(sunday));
    EXPECT_EQ(*theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(0).fromDate(),
              Date(beginningOfDayInTimeZone(zone(), noonAfter(sunday, 1))));
    theme.setRepresentedDate(Date(wednesday));
    // Sunday 17 May counts to the page of 18 to 22 May, whereas seven-day pages from Monday would
    // keep it on page 0.
    EXPECT_EQ(theme.indexOfDate(Date(sunday)), 1);
    // The flag, not the nearer weekday, picks the direction: Saturday goes forward two days to
    // Monday 18 May, Sunday back two days to Friday 15 May. The time of day stays at noon.
    EXPECT_EQ(theme.nearestVisibleDateToDateGoingForward(Date(saturday), true), Date(noonAfter(saturday, 2)));
    EXPECT_EQ(theme.nearestVisibleDateToDateGoingForward(Date(sunday), false), Date(noonAfter(sunday, -2)));

    // Three-day pages are counted from Wednesday 13 May, so page -1 covers 10 to 12 May.
    theme.setNumberOfDaysInWeek(3);
    EXPECT_EQ(*theme.dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(-1).fromDate(),
              Date(beginningOfDayInTimeZone(zone(), noonAfter(wednesday, -3))));
    theme.setNumberOfDaysInWeek(0);
    EXPECT_EQ(theme.numberOfDaysInWeek(), 7);

    // As the date ranges' week theme.
    theme.setNumberOfDaysInWeek(7);
    theme.setFirstDayOfWeek(2);
    // Called through the base class, the theme must still answer with its own page start, Monday
    // 11 May, the start of the page fetched above.
    const BXWeekTheme &asWeekTheme = theme;
    EXPECT_EQ(asWeekTheme.dateBasedOnRepresentedDateForStartOfWeekPageContainingDate(Date(wednesday)),
              *page.fromDate());
    QList<double> starts;
    // The range starts on Wednesday, but the first week handed out starts at the theme's page
    // start, two days earlier.
    BXCalendarDateRange::calendarDateRangeFromAbsoluteTime(wednesday, noonAfter(wednesday, 14))
        .enumerateWeekRangesWithTheme(theme, [&](const BXCalendarDateRange &r) { starts << r.fromDate()->seconds(); });
    ASSERT_FALSE(starts.isEmpty());
    EXPECT_EQ(starts.first(), page.fromDate()->seconds());

    // A height exactly on a threshold already has the higher level: 50 gives 1 while 49.9 still
    // gives 0.
    EXPECT_EQ(BXCalendarWeekTheme::levelOfDetailForHourDisplayHeight(49.9), 0);
    EXPECT_EQ(BXCalendarWeekTheme::levelOfDetailForHourDisplayHeight(50), 1);
    EXPECT_EQ(BXCalendarWeekTheme::levelOfDetailForHourDisplayHeight(100), 2);
    EXPECT_EQ(BXCalendarWeekTheme::levelOfDetailForHourDisplayHeight(200), 3);
    EXPECT_EQ(BXCalendarWeekTheme::debugNameForDayOfWeek(0), QStringLiteral("Current"));
    EXPECT_EQ(BXCalendarWeekTheme::debugNameForDayOfWeek(2), QStringLiteral("Monday"));
    EXPECT_EQ(BXCalendarWeekTheme::debugNameForDayOfWeek(8), QStringLiteral("Unknown"));
}

TEST_F(BXCalendarWeekThemeTest, FiveDaysSwitchToMondayWithOneWriteWhoseEchoIsSkipped)
{
    defaults()->setIntegerForKey(7, QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    defaults()->setIntegerForKey(1, QStringLiteral("KMFirstDayOfDaysView"));
    BXCalendarWeekTheme theme;
    // Empties the queue of the two writes above before the handler is added, so calls holds only
    // what follows.
    drain();
    QList<QSet<QString>> calls;
    auto handler = theme.addChangedHandler([&](const QSet<QString> &names) { calls << names; });
    int firstDayWrites = 0;
    // Nothing in the test writes this key from here on, so the count is the number of writes made
    // by the theme.
    const auto token = defaults()->addObserver(QStringLiteral("KMFirstDayOfDaysView"),
                                               [&](const QString &, const QVariant &, const QVariant &) { ++firstDayWrites; });

    defaults()->setIntegerForKey(5, QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    drain();
    EXPECT_EQ(theme.numberOfDaysInWeek(), 5);
    EXPECT_EQ(theme.firstDayOfWeek(), 2);
    EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMFirstDayOfDaysView")), 2);
    EXPECT_EQ(firstDayWrites, 1);
    // Both names arrive in a single call; an echo treated as a change would have added a second
    // one.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QSet<QString>{QStringLiteral("numberOfDaysInWeek"), QStringLiteral("firstDayOfWeek")}));

    // The echo of the theme's own write was the one skipped: the next user change is seen.
    defaults()->setBoolForKey(!theme.showsISOWeekNumbers(), QStringLiteral("KMShowISOWeekNumbers"));
    drain();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1], QSet<QString>{QStringLiteral("showsISOWeekNumbers")});

    // Back to 7 days: the stored first weekday is taken as it is, nothing written.
    defaults()->setIntegerForKey(7, QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    drain();
    // The theme's write replaced the stored 1, so going back to seven days does not bring Sunday
    // back.
    EXPECT_EQ(theme.firstDayOfWeek(), 2);
    EXPECT_EQ(firstDayWrites, 1);

    // A stored number of days below 1 reads as 7: no change to report.
    defaults()->setIntegerForKey(0, QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    drain();
    // The three calls are the switch to five days, the week numbers and the return to seven days.
    EXPECT_EQ(calls.size(), 3);
    // The observer refers to a local counter, while the shared defaults live on after this test
    // body.
    defaults()->removeObserver(token);

    // An unwatched name is not followed; a mutable copy may watch it.
    std::unique_ptr<BXMutableCalendarWeekTheme> copy = theme.mutableCopy();
    // The copy must watch the name before the setting changes. The theme then keeps its old value
    // and the copy takes the new one, which is why the two differ.
    copy->addChangeHandlerKey(QStringLiteral("showsDeclinedEvents"));
    // A null name is passed in as well; the change below must still reach the copy.
    copy->addChangeHandlerKey(QString());
    defaults()->setBoolForKey(!theme.showsDeclinedEvents(), QStringLiteral("KMShowDeclinedEvents"));
    drain();
    EXPECT_NE(theme.showsDeclinedEvents(), copy->showsDeclinedEvents());
}

TEST_F(BXCalendarWeekThemeTest, ChangeHandlers)
{
    // On the heap so that the theme can be destroyed while handler objects are still held.
    auto theme = std::make_unique<BXCalendarWeekTheme>();
    QStringList log;
    auto a = theme->addChangedHandler([&](const QSet<QString> &n) { log << QStringLiteral("a:") + n.values().join(u','); });
    BXCalendarWeekTheme::HandlerObjectPtr late;
    BXCalendarWeekTheme::HandlerObjectPtr b;
    // b is captured by reference: it is empty while this call runs and is read only when the
    // handler fires, after the assignment. Removing itself also keeps the handler from adding late
    // a second time.
    b = theme->addChangedHandler([&](const QSet<QString> &) {
        log << QStringLiteral("b");
        // Changing the list while it is sent: the snapshot is walked to its end.
        theme->removeChangeHandler(b);
        late = theme->addChangedHandler([&](const QSet<QString> &) { log << QStringLiteral("late"); });
    });
    const Date rep = theme->representedDate();
    // Setting an equal date sends nothing.
    theme->setRepresentedDate(rep);
    EXPECT_TRUE(log.isEmpty());
    theme->setRepresentedDate(Date(rep.seconds() + kDay));
    // Handlers run in the order they were added, and late, added during this send, is first heard
    // in the next one.
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:representedDate"), QStringLiteral("b")}));
    // Two ways to stay silent: the date is stored without a send, and an empty set of names is not
    // sent at all. The log keeps its two entries.
    theme->setRepresentedDateSendChangeHandlers(Date(rep.seconds() + 2 * kDay), false);
    theme->_sendChangeHandlersForKeys({});
    EXPECT_EQ(log.size(), 2);
    // Names are passed on as given, without a check that such a property exists.
    theme->_sendChangeHandlersForKeys({QStringLiteral("x")});
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:representedDate"), QStringLiteral("b"), QStringLiteral("a:x"),
                                QStringLiteral("late")}));
    theme->removeChangeHandler(a);
    EXPECT_EQ(theme->changeHandlers().size(), 1);

    // A copy keeps the source's handler objects: a settings change reaches them through both.
    int calls = 0;
    auto counted = theme->addChangedHandler([&](const QSet<QString> &) { ++calls; });
    std::unique_ptr<BXCalendarWeekTheme> copy = theme->copy();
    EXPECT_EQ(copy->changeHandlers().size(), 2);
    // Index 1 is counted, after late. The shared object still names the source as its theme, not
    // the copy.
    EXPECT_EQ(copy->changeHandlers()[1]->theme(), theme.get());
    // Adding 1 makes sure the value really changes. Both themes follow the setting and each calls
    // the same handler object, hence two calls.
    defaults()->setIntegerForKey(defaults()->integerForKey(QStringLiteral("KMDayViewFontSize")) + 1,
                                 QStringLiteral("KMDayViewFontSize"));
    drain();
    EXPECT_EQ(calls, 2);

    // Removed from the source, the handler lives on in the copy; released there, it is gone, and a
    // handler object whose theme is gone calls nothing.
    theme->removeChangeHandler(counted);
    // A weak pointer watches the object without keeping it alive: after counted is reset the copy
    // has the last reference, and dropping the copy frees it.
    std::weak_ptr<BXCalendarWeekThemeChangeHandlerObject> weak = counted;
    counted.reset();
    EXPECT_FALSE(weak.expired());
    copy.reset();
    EXPECT_TRUE(weak.expired());
    // Stays valid after the theme is gone because late still holds the object; the object in turn
    // does not keep its theme alive.
    BXCalendarWeekThemeChangeHandlerObject *raw = late.get();
    theme.reset();
    EXPECT_EQ(raw->theme(), nullptr);
    // Taken as a fresh count, since the font size change above also reached late and lengthened
    // the log.
    const int before = int(log.size());
    raw->sendHandlerForKeys({QStringLiteral("y")});
    EXPECT_EQ(log.size(), before);
}

TEST_F(BXCalendarWeekThemeTest, InitialValuesFromTheSettings)
{
    // Written before the theme exists, so the constructor has to apply the same fallback to 7 as a
    // later change does.
    defaults()->setIntegerForKey(-3, QStringLiteral("KMDNumberOfDaysToShowInWeekView"));
    defaults()->setObjectForKey(QVariantList{0.25, 0.5, 0.75, 1.0}, QStringLiteral("KMColorWorkHours"));
    BXCalendarWeekTheme theme;
    EXPECT_EQ(theme.numberOfDaysInWeek(), 7);
    EXPECT_EQ(theme.workhourColorArray(), (QVariantList{0.25, 0.5, 0.75, 1.0}));
    // Green is the second component. The tolerance is needed because QColor stores components as
    // 16-bit integers, which cannot hold 0.5 exactly.
    EXPECT_NEAR(theme.workHourColor().greenF(), 0.5, 0.01);
    // This number has to be raised or lowered with the set of names a theme watches by default.
    EXPECT_EQ(theme.changeHandlerKeys().size(), 20);
    EXPECT_FALSE(theme.changeHandlerKeys().contains(QStringLiteral("showsDeclinedEvents")));
    EXPECT_EQ(theme.headerDayLabelAlignment(), 2u);
    EXPECT_EQ(theme.tintColor(), QColor(255, 0, 0));
    EXPECT_EQ(BXCalendarWeekTheme::defaultTheme()->headerBackgroundColor(), QColor(255, 255, 255));
    // Both calls must return the same shared object.
    EXPECT_EQ(BXCalendarWeekTheme::defaultTheme(), BXCalendarWeekTheme::defaultTheme());
}

} // namespace
