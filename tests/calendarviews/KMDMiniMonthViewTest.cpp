// The mini month: grid arithmetic as a table (row counts, weekend columns, header order, the
// normalised first weekday), a hit-test round trip over 2000-2040 x every stored first weekday x
// four zones, the hit test's mapping of hidden days and the week-number column, selection clamp,
// heat bands, pixel probes of today, the selection line and the heat marks, clicks and taps, own
// mode, the day menu, and following an associated view.
#include "calendarviews/KMDMiniMonthView.h"

#include "calendarviews/KMDBaseCalendarViewController.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXCalendarDateRange.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TimeZonePin.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using km::test::TimeZonePin;

// The time lives in a global because setNowSource is given a plain function, which cannot capture
// a value.
double g_now = 0;
double fixedNow() { return g_now; }

class NowPin {
public:
    explicit NowPin(const QDate &day, int hour = 10)
    {
        // The start of the day depends on the default zone, so a TimeZonePin has to exist before
        // this is built. The hours are added as seconds to that midnight.
        g_now = MiniMonthModel::startOfDate(day) + hour * 3600.0;
        km::Date::setNowSource(&fixedNow);
    }
    // The source is set for the whole process, so without this call later tests would go on
    // reading the fixed time.
    ~NowPin() { km::Date::setNowSource(nullptr); }
};

double startOf(int y, int m, int d) { return MiniMonthModel::startOfDate(QDate(y, m, d)); }

TEST(MiniMonthModel, GridTable)
{
    TimeZonePin pin(QStringLiteral("Europe/Paris"));
    // Weekdays count from 1 for Sunday to 7 for Saturday. The weekend pair holds Sunday's column
    // first and Saturday's second, so a Monday-first grid has {6, 5}.
    struct Case {
        QDate month;
        int firstWeekday;
        int rows;
        QDate firstInView;
        std::array<int, 2> weekend;
        int firstLetterWeekday;
    };
    // The row for 15 January 2024 also shows that a day inside the month will do. With Wednesday
    // first, Monday 1 January sits in column 5, so the grid starts five days earlier on 27
    // December. 5 + 31 = 36 cells then need six rows.
    const Case cases[] = {
        // February 2015: 28 days starting on a Sunday.
        {QDate(2015, 2, 1), 1, 4, QDate(2015, 2, 1), {0, 6}, 1},
        // August 2015: 31 days starting on a Saturday, the last column.
        {QDate(2015, 8, 1), 1, 6, QDate(2015, 7, 26), {0, 6}, 1},
        // Monday first: weekend in columns 5 and 6.
        {QDate(2015, 8, 1), 2, 6, QDate(2015, 7, 27), {6, 5}, 2},
        {QDate(2015, 6, 1), 2, 5, QDate(2015, 6, 1), {6, 5}, 2},
        {QDate(2026, 3, 1), 2, 6, QDate(2026, 2, 23), {6, 5}, 2},
        // Saturday first.
        {QDate(2026, 3, 1), 7, 5, QDate(2026, 2, 28), {1, 0}, 7},
        {QDate(2024, 1, 15), 4, 6, QDate(2023, 12, 27), {4, 3}, 4},
        {QDate(2021, 2, 1), 2, 4, QDate(2021, 2, 1), {6, 5}, 2},
    };
    for (const Case &c : cases) {
        // The model takes an instant and works out the month by itself, which is why
        // firstDayOfMonth is checked to be day 1 whatever day went in.
        const MiniMonthModel m = MiniMonthModel::forMonth(MiniMonthModel::startOfDate(c.month), c.firstWeekday);
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString() + " F=" + std::to_string(c.firstWeekday));
        EXPECT_EQ(m.rowCount, c.rows);
        EXPECT_EQ(m.firstDayInView, c.firstInView);
        EXPECT_EQ(m.firstTimeInView, MiniMonthModel::startOfDate(c.firstInView));
        EXPECT_EQ(m.weekendColumns()[0], c.weekend[0]);
        EXPECT_EQ(m.weekendColumns()[1], c.weekend[1]);
        EXPECT_EQ(m.headerWeekdays()[0], c.firstLetterWeekday);
        EXPECT_EQ(MiniMonthModel::weekdayOfDate(m.firstDayInView), c.firstWeekday);
        EXPECT_EQ(m.firstDayOfMonth.day(), 1);
    }
}

TEST(MiniMonthModel, StoredFirstWeekdayIsNormalised)
{
    // A stored 0 stands for today's weekday and 1 to 7 stand for themselves. The other values
    // tried, -1, 8 and 9, give 1 whatever today is.
    struct Case {
        int stored, today, expected;
    } const cases[] = {{0, 4, 4}, {0, 1, 1}, {8, 3, 1}, {1, 5, 1}, {7, 2, 7}, {-1, 2, 1}, {9, 2, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(MiniMonthModel::normalizedFirstWeekday(c.stored, c.today), c.expected)
            << c.stored << " " << c.today;
    // A stored 8 makes a Sunday-first grid: the first cell is a Sunday, never a shifted day.
    TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const MiniMonthModel m = MiniMonthModel::forMonth(startOf(2026, 12, 1), MiniMonthModel::normalizedFirstWeekday(8, 2));
    EXPECT_EQ(MiniMonthModel::weekdayOfDate(m.firstDayInView), 1);
    EXPECT_EQ(m.headerWeekdays(), (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(MiniMonthLayout, EveryCellCentreHitTestsToItsDay)
{
    // The zones differ in their clock changes: Lord Howe moves by half an hour, and Apia left out
    // a whole day. Day arithmetic that counted 86400 seconds per day would drift in them.
    const QString zones[] = {QStringLiteral("Europe/Paris"), QStringLiteral("America/New_York"),
                             QStringLiteral("Australia/Lord_Howe"), QStringLiteral("Pacific/Apia")};
    MiniMonthOptions options;
    // The week-number column shifts the grid to the right, so the round trip also covers that
    // offset.
    options.showISOWeekNumbers = true;
    for (const QString &zone : zones) {
        // The pin has to come before the models of this zone, because their instants are worked
        // out in the default zone.
        TimeZonePin pin(zone);
        for (int stored = 0; stored <= 8; ++stored) {
            // With today given as 3, a stored 0 makes the same grid as 3, and 8 the same as 1. The
            // nine stored values thus cover all seven first weekdays.
            const int f = MiniMonthModel::normalizedFirstWeekday(stored, 3);
            for (int year = 2000; year <= 2040; ++year) {
                for (int month = 1; month <= 12; ++month) {
                    const MiniMonthModel m = MiniMonthModel::forMonth(startOf(year, month, 1), f);
                    // ASSERT ends the test at the first bad month. The loops visit 4 x 9 x 41 x 12
                    // = 17712 months, and EXPECT could flood the log.
                    ASSERT_EQ(MiniMonthModel::weekdayOfDate(m.firstDayInView), f);
                    ASSERT_GE(m.rowCount, 4);
                    ASSERT_LE(m.rowCount, 6);
                    // The month's last day lies in the last row.
                    const QDate last = m.firstDayOfMonth.addDays(m.firstDayOfMonth.daysInMonth() - 1);
                    // Example: December 2026 with Sunday first starts on 29 November, and the 31st
                    // is 32 days on. 32 / 7 = 4 is the last row's index, so there are five rows
                    // and no empty one after them.
                    ASSERT_EQ(m.firstDayInView.daysTo(last) / 7, m.rowCount - 1);
                    const MiniMonthLayout layout(QSizeF(240, 190), options, m);
                    for (int r = 0; r < m.rowCount; ++r)
                        for (int c = 0; c < 7; ++c) {
                            const QDate day = m.dateForCell(r, c);
                            // Passing true asks for the strict answer used for clicks. Days of the
                            // neighbouring months are shown here, so their cells must answer with
                            // their own day too.
                            const double hit = layout.timeAtPoint(layout.cellRect(r, c).center(), true);
                            // A day the zone skipped (Apia, 30 December 2011) has no instant of
                            // its own: its cell gives the next day's start.
                            const bool skipped =
                                MiniMonthModel::startOfDate(day) == MiniMonthModel::startOfDate(day.addDays(1));
                            ASSERT_EQ(MiniMonthModel::dateForTime(hit), skipped ? day.addDays(1) : day)
                                << zone.toStdString() << " " << year << "-" << month << " F " << stored << " r" << r
                                << " c" << c;
                        }
                }
            }
        }
    }
}

TEST(MiniMonthLayout, HitTestEdges)
{
    TimeZonePin pin(QStringLiteral("Europe/Paris"));
    MiniMonthOptions options;
    options.showISOWeekNumbers = true;
    // With neighbouring days hidden, their cells still take up room in the grid, and the hit test
    // has to decide what a point on them means.
    options.showsNonMonthDays = false;
    // January 2027 starts on a Friday: the first Sunday-first row holds five December days.
    const MiniMonthModel m = MiniMonthModel::forMonth(startOf(2027, 1, 1), 1);
    const MiniMonthLayout layout(QSizeF(240, 190), options, m);
    // The first row begins on 27 December 2026, so column 1 is the 28th. The strict form gives
    // none for it, while the other form falls back to the first of the month.
    const QPointF dec = layout.cellRect(0, 1).center();
    EXPECT_EQ(layout.timeAtPoint(dec, true), MiniMonthState::kNone);
    EXPECT_EQ(layout.timeAtPoint(dec, false), m.firstTimeInMonth);
    // 5 December days and 31 January days fill 36 cells, so the sixth row begins on 31 January and
    // its last column is 6 February. A hidden day after the month falls back to the month's last
    // day, not its first.
    const QPointF feb = layout.cellRect(m.rowCount - 1, 6).center();
    EXPECT_EQ(layout.timeAtPoint(feb, true), MiniMonthState::kNone);
    EXPECT_EQ(layout.timeAtPoint(feb, false), startOf(2027, 1, 31));
    // Above the grid: the first of the month for a menu, none for a click.
    EXPECT_EQ(layout.timeAtPoint(QPointF(100, 2), false), m.firstTimeInMonth);
    EXPECT_EQ(layout.timeAtPoint(QPointF(100, 2), true), MiniMonthState::kNone);
    // The week-number column maps to the row's first day.
    const QRectF row2 = layout.cellRect(2, 0);
    // Half a column to the left of cell 0 lies inside the week-number column. Row 2 starts on 10
    // January, a day of the month, so even the strict form gives a day here.
    EXPECT_EQ(layout.timeAtPoint(QPointF(row2.left() - layout.colWidth() / 2, row2.center().y()), true),
              MiniMonthModel::startOfDate(m.dateForCell(2, 0)));
    // Own mode keeps neighbouring days.
    options.onMyOwn = true;
    // showsNonMonthDays is still false, so this shows that own mode takes precedence over it.
    const MiniMonthLayout own(QSizeF(240, 190), options, m);
    EXPECT_EQ(MiniMonthModel::dateForTime(own.timeAtPoint(dec, true)), QDate(2026, 12, 28));
}

TEST(MiniMonthLayout, GeometryRules)
{
    TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const MiniMonthModel m = MiniMonthModel::forMonth(startOf(2026, 12, 1), 1);
    MiniMonthOptions options;
    options.showsMonthName = false;
    const MiniMonthLayout noTitle(QSizeF(230, 150), options, m);
    // (150 - 10) / 7 gives rows of 20. The divisor is 7 although this month fills only five rows,
    // and the floor keeps row heights whole.
    EXPECT_EQ(noTitle.rowHeight(), std::floor((150 - 10) / 7.0));
    EXPECT_EQ(noTitle.headerRect().height(), noTitle.rowHeight());
    options.showsMonthName = true;
    options.singleColumn = true;
    const MiniMonthLayout single(QSizeF(300, 150), options, m);
    // In a single column the width alone sets the row height, which makes the cells square, and
    // the width left over by seven whole columns is split evenly between the two sides.
    EXPECT_EQ(single.rowHeight(), single.colWidth());
    EXPECT_DOUBLE_EQ(single.leftMargin(), (300 - 7 * single.colWidth()) * 0.5);
    // A width of 300 gives cells of 280 / 7 = 40. Five rows ask for seven such heights, 280 in
    // all, so the height takes in two more than the rows of days.
    EXPECT_EQ(MiniMonthLayout::heightWithWidth(300, options, 5), 7 * std::floor(280 / 7.0));
    options.singleColumn = false;
    // Outside single-column mode the answer is 0, so a caller has to treat it as no height given
    // and not as a size to apply.
    EXPECT_EQ(MiniMonthLayout::heightWithWidth(300, options, 5), 0);
    EXPECT_DOUBLE_EQ(MiniMonthLayout::heightForWidth(200), 110);
}

TEST(MiniMonthLayout, HeatBands)
{
    const QColor two = MiniMonthLayout::heatColorForCount(2, 9);
    EXPECT_NEAR(two.redF(), 1.0, 0.01);
    EXPECT_NEAR(two.greenF(), 0.93, 0.01);
    // In the lowest band the opacity grows with the count: 2 / 2.7 is about 0.74. The tolerance
    // allows for the rounding QColor does when it stores a component.
    EXPECT_NEAR(two.alphaF(), 2 / 2.7, 0.01);
    const QColor four = MiniMonthLayout::heatColorForCount(4, 9);
    // rgb() leaves the opacity out, so the colour and the alpha are checked apart.
    EXPECT_EQ(four.rgb(), MiniMonthLayout::orangeColor().rgb());
    EXPECT_NEAR(four.alphaF(), 1.0, 0.001);
    const QColor nine = MiniMonthLayout::heatColorForCount(9, 9);
    EXPECT_EQ(nine.rgb(), MiniMonthLayout::redColor().rgb());
    EXPECT_NEAR(nine.alphaF(), 1.0, 0.001);
    // No count or no maximum: no heat.
    EXPECT_FALSE(MiniMonthLayout::heatColorForCount(0, 9).isValid());
    EXPECT_FALSE(MiniMonthLayout::heatColorForCount(3, 0).isValid());
}

class MiniMonthViewTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration: the zone, then the time, which needs
    // the zone for its midnight, and then the view made in the body. Changing the order of pin and
    // now would put 10:00 in another zone.
    MiniMonthViewTest() : pin(QStringLiteral("Europe/Paris")), now(QDate(2026, 12, 16))
    {
        // The setting is stored before the view exists, so its first grid already starts on Sunday
        // whatever the defaults held before.
        setFirstDay(1);
        view = std::make_unique<KMDMiniMonthView>();
        view->resize(280, 200);
        view->setFirstTimeInMonth(startOf(2026, 12, 1));
    }

    ~MiniMonthViewTest() override
    {
        // The view goes first because it follows the setting. Removing the key while it lived
        // would lay it out again in the middle of teardown.
        view.reset();
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(QStringLiteral("KMFirstDayOfMonthView"));
    }
    static void setFirstDay(qint64 stored)
    {
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(stored, QStringLiteral("KMFirstDayOfMonthView"));
    }

    QImage render()
    {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        // The view may leave pixels uncovered or blend with what lies below, so a known white
        // ground is needed for the colour limits to hold.
        image.fill(Qt::white);
        view->render(&image);
        return image;
    }
    QPoint centreOf(const QDate &day) const
    {
        const MiniMonthLayout layout = view->currentLayout();
        // The index is counted in days from the first cell, so the day must lie in the grid now
        // shown. The layout is read afresh at each call and thus follows a changed month, size or
        // column mode.
        const int index = int(view->model().firstDayInView.daysTo(day));
        return layout.cellRect(index / 7, index % 7).center().toPoint();
    }
    CellStyle styleOf(const QDate &day, const MiniMonthState &state) const
    {
        // The styles come from the state passed in, not from the view's own selection or heat. A
        // test that compares them with pixels has to give both the same values.
        for (const CellStyle &s : view->currentLayout().cellStyles(state))
            if (s.date == day)
                return s;
        // A day outside the grid ends here with a default style, so callers pass only days that
        // the view shows.
        return {};
    }

    TimeZonePin pin;
    NowPin now;
    std::unique_ptr<KMDMiniMonthView> view;
};

TEST_F(MiniMonthViewTest, GridFollowsTheStoredFirstWeekday)
{
    struct Case {
        qint64 stored;
        QDate firstInView;
    } const cases[] = {
        {1, QDate(2026, 11, 29)}, // Sunday
        {2, QDate(2026, 11, 30)}, // Monday
        {8, QDate(2026, 11, 29)}, // reads as Sunday
        {0, QDate(2026, 11, 25)}, // today's weekday: Wednesday 16 December
    };
    for (const Case &c : cases) {
        setFirstDay(c.stored);
        // Going to January and back makes the view build December again under the new setting. The
        // next test leaves this detour out.
        view->setFirstTimeInMonth(startOf(2027, 1, 1));
        view->setFirstTimeInMonth(startOf(2026, 12, 1));
        EXPECT_EQ(view->model().firstDayInView, c.firstInView) << c.stored;
        EXPECT_EQ(view->firstTimeInView(), startOf(c.firstInView.year(), c.firstInView.month(), c.firstInView.day()));
    }
}

// A change of the setting lays the shown month out again at once, its letters included.
TEST_F(MiniMonthViewTest, AShownMonthFollowsAChangedFirstWeekdayAtOnce)
{
    // The shown month begins Monday first, so the first case below is already a change from 2 to
    // 1.
    setFirstDay(2);
    view->setFirstTimeInMonth(startOf(2026, 12, 1));
    ASSERT_EQ(view->model().firstDayInView, QDate(2026, 11, 30));
    struct Case {
        // 1 December 2026 is a Tuesday, so the grid begins one day earlier for Monday, two for
        // Sunday and three for Saturday. The last case returns to the starting value, to show that
        // no earlier layout sticks.
        qint64 stored;
        QDate firstInView;
        int firstLetterWeekday;
    } const cases[] = {{1, QDate(2026, 11, 29), 1}, {7, QDate(2026, 11, 28), 7}, {2, QDate(2026, 11, 30), 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        setFirstDay(c.stored);
        EXPECT_EQ(view->firstTimeInMonth(), startOf(2026, 12, 1));
        EXPECT_EQ(view->model().firstDayInView, c.firstInView);
        EXPECT_EQ(view->model().headerWeekdays()[0], c.firstLetterWeekday);
    }
}

TEST_F(MiniMonthViewTest, SelectionIsClampedToTheGridAndClearedByNone)
{
    // Both ends lie outside the grid, which runs from 29 November to 2 January, so each has to be
    // pulled in.
    view->setSelectedRangeStartingEnding(startOf(2026, 10, 1), startOf(2027, 3, 1));
    EXPECT_EQ(view->selectedRangeStartTime(), view->firstTimeInView());
    // The end is held between two bounds and not to one value: no earlier than the last time in
    // view, no later than 10 January.
    EXPECT_LE(view->selectedRangeEndTime(), startOf(2027, 1, 10));
    EXPECT_GE(view->selectedRangeEndTime(), view->lastTimeInView());
    // The start alone is valid here. One missing end clears the whole selection, so no half-open
    // range remains.
    view->setSelectedRangeStartingEnding(startOf(2026, 12, 3), KMDMiniMonthView::kNone);
    EXPECT_EQ(view->selectedRangeStartTime(), KMDMiniMonthView::kNone);
    EXPECT_EQ(view->selectedRangeEndTime(), KMDMiniMonthView::kNone);
    // 00:10 on the 9th selects from midnight. The time of day that displayedDate adds comes from
    // the clock, 10:00 through NowPin, and not from the ten minutes given here.
    view->setDisplayedDate(km::Date(startOf(2026, 12, 9) + 600));
    EXPECT_EQ(view->selectedRangeStartTime(), startOf(2026, 12, 9));
    // The selected day at the current time of day.
    EXPECT_EQ(view->displayedDate().seconds(), startOf(2026, 12, 9) + 10 * 3600.0);
}

TEST_F(MiniMonthViewTest, TodayDiscSelectionLineAndHeatPixels)
{
    view->setDisplayedDate(km::Date(startOf(2026, 12, 9)));
    QImage image = render();
    const QPoint today = centreOf(QDate(2026, 12, 16));
    // Today's disc is red away from the white digits.
    const QColor disc = image.pixelColor(today + QPoint(0, int(view->currentLayout().rowHeight() * 0.35)));
    EXPECT_GT(disc.red(), 200);
    EXPECT_LT(disc.green(), 60);
    // The selection line under the selected day.
    MiniMonthState state;
    // This state repeats by hand what setDisplayedDate selected in the view, from midnight to the
    // last second of the 9th. The style computed from it tells where the view drew its line, and
    // the pixel is then read at that place.
    state.selectedRangeStartTime = startOf(2026, 12, 9);
    state.selectedRangeEndTime = startOf(2026, 12, 9) + 86399;
    const CellStyle selected = styleOf(QDate(2026, 12, 9), state);
    ASSERT_TRUE(selected.selectionLine.has_value());
    const QColor line = image.pixelColor(int(selected.selectionLine->center().x()), int(selected.selectionLine->top()));
    EXPECT_LT(line.red(), 200);

    // Heat: 2 pale yellow, 4 opaque orange, 9 opaque red, maximum 9; today with a count has a ring.
    const km::TimeZone zone = cachedDefaultTimeZone();
    MiniMonthHeatMap heat;
    // The map is keyed by day number in the default zone, not by instant, so a count belongs to a
    // whole local day.
    heat.insert(dayNumberInTimeZone(zone, startOf(2026, 12, 2)), 2);
    heat.insert(dayNumberInTimeZone(zone, startOf(2026, 12, 3)), 4);
    heat.insert(dayNumberInTimeZone(zone, startOf(2026, 12, 4)), 9);
    heat.insert(dayNumberInTimeZone(zone, startOf(2026, 12, 16)), 4);
    view->setHeatMapDictionaryWithMaxCount(heat, 9);
    image = render();
    // This is an offset from a cell's centre, 35 percent of a column left and of a row up. It
    // reaches the coloured ground while keeping clear of the day's digits.
    const QPoint corner(-int(view->currentLayout().colWidth() * 0.35), -int(view->currentLayout().rowHeight() * 0.35));
    const QColor yellow = image.pixelColor(centreOf(QDate(2026, 12, 2)) + corner);
    EXPECT_GT(yellow.red(), 240);
    EXPECT_GT(yellow.green(), 225);
    EXPECT_GT(yellow.blue(), 120); // blended with white at 2/2.7
    const QColor orange = image.pixelColor(centreOf(QDate(2026, 12, 3)) + corner);
    EXPECT_NEAR(orange.red(), 255, 3);
    EXPECT_NEAR(orange.green(), 127, 4);
    EXPECT_LT(orange.blue(), 5);
    const QColor red = image.pixelColor(centreOf(QDate(2026, 12, 4)) + corner);
    EXPECT_GT(red.red(), 250);
    EXPECT_LT(red.green(), 5);
    // The state only points to the map, so the map must outlive it, and the removal further down
    // shows without setting the state again.
    state.heatMap = &heat;
    state.heatMax = 9;
    // The view knows today from the clock, but a state built by hand has to be told. With a count
    // for the day, the ring takes the place of the filled disc, so the heat colour stays visible.
    state.today = startOf(2026, 12, 16);
    const CellStyle todayStyle = styleOf(QDate(2026, 12, 16), state);
    EXPECT_TRUE(todayStyle.today);
    EXPECT_TRUE(todayStyle.todayRing.has_value());
    EXPECT_FALSE(todayStyle.disc);
    // Today with a count of 0 keeps the red disc.
    heat.remove(dayNumberInTimeZone(zone, startOf(2026, 12, 16)));
    // With its entry gone the 16th counts as 0, and the ring gives way to the disc with white
    // digits.
    const CellStyle plainToday = styleOf(QDate(2026, 12, 16), state);
    EXPECT_TRUE(plainToday.disc);
    EXPECT_EQ(plainToday.textColor, QColor(Qt::white));
    // Today inside the selection shows the today mark, not the line.
    state.selectedRangeEndTime = startOf(2026, 12, 20);
    EXPECT_FALSE(styleOf(QDate(2026, 12, 16), state).selectionLine.has_value());
    EXPECT_TRUE(styleOf(QDate(2026, 12, 17), state).selectionLine.has_value());
}

TEST_F(MiniMonthViewTest, OwnModeHeatMarkIsCentredAndOutlined)
{
    view->setOnMyOwn(true);
    // The map stays empty while the maximum is 9, so the place of the mark is checked without any
    // count for the day.
    MiniMonthHeatMap heat;
    MiniMonthState state;
    state.heatMap = &heat;
    state.heatMax = 9;
    state.selectedRangeStartTime = startOf(2026, 12, 9);
    state.selectedRangeEndTime = startOf(2026, 12, 9) + 86399;
    const CellStyle s = styleOf(QDate(2026, 12, 9), state);
    EXPECT_NEAR(s.heatRect.center().x(), s.cell.center().x(), 0.01);
    // Own mode marks the selected day with an outline, and the line used elsewhere must then be
    // absent, or the day would be marked twice.
    EXPECT_TRUE(s.ownOutline);
    EXPECT_FALSE(s.selectionLine.has_value());
}

struct TapRecorder {
    TapRecorder()
    {
        auto &c = km::NotificationCenter::defaultCenter();
        // Both kinds of tap go into one list, so a test can see the total and the order, and it
        // tells them apart by name.
        tokens[0] = c.observe(MiniMonthDayTapped, nullptr, [this](const km::Notification &n) { taps.append(n); });
        tokens[1] = c.observe(MiniMonthDayTappedSingle, nullptr, [this](const km::Notification &n) { taps.append(n); });
    }
    ~TapRecorder()
    {
        // The two lambdas hold this, so they must be gone before the list they append to.
        for (auto t : tokens)
            km::NotificationCenter::defaultCenter().removeObserver(t);
    }
    QList<km::Notification> taps;
    km::NotificationCenter::Token tokens[2] = {};
};

TEST_F(MiniMonthViewTest, SingleClickPostsAfterTheIntervalAndDoubleClickOnce)
{
    TapRecorder rec;
    // The view holds a single click back for this interval in case a second one follows. A short
    // value keeps the wait brief, yet long enough for the pending state to be seen right after the
    // click.
    view->setSingleTapDelayForTesting(30);
    const QPoint p = centreOf(QDate(2026, 12, 10));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, p);
    EXPECT_TRUE(rec.taps.isEmpty());
    EXPECT_TRUE(view->hasPendingTap());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.taps.isEmpty(); }, 60000));
    ASSERT_EQ(rec.taps.size(), 1);
    EXPECT_EQ(rec.taps[0].name, MiniMonthDayTapped);
    EXPECT_EQ(rec.taps[0].userInfo.value("date").value<km::Date>().seconds(), startOf(2026, 12, 10));
    // The point travels as text such as "{120, 80}", in the view's own coordinates, so a receiver
    // needs the "view" entry to place it on the screen.
    EXPECT_EQ(rec.taps[0].userInfo.value("lastTappedPoint").toString(),
              QStringLiteral("{%1, %2}").arg(p.x()).arg(p.y()));
    EXPECT_EQ(rec.taps[0].userInfo.value("view").value<QObject *>(), view.get());

    rec.taps.clear();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, p);
    // Waiting for the pending tap to end, and not for the first post, leaves time for a second
    // post to arrive and be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasPendingTap(); }, 60000));
    QApplication::processEvents();
    EXPECT_EQ(rec.taps.size(), 1);

    // Single-column taps are posted at once, and single-column views have no menu.
    rec.taps.clear();
    view->setSingleColumn(true);
    // The centre is worked out again because the single-column mode changes the cells, and p could
    // now lie on another day. There is no wait after the click: the post has to happen during it.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centreOf(QDate(2026, 12, 10)));
    ASSERT_EQ(rec.taps.size(), 1);
    EXPECT_EQ(rec.taps[0].name, MiniMonthDayTappedSingle);
    EXPECT_FALSE(view->supportsContextualMenu());
}

TEST_F(MiniMonthViewTest, ActionComesFirstAndOwnModeMovesToTheClickedMonth)
{
    TapRecorder rec;
    int actions = 0;
    view->setOnMyOwn(true);
    // The check sits inside the action because only there can the order be seen. After the click
    // the day would be selected either way.
    view->setAction([&] {
        ++actions;
        // The day is selected before the action runs.
        EXPECT_EQ(MiniMonthModel::dateForTime(view->displayedDate().seconds()), QDate(2027, 1, 2));
    });
    // The last row of December 2026 (Sunday first) holds 1 and 2 January.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centreOf(QDate(2027, 1, 2)));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(view->firstTimeInMonth(), startOf(2027, 1, 1));
    // A click handled by the action leaves no tap waiting, and the list stays empty after the
    // events are processed, so the click is not reported twice.
    EXPECT_FALSE(view->hasPendingTap());
    QApplication::processEvents();
    EXPECT_TRUE(rec.taps.isEmpty());
}

class RecordingCalendarController : public KMDBaseCalendarViewController {
public:
    // The range is read from the two fields at each call, so changing them has no effect on a view
    // until it asks again.
    BXCalendarDateRange visibleDateRange() const override { return BXCalendarDateRange(from, to); }
    std::optional<km::Date> from, to;
};

TEST_F(MiniMonthViewTest, DayMenuNeedsAnEditorDelegateAndFollowsOnlyItsView)
{
    EXPECT_FALSE(view->supportsContextualMenu());
    // Without an editor delegate there is no menu, and callers have to expect null here.
    EXPECT_EQ(view->prepareContextMenuAtPoint(centreOf(QDate(2026, 12, 10))), nullptr);
    RecordingCalendarController calendar, other;
    view->setEditorDelegate(&calendar);
    EXPECT_TRUE(view->supportsContextualMenu());
    // Ctrl+click opens the day menu for the clicked day.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, centreOf(QDate(2026, 12, 10)));
    ASSERT_NE(view->emptyMenuController(), nullptr);
    // The menu keeps the start of the clicked day, not the moment of the click.
    EXPECT_EQ(view->emptyMenuController()->selectedTime(), startOf(2026, 12, 10));
    QMenu *menu = view->emptyMenuController()->menu();
    ASSERT_NE(menu, nullptr);
    // A popup left open would take the mouse events of the tests that follow.
    menu->hide();

    calendar.from = km::Date(startOf(2026, 12, 6));
    calendar.to = km::Date(startOf(2026, 12, 12));
    // Associating a calendar reads its range at once, with no notification needed, so both fields
    // are filled in beforehand.
    view->setAssociatedCalendarView(&calendar);
    EXPECT_EQ(view->selectedRangeStartTime(), startOf(2026, 12, 6));
    calendar.from = km::Date(startOf(2026, 12, 13));
    calendar.to = km::Date(startOf(2026, 12, 19));
    // The calendar's range has already changed at this point. The selection staying on the 6th
    // shows that a post from another sender does not make the view read it.
    km::NotificationCenter::defaultCenter().post(CalendarViewVisibleDateRangeDidChange, &other);
    EXPECT_EQ(view->selectedRangeStartTime(), startOf(2026, 12, 6));
    km::NotificationCenter::defaultCenter().post(CalendarViewVisibleDateRangeDidChange, &calendar);
    EXPECT_EQ(view->selectedRangeStartTime(), startOf(2026, 12, 13));
    // Dropping the associated calendar clears the selection, so the last range it showed does not
    // linger.
    view->setAssociatedCalendarView(nullptr);
    EXPECT_EQ(view->selectedRangeStartTime(), KMDMiniMonthView::kNone);
}

} // namespace
