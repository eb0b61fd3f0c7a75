// The drag card's lines: an event's day and start time or "All Day", a task's due word and due
// day or "(Not Set)"; the card is drawn.
#include "calendarviews/CalendarItemDragView.h"

#include "support/TimeZonePin.h"

#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

class CalendarItemDragViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_locale); }
    QLocale m_locale;
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
};

TEST_F(CalendarItemDragViewTest, LinesByKind)
{
    const km::Date date = km::Date::fromUnixTime(1707901200); // 2024-02-14 10:00 Paris
    CalendarItemDragView event = CalendarItemDragView::DragViewWithTitle(QStringLiteral("Standup"), date);
    EXPECT_EQ(event.topDateText(), QStringLiteral("FEB 14"));
    EXPECT_EQ(event.bottomDateText(), QStringLiteral("10:00\u202FAM")); // ICU puts a narrow space before AM
    event.isAllDay = true;
    EXPECT_EQ(event.bottomDateText(), QStringLiteral("All Day"));

    CalendarItemDragView task = CalendarItemDragView::DragViewWithTitle(QStringLiteral("Send invoice"), std::nullopt);
    task.itemType = CalendarItemDragView::CalendarItemType::task;
    EXPECT_EQ(task.topDateText(), QStringLiteral("DUE"));
    EXPECT_EQ(task.bottomDateText(), QStringLiteral("(Not Set)"));
    task.itemDate = date;
    task.isOverdue = true;
    EXPECT_EQ(task.bottomDateText(), QStringLiteral("FEB 14"));
    EXPECT_TRUE(task.dayTextIsRed());

    const QImage card = task.render().toImage();
    ASSERT_FALSE(card.isNull());
    bool red = false;
    for (int y = 0; y < card.height() && !red; ++y)
        for (int x = 0; x < 64 && !red; ++x) {
            const QColor c = card.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 90 && c.alpha() > 200;
        }
    EXPECT_TRUE(red) << "the overdue day is red";
}

} // namespace
