// The editors' date and time fields on a real X server (EditorsUnderXvfb runs these; they skip
// elsewhere): the text follows the locale and its 12- or 24-hour clock, and keys typed from the
// keyboard over the shown value, in a 12-hour and two 24-hour locales, give the value a desktop
// time field gives.
#include "OnX.h"

#include "editors/QDDatePicker.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace time_field_typing_on_x_test {

using namespace km::test::onx;

namespace
{

// Drives a real date and time picker with keystrokes sent through the X server and checks the
// value and text that result. Each table row gets a pinned locale, a fresh window and a picker
// holding 15:00 UTC on 10 March 2026. Tab moves focus in from a plain line edit, Ctrl+A may select
// everything, and the row's text is typed. The result is polled for, then checked again after a
// click takes the focus away.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Runs the event loop in 50 ms steps, at most 600 times, so it gives up after about 30 seconds.
// The last call of the condition decides the result, so a change during the final wait still
// counts.
bool waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 600 && !condition(); ++i)
        QTest::qWait(50);
    return condition();
}

TEST(TimeFieldTypingOnXTest, OnXTypedTimesAndDatesFollowTheLocale)
{
    if (!onX())
        GTEST_SKIP() << "runs on the X server (EditorsUnderXvfb)";
    ExpandedDatePickerWindow::setFactory({});
    // Parts that were not typed keep their old value. With 3:00 PM shown, typing 11:30 leaves PM
    // standing and gives 23:30, and a typed date keeps 15:00. In de_DE the digits 2359 fill hour
    // and minute without a separator.
    struct Case {
        const char *locale;
        QDDatePicker::LocaleLayout layout;
        bool selectAll; // Ctrl+A first; else Tab put the focus in, on the first section
        const char *typed;
        const char *shownBefore, *shownAfter;
        QDateTime after;
    } const cases[] = {
        {"en_US", QDDatePicker::LocaleLayout::Time, false, "2:00 PM", "3:00 PM", "2:00 PM",
         utc(2026, 3, 10, 14, 0)},
        {"en_US", QDDatePicker::LocaleLayout::Time, true, "2:00 PM", "3:00 PM", "2:00 PM",
         utc(2026, 3, 10, 14, 0)},
        {"en_US", QDDatePicker::LocaleLayout::Time, false, "9:05 am", "3:00 PM", "9:05 AM",
         utc(2026, 3, 10, 9, 5)},
        {"en_US", QDDatePicker::LocaleLayout::Time, false, "11:30", "3:00 PM", "11:30 PM",
         utc(2026, 3, 10, 23, 30)},
        {"en_US", QDDatePicker::LocaleLayout::Time, true, "12:00 a", "3:00 PM", "12:00 AM",
         utc(2026, 3, 10, 0, 0)},
        {"en_US", QDDatePicker::LocaleLayout::Date, true, "12/24/2026", "3/10/2026", "12/24/2026",
         utc(2026, 12, 24, 15, 0)},
        {"en_GB", QDDatePicker::LocaleLayout::Time, false, "14:30", "15:00", "14:30",
         utc(2026, 3, 10, 14, 30)},
        {"en_GB", QDDatePicker::LocaleLayout::Time, true, "9:05", "15:00", "09:05", utc(2026, 3, 10, 9, 5)},
        {"en_GB", QDDatePicker::LocaleLayout::Date, true, "24/12/2026", "10/03/2026", "24/12/2026",
         utc(2026, 12, 24, 15, 0)},
        {"de_DE", QDDatePicker::LocaleLayout::Time, true, "7.45", "15:00", "07:45", utc(2026, 3, 10, 7, 45)},
        {"de_DE", QDDatePicker::LocaleLayout::Time, false, "2359", "15:00", "23:59",
         utc(2026, 3, 10, 23, 59)},
        {"de_DE", QDDatePicker::LocaleLayout::Date, true, "24.12.2026", "10.03.2026", "24.12.2026",
         utc(2026, 12, 24, 15, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        // Declared before the widgets, so the pinned locale is in force when QLocale() is read
        // below and is released only after they are destroyed.
        km::test::TimeZonePin pin(QStringLiteral("UTC"), QString::fromLatin1(c.locale));
        QWidget window;
        window.resize(260, 60);
        QLineEdit before(&window);
        before.setGeometry(5, 5, 100, 24);
        QDDatePicker picker(&window);
        picker.setGeometry(110, 5, 140, 24);
        picker.setLocale(QLocale());
        picker.setLocaleLayout(c.layout);
        picker.setDateValue(utc(2026, 3, 10, 15, 0));
        ASSERT_TRUE(activate(&window));
        EXPECT_EQ(picker.text(), QLatin1String(c.shownBefore));
        // Focus starts in the line edit, created just before the picker and so ahead of it in the
        // tab order; one Tab then lands in the picker.
        before.setFocus();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        ASSERT_TRUE(waitFor([&] { return picker.hasFocus(); }));
        if (c.selectAll) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        }
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"),
                             QString::fromLatin1(c.typed)}));
        // Keys reach the application asynchronously, so value and text are polled together until
        // both match.
        EXPECT_TRUE(waitFor([&] {
            return picker.dateValue() == c.after && picker.text() == QLatin1String(c.shownAfter);
        })) << picker.text().toStdString()
            << " " << picker.dateValue().toString(Qt::ISODate).toStdString();
        // Leaving the field keeps what was typed.
        ASSERT_TRUE(clickAt(before.mapToGlobal(before.rect().center())));
        ASSERT_TRUE(waitFor([&] { return before.hasFocus(); }));
        EXPECT_EQ(picker.text(), QLatin1String(c.shownAfter));
        EXPECT_EQ(picker.dateValue(), c.after);
    }
}

} // namespace

} // namespace time_field_typing_on_x_test
