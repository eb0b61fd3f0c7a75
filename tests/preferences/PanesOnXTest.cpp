// The panes on a real X server (PreferencesUnderXvfb runs the "*OnX*" checks there; they skip in
// every other run): each control is set from the keyboard, as a user would, and the view that
// reads its setting shows the change at once, and again after the settings are read back from
// the suite file as at the next start.
#include "PanesFixture.h"

#include "../app/XvfbDisplay.h"
#include "calendarviews/BXCalendarWeekTheme.h"
#include "calendarviews/KMDMiniMonthView.h"
#include "foundation/dates/DateState.h"
#include "model/KMCalCalendar.h"
#include "platform/base/KMLocalizedString.h"
#include "preferences/AppearancePreferencesViewController.h"
#include "preferences/CalendarPreferencesViewController.h"
#include "preferences/KMPreferencesWindow.h"
#include "preferences/WorkHoursPreferencesController.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/SpawnPeer.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace km::test;

namespace
{

bool onX()
{
    return qEnvironmentVariableIsSet("KM_PREFERENCES_ON_X") &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

bool xdotool(const QStringList &args)
{
    const PeerResult r =
        spawnPeer(QStringLiteral("/usr/bin/xdotool"), args, QProcessEnvironment::systemEnvironment(), 10000);
    return r.finished && r.status == 0;
}

bool waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 600 && !condition(); ++i)
        QTest::qWait(50);
    return condition();
}

// The weekday (1 Sunday ... 7 Saturday) of the mini month's first column: its letter and its
// first day cell must agree.
int firstColumnWeekday(const KMDMiniMonthView &view)
{
    const int letter = view.model().headerWeekdays()[0];
    const int cell = MiniMonthModel::weekdayOfDate(MiniMonthModel::dateForTime(view.firstTimeInView()));
    return letter == cell ? letter : -1;
}

bool clickOn(QWidget *w)
{
    if (!w)
        return false;
    const QPoint centre = w->mapToGlobal(w->rect().center());
    return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// Focuses the control with a click and steps its value with the arrow keys, as a user would.
bool stepWithKeys(QWidget *control, int steps)
{
    const QPoint centre = control->mapToGlobal(control->rect().center());
    // A click on a pop-up opens its list; Escape closes it with the focus left on the control.
    if (!xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                  QStringLiteral("click"), QStringLiteral("1")}))
        return false;
    if (qobject_cast<QComboBox *>(control)) {
        if (!waitFor([] { return QApplication::activePopupWidget() != nullptr; }))
            return false;
        if (!xdotool({QStringLiteral("key"), QStringLiteral("Escape")}))
            return false;
        if (!waitFor([] { return !QApplication::activePopupWidget(); }))
            return false;
    }
    if (!waitFor([control] { return control->hasFocus(); }))
        return false;
    // A pop-up's next item is below it; a stepper's larger value is above.
    const bool stepper = qobject_cast<QAbstractSpinBox *>(control);
    const QString key = (steps < 0) != stepper ? QStringLiteral("Up") : QStringLiteral("Down");
    for (int i = 0; i < std::abs(steps); ++i)
        if (!xdotool({QStringLiteral("key"), key}))
            return false;
    return true;
}

class SettingsPanesOnXTest : public PanesTest
{
protected:
    // The settings read back from the suite file, as the next start reads them.
    void restart()
    {
        const QString suite = defaults()->sharedContainer().path();
        defaults()->resetForTesting(suite);
        defaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    }
};

// PreferencesUnderXvfb (FocusPaneOnXTest.cpp) runs the checks below on the X server.
TEST_F(SettingsPanesOnXTest, OnXEachControlChangesItsViewAtOnceAndAfterARestart)
{
    if (!onX())
        GTEST_SKIP() << "runs on the X server (PreferencesUnderXvfb)";
    addCalendar(QStringLiteral("Work"));
    KMPreferencesWindow *window = KMPreferencesWindow::sharedWindow();
    window->resize(640, 480);
    window->showWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));

    // What the views that read the settings show now (made again after a restart).
    std::unique_ptr<KMDMiniMonthView> miniMonth;
    std::unique_ptr<BXCalendarWeekTheme> theme;
    const auto makeViews = [&] {
        miniMonth = std::make_unique<KMDMiniMonthView>();
        miniMonth->resize(220, 200);
        theme = std::make_unique<BXCalendarWeekTheme>();
    };
    makeViews();
    const auto defaultEventCalendar = [this] {
        km::ostore::ManagedObject *c = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store());
        return c ? c->value(u"title").toString() : QString();
    };

    struct Row {
        const char *pane, *control;
        int steps;                               // arrow presses (negative: the other way)
        std::function<int(int before)> expected; // the reading view's state after the change
        std::function<int()> reading;
    };
    const auto miniMonthColumn = [&] { return firstColumnWeekday(*miniMonth); };
    const Row rows[] = {
        // The mini month's first column follows the month view's first weekday.
        {"CalendarPreferences", "monthViewFDOWPopup", 1, [](int d) { return d % 7 + 1; }, miniMonthColumn},
        {"CalendarPreferences", "monthViewFDOWPopup", -1, [](int d) { return d == 1 ? 7 : d - 1; },
         miniMonthColumn},
        // The day and week views' theme follows the appearance pane.
        {"AppearancePreferences", "KMDayViewFontSize", 3, [](int s) { return s + 3; },
         [&] { return int(theme->baseFontSize()); }},
        {"AppearancePreferences", "KMDayViewNumberOfAllDayEventsShown", -2, [](int n) { return n - 2; },
         [&] { return int(theme->numberOfAllDayEventsShown()); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.pane) + " " + row.control);
        ASSERT_TRUE(window->showPane(QString::fromLatin1(row.pane)));
        drainMainQueue();
        auto *control = window->currentPane()->findChild<QWidget *>(QString::fromLatin1(row.control));
        ASSERT_TRUE(control);
        const int before = row.reading();
        ASSERT_GT(before, 0);
        const int expected = row.expected(before);
        ASSERT_TRUE(stepWithKeys(control, row.steps));
        EXPECT_TRUE(waitFor([&] {
            drainMainQueue();
            return row.reading() == expected;
        })) << row.reading()
            << " instead of " << expected;

        restart();
        makeViews();
        drainMainQueue();
        EXPECT_EQ(row.reading(), expected) << "after the restart";
    }

    // The work hours sheet: a start time typed into the first day's start field, then Done.
    ASSERT_TRUE(window->showPane(QStringLiteral("CalendarPreferences")));
    drainMainQueue();
    auto *calendarPane = qobject_cast<CalendarPreferencesViewController *>(window->currentPane());
    ASSERT_TRUE(calendarPane);
    ASSERT_TRUE(clickOn(calendarPane->findChild<QPushButton *>(QStringLiteral("editHours"))));
    ASSERT_TRUE(waitFor(
        [&] { return calendarPane->workHoursController && calendarPane->workHoursController->isVisible(); }));
    WorkHoursPreferencesController *sheet = calendarPane->workHoursController;
    QDateTimeEdit *start = sheet->startDatePicker();
    const QString day = sheet->keyForDayOfWeek();
    // A click on the hours, as a user starts typing a time.
    const QPoint hours = start->mapToGlobal(QPoint(8, start->height() / 2));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(hours.x()), QString::number(hours.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([start] { return start->hasFocus(); }));
    ASSERT_TRUE(xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("9:30")}));
    EXPECT_TRUE(waitFor([start] { return start->time() == QTime(9, 30); })) << start->text().toStdString();
    QPushButton *done = nullptr;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        if (b->text() == KMLocalizedString(QStringLiteral("Done")))
            done = b;
    ASSERT_TRUE(clickOn(done));
    ASSERT_TRUE(waitFor([&] { return !calendarPane->workHoursController; }));
    // The work hours functions read the stored start, at 09:30 on the day's wall clock.
    const auto storedStart = [&] {
        const QVariant v =
            defaults()->objectForKey(WorkHoursPreferencesController::kStartKey).toMap().value(day);
        if (!v.canConvert<km::Date>())
            return -1.0;
        const double wall = cachedDefaultTimeZone().localTime(v.value<km::Date>().seconds());
        return std::fmod(std::fmod(wall, 86400.0) + 86400.0, 86400.0);
    };
    EXPECT_EQ(storedStart(), 9.5 * 3600);
    restart();
    EXPECT_EQ(storedStart(), 9.5 * 3600) << "after the restart";

    // The default calendar of new events, chosen in its pop-up's menu.
    ASSERT_TRUE(window->showPane(QStringLiteral("CalendarPreferences")));
    drainMainQueue();
    auto *pane = qobject_cast<CalendarPreferencesViewController *>(window->currentPane());
    ASSERT_TRUE(pane);
    QAction *work = nullptr;
    for (QAction *a : pane->defaultCalendarPopup->menu()->actions())
        if (a->text().contains(QStringLiteral("Work")))
            work = a;
    ASSERT_TRUE(work);
    ASSERT_NE(defaultEventCalendar(), QStringLiteral("Work"));
    // A click opens the menu; a click on the calendar's item chooses it. The menu runs a loop of
    // its own until then, so the second click is sent from a timer of that loop.
    QPushButton *popup = pane->defaultCalendarPopup;
    QMenu *menu = popup->menu();
    bool itemClicked = false;
    QTimer chooser;
    chooser.setInterval(50);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (!menu->isVisible() || QApplication::activePopupWidget() != menu)
            return;
        chooser.stop();
        const QPoint item = menu->mapToGlobal(menu->actionGeometry(work).center());
        itemClicked = xdotool({QStringLiteral("mousemove"), QString::number(item.x()),
                               QString::number(item.y()), QStringLiteral("click"), QStringLiteral("1")});
    });
    chooser.start();
    const QPoint button = popup->mapToGlobal(popup->rect().center());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(button.x()),
                         QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] {
        drainMainQueue();
        return defaultEventCalendar() == QStringLiteral("Work");
    })) << defaultEventCalendar().toStdString();
    EXPECT_TRUE(itemClicked);
    EXPECT_EQ(pane->defaultCalendarPopup->text(), work->text());
    restart();
    drainMainQueue();
    EXPECT_EQ(defaultEventCalendar(), QStringLiteral("Work")) << "after the restart";
}

} // namespace
