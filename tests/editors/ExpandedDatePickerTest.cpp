// The expanded date picker (its two layouts, the outline, values written as the picker's own edits,
// no date, the ways it closes, one window a picker) and the frame-tracking overlay's offsets.
#include "editors/ExpandedDatePicker.h"

#include "editors/KMDCalendarItemEditorController.h"
#include "platform/base/NotificationCenter.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QDateTime paris(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Paris")).toUTC();
}

// The cell of a day of the shown month in a calendar.
QPoint dayCell(QDSubDatePicker *calendar, int day)
{
    auto *view = calendar->findChild<QAbstractItemView *>(u"qt_calendar_calendarview"_s);
    QAbstractItemModel *model = view->model();
    for (int r = 1; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            // The shown month's days: the first week's cells of the month before hold days above 20.
            if (i.data().toInt() == day && !(r == 1 && day > 20) && !(r >= 5 && day < 15))
                return view->visualRect(i).center();
        }
    return {};
}

// A real double click: press, release, then the second press as a double click, release.
void doubleClickDay(QDSubDatePicker *calendar, int day)
{
    QWidget *days = calendar->daysView();
    const QPoint at = dayCell(calendar, day);
    QTest::mousePress(days, Qt::LeftButton, {}, at);
    QTest::mouseRelease(days, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, days->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(days, &dbl);
    QTest::mouseRelease(days, Qt::LeftButton, {}, at);
}

class ExpandedPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompter = km::test::ScriptedPrompter::install();
        QDDatePickerExpandedWindow::registerFactory();
        window.resize(400, 300);
        picker = new QDDatePicker(&window);
        picker->setDisplayFormat(u"M/d/yyyy"_s);
        picker->setGeometry(50, 200, 100, 22);
        picker->setDateValue(paris(2024, 5, 14, 14, 20));
        window.show();
    }
    void TearDown() override
    {
        ExpandedDatePickerWindow::setFactory({});
        km::test::ScriptedPrompter::uninstall();
    }
    QDDatePickerExpandedWindow *open()
    {
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(5, 5));
        return dynamic_cast<QDDatePickerExpandedWindow *>(picker->expandedWindow());
    }
    km::test::TimeZonePin pin{u"Europe/Paris"_s};
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    QWidget window;
    QDDatePicker *picker = nullptr;
};

TEST(ExpandedViewTest, LayoutsByTheParentsElements)
{
    struct Case {
        unsigned elements;
        QSize size;
        bool noDate;
        QRect small, visual, button;
    };
    const Case table[] = {
        // The calendar's place is checked below (it takes what its style needs).
        {0xE0, {190, 190}, true, {3, 9, 100, 22}, {}, {105, 10, 18, 18}},
        // Time elements as well: still the date layout, with a date-only text picker.
        {0xEC, {190, 190}, false, {3, 9, 100, 22}, {}, {}},
        {0x0C, {115, 30}, true, {3, 4, 70, 22}, {}, {80, 6, 18, 18}},
        {0x0E, {115, 30}, false, {3, 4, 70, 22}, {}, {}},
        {0x00, {115, 30}, false, {}, {}, {}},
    };
    for (const Case &c : table) {
        QDPVPDatePickerExpandedView view(c.size, c.elements, c.noDate);
        EXPECT_EQ(view.smallPicker() ? view.smallPicker()->geometry() : QRect(), c.small) << c.elements;
        EXPECT_EQ(view.visualPicker() != nullptr, (c.elements & 0xE0) != 0) << c.elements;
        if (!view.visualPicker()) {
            EXPECT_EQ(view.size(), c.size) << c.elements;
        }
        EXPECT_EQ(view.noDateButton() ? view.noDateButton()->geometry() : QRect(), c.button) << c.elements;
        if (view.visualPicker()) {
            EXPECT_FALSE(view.smallPicker()->displayedSections() & QDateTimeEdit::HourSection) << c.elements;
        }
    }
    // The tab ends at 133 with the button, else at 0.45 × (W − 4).
    EXPECT_DOUBLE_EQ(QDPVPDatePickerExpandedView({190, 190}, 0xE0, true).tabRight(), 133);
    QDPVPDatePickerExpandedView plain({190, 190}, 0xE0, false);
    EXPECT_NEAR(plain.tabRight(), 0.45 * (plain.width() - 4), 1e-9);
    const QPainterPath tab = plain.outlinePath();
    EXPECT_EQ(tab.boundingRect(), QRectF(2, 6, plain.width() - 6, plain.height() - 9));
    EXPECT_TRUE(tab.contains(QPointF(60, 15)));   // in the tab
    EXPECT_FALSE(tab.contains(QPointF(120, 15))); // right of the tab, above the calendar part
    EXPECT_TRUE(tab.contains(QPointF(120, 100)));
}

// Every day cell of the six weeks and seven weekdays, and the weekday header, lie inside the
// calendar's grid and the grid inside the view: no day that cannot be seen or clicked.
TEST(ExpandedViewTest, TheCalendarShowsEveryWeekdayAndSixWeeksWhole)
{
    for (const Qt::DayOfWeek first : {Qt::Monday, Qt::Sunday, Qt::Saturday}) {
        QDPVPDatePickerExpandedView view({190, 190}, 0xE0, true);
        QDSubDatePicker *calendar = view.visualPicker();
        ASSERT_TRUE(calendar);
        calendar->setFirstDayOfWeek(first);
        calendar->setSelectedDate(QDate(2026, 8, 1)); // a month spread over six weeks
        view.show();
        QApplication::processEvents();
        EXPECT_TRUE(view.rect().contains(calendar->geometry())) << first;
        EXPECT_GE(calendar->width(), calendar->minimumSizeHint().width()) << first;
        EXPECT_GE(calendar->height(), calendar->minimumSizeHint().height()) << first;
        auto *grid = calendar->findChild<QAbstractItemView *>(u"qt_calendar_calendarview"_s);
        ASSERT_TRUE(grid);
        const QRect shown = grid->viewport()->rect();
        ASSERT_EQ(grid->model()->columnCount(), 7);
        ASSERT_EQ(grid->model()->rowCount(), 7); // the header and six weeks
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                const QRect cell = grid->visualRect(grid->model()->index(r, c));
                EXPECT_TRUE(shown.contains(cell)) << "row " << r << " column " << c << " first day " << first;
            }
        // The header cell's text fits its cell.
        for (int c = 0; c < 7; ++c) {
            const QString name = grid->model()->index(0, c).data().toString();
            EXPECT_LE(grid->fontMetrics().horizontalAdvance(name), grid->visualRect(grid->model()->index(0, c)).width())
                << name.toStdString();
        }
        // The small picker keeps its place over the clicked picker.
        EXPECT_EQ(view.smallPicker()->geometry(), QRect(3, 9, 100, 22));
    }
}

TEST(ExpandedViewTest, ATimeWindowDrawsARoundedRectangleInsetTwoAndThree)
{
    QDPVPDatePickerExpandedView view({115, 30}, 0x0C, false);
    EXPECT_EQ(view.outlinePath().boundingRect(), QRectF(2, 3, 111, 24));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor fill = view.palette().color(QPalette::Window);
    // The 1-point stroke is centred on x = 2 and x = 113: half a pixel on each side.
    EXPECT_EQ(image.pixelColor(0, 15).alpha(), 0);
    EXPECT_GT(image.pixelColor(1, 15).alpha(), 0);
    EXPECT_EQ(image.pixelColor(2, 15).alpha(), 255);
    EXPECT_GT(image.pixelColor(113, 15).alpha(), 0);
    EXPECT_EQ(image.pixelColor(114, 15).alpha(), 0) << "right of the outline";
    EXPECT_EQ(image.pixelColor(57, 1).alpha(), 0) << "above the outline";
    EXPECT_GT(image.pixelColor(57, 3).alpha(), 0) << "its top edge";
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(2, 3).alpha(), 0) << "the rounded corner leaves its tip out";
    // Inside, away from the pickers: the windows' background.
    EXPECT_EQ(image.pixelColor(100, 15).rgb(), fill.rgb());
}

TEST_F(ExpandedPickerTest, BothPickersShowAndSetTheParentsValue)
{
    QDDatePickerExpandedWindow *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    // The text picker lies over the clicked one.
    QDPVPDatePickerExpandedView *view = w->expandedView();
    EXPECT_EQ(view->smallPicker()->mapToGlobal(QPoint()), picker->mapToGlobal(QPoint()));
    EXPECT_EQ(view->visualPicker()->selectedDate(), QDate(2024, 5, 14));
    EXPECT_EQ(view->smallPicker()->date(), QDate(2024, 5, 14));

    QList<QDateTime> edits;
    QObject::connect(picker, &QDDatePicker::dateValueChanged, [&] { edits << picker->dateValue(); });
    view->visualPicker()->setSelectedDate(QDate(2024, 5, 20));
    EXPECT_EQ(picker->dateValue(), paris(2024, 5, 20, 14, 20));
    EXPECT_EQ(view->smallPicker()->date(), QDate(2024, 5, 20));
    view->smallPicker()->setDate(QDate(2024, 6, 2));
    EXPECT_EQ(picker->dateValue(), paris(2024, 6, 2, 14, 20));
    EXPECT_EQ(view->visualPicker()->selectedDate(), QDate(2024, 6, 2));
    EXPECT_EQ(edits.size(), 2);

    // A change of the parent shows in both.
    picker->setDateValue(paris(2024, 7, 1, 9, 0));
    EXPECT_EQ(view->visualPicker()->selectedDate(), QDate(2024, 7, 1));

    // One window a picker, shown again; gone with its picker.
    w->orderOut();
    EXPECT_EQ(open(), w);
    EXPECT_TRUE(w->isVisible());
    QPointer<QWidget> alive(w);
    delete picker;
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ExpandedPickerTest, NoDateClearsTheParentAndCloses)
{
    picker->setEnableNoDateTime(true);
    QDDatePickerExpandedWindow *w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->expandedView()->noDateButton(), nullptr);
    w->expandedView()->noDateButton()->click();
    EXPECT_TRUE(picker->isNoDate());
    EXPECT_FALSE(picker->dateValue().isValid());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ExpandedPickerTest, ReturnTheNotificationAndAChangingDoubleClickClose)
{
    QDDatePickerExpandedWindow *w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w->expandedView()->smallPicker(), Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());

    open();
    km::NotificationCenter::defaultCenter().post(QDPVPShouldCloseExpandedDatePicker, this);
    EXPECT_FALSE(w->isVisible());

    open();
    QDSubDatePicker *calendar = w->expandedView()->visualPicker();
    // A double click on the selected day changes nothing and keeps the window.
    doubleClickDay(calendar, 14);
    EXPECT_TRUE(w->isVisible());
    doubleClickDay(calendar, 22);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(picker->dateValue(), paris(2024, 5, 22, 14, 20));
}

TEST(FrameTrackingWindowTest, KeepsItsOffsetWhenTheTrackedWindowMovesAndTakesANewOneWhenMoved)
{
    QWidget tracked;
    tracked.setGeometry(100, 100, 400, 300);
    tracked.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tracked));
    FrameTrackingWindow tracker;
    tracker.resize(120, 80);
    tracker.automaticallyTrackFrameWithWindow(&tracked);
    tracker.setFrameTopLeftPoint(tracked.mapToGlobal(QPoint(20, 10)));
    tracker.show();
    EXPECT_EQ(tracker.trackingWindow(), &tracked);
    EXPECT_EQ(tracker.parentWidget(), &tracked);
    EXPECT_FALSE(tracker.isWindow());
    EXPECT_EQ(tracker.trackingOffset(), QPointF(20, 10));

    tracked.move(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(tracker.trackingOffset(), QPointF(20, 10));
    EXPECT_EQ(tracker.mapToGlobal(QPoint()), tracked.mapToGlobal(QPoint(20, 10)));

    tracker.setFrameTopLeftPoint(tracked.mapToGlobal(QPoint(50, 40)));
    tracked.move(150, 120);
    QApplication::processEvents();
    EXPECT_EQ(tracker.trackingOffset(), QPointF(50, 40));
    EXPECT_TRUE(FrameTrackingWindow::canBecomeKeyWindow());
    EXPECT_FALSE(FrameTrackingWindow::canBecomeMainWindow());
}

} // namespace
