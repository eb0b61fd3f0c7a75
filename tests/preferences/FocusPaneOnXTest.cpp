// The Focus pane on a real X server, as a user reaches it: with a note pinned to today and the
// Today list showing, the Settings window opens, the Focus pane is chosen from the toolbar, the
// Today list's segment is chosen and "Show Notes" ticked, all with the X server's pointer; the
// Today list then shows the note's row, and still does when made again from the settings read
// back from disk. PreferencesUnderXvfb runs it on Xvfb; it skips in every other run.
#include "../app/XvfbDisplay.h"
#include "PanesFixture.h"

#include "focus/FocusItemCellRenderers.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/KMDFocusRowRenderers.h"
#include "focus/KMMenuItemTodayViewController.h"
#include "focus/TodayViewParts.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalNote.h"
#include "platform/objectstore/Context.h"
#include "preferences/FocusPreferencesPane.h"
#include "preferences/FocusSectionsTableView.h"
#include "preferences/KMPreferencesWindow.h"
#include "preferences/PreferencesServices.h"
#include "settings/KMDefaultKeys.h"
#include "support/ClippedTexts.h"
#include "support/SpawnPeer.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace focus_pane_on_x_test {

using Model = KMDCalendarFocusDayItemsControllerModel;

constexpr int kWaitMs = 60000;
const QString kNoteTitle = QStringLiteral("Call the plumber about the boiler");

bool onX()
{
    return qEnvironmentVariableIsSet("KM_PREFERENCES_ON_X") && QGuiApplication::platformName() == QLatin1String("xcb");
}

// A click of the X server's pointer (xdotool), as a user's mouse sends it.
bool clickAt(const QPoint &screen)
{
    const km::test::PeerResult r = km::test::spawnPeer(
        QStringLiteral("/usr/bin/xdotool"),
        {QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()), QStringLiteral("click"),
         QStringLiteral("1")},
        QProcessEnvironment::systemEnvironment(), 10000);
    return r.finished && r.status == 0;
}

bool clickCentre(QWidget *w, const QRect &local = QRect())
{
    return clickAt(w->mapToGlobal((local.isNull() ? w->rect() : local).center()));
}

// A drag of the X server's pointer from one point to another, the input paced as a hand would; the
// event loop runs meanwhile.
bool dragFromTo(const QPoint &from, const QPoint &to)
{
    auto n = [](int v) { return QString::number(v); };
    QProcess xdotool;
    xdotool.start(QStringLiteral("/usr/bin/xdotool"),
                  {QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                   QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousemove"), n(from.x()), n(from.y() - 6),
                   QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousemove"), n(to.x()), n(to.y() + 3),
                   QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousemove"), n(to.x()), n(to.y()),
                   QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mouseup"), QStringLiteral("1")});
    if (!xdotool.waitForStarted(60000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (xdotool.state() != QProcess::NotRunning && timer.elapsed() < 60000)
        QTest::qWait(10);
    return xdotool.state() == QProcess::NotRunning && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// More than one colour inside the rectangle: something was drawn over the background.
bool holdsDrawing(const QImage &image, const QRect &rect)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return false;
    const QRgb first = image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

class FocusPaneOnX : public km::test::PanesTest {
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        if (!onX())
            GTEST_SKIP() << "runs on Xvfb through PreferencesUnderXvfb";
        TodayViewParts::shared() = {};
        registerFocusItemCellRenderers();
    }
    void TearDown() override
    {
        today.reset();
        drainMainQueue();
        KMDFocusRowRenderers::reset();
        TodayViewParts::shared() = {};
        PanesTest::TearDown();
    }
    static void waitFor(const std::function<bool()> &done, int ms = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            drainMainQueue();
            QTest::qWait(10);
        }
        drainMainQueue();
    }
    // The Today list as the status item's popover shows it, 380 x 640, once it shows today.
    void showToday()
    {
        today = std::make_unique<KMMenuItemTodayViewController>();
        today->setGeometry(820, 40, 380, 640);
        today->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(today.get(), 10000));
        list = today->focusDayItemsController();
        waitFor([&] { return list->shownDate() && km::isToday(*list->shownDate()) && !list->loadingDate(); });
        ASSERT_TRUE(list->shownDate() && km::isToday(*list->shownDate()));
    }
    // The note's row of the list: a note row with the note's text.
    QModelIndex noteRow() const
    {
        const QModelIndexList hits = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, kNoteTitle, 1,
                                                          Qt::MatchExactly | Qt::MatchRecursive);
        if (hits.isEmpty() || list->model()->kindOfIndex(hits[0]) != Model::Kind::Note)
            return {};
        return hits[0];
    }
    // The note's row is in the list, on screen inside the list, and drawn.
    void expectNoteRowShown(const char *when)
    {
        SCOPED_TRACE(when);
        waitFor([&] { return noteRow().isValid() && !list->loadingDate(); });
        const QModelIndex row = noteRow();
        ASSERT_TRUE(row.isValid()) << "the Today list has no row \"" << kNoteTitle.toStdString() << "\"";
        EXPECT_EQ(row.data(Qt::DisplayRole).toString(), kNoteTitle);
        EXPECT_EQ(row.parent().data(Qt::DisplayRole).toString(), QStringLiteral("Notes"));
        auto *outline = list->outlineView();
        outline->scrollTo(row);
        QRect rect = outline->visualRect(row);
        rect.setLeft(0);
        rect.setWidth(outline->viewport()->width());
        EXPECT_TRUE(outline->viewport()->rect().contains(rect.center())) << "the row is outside the list";
        const QImage image = outline->viewport()->grab().toImage();
        const QString grabs = qEnvironmentVariable("KM_PREFERENCES_GRABS_DIR", QDir::tempPath());
        EXPECT_TRUE(today->grab().save(grabs + QStringLiteral("/today-with-notes-%1.png").arg(QLatin1String(when))));
        EXPECT_TRUE(holdsDrawing(image, rect)) << "the note's row drew nothing";
    }

    // The titles of the list's section rows, top to bottom.
    QStringList groupTitles() const
    {
        QStringList out;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (list->model()->kindOfIndex(index) == Model::Kind::Group)
                out << index.data(Qt::DisplayRole).toString();
        }
        return out;
    }
    bool notesBeforeEvents() const
    {
        const QStringList groups = groupTitles();
        const qsizetype notes = groups.indexOf(QStringLiteral("Notes"));
        qsizetype events = -1;
        for (qsizetype i = 0; i < groups.size() && events < 0; ++i)
            if (groups[i].contains(QLatin1String("Events"), Qt::CaseInsensitive))
                events = i;
        return notes >= 0 && events >= 0 && notes < events;
    }

    std::unique_ptr<KMMenuItemTodayViewController> today;
    KMDCalendarFocusDayItemsController *list = nullptr;
};

TEST_F(FocusPaneOnX, ShowNotesTickedInTheFocusPaneShowsTheNoteInTheTodayList)
{
    // A note written a week ago and pinned to today.
    const km::Date weekAgo = km::dateByAddingDays(km::Date::now(), -7);
    km::ostore::ObjectRef<KMCalNote> note = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    note->setTitle(kNoteTitle);
    note->setValue(u"createdDate", QVariant::fromValue(weekAgo));
    note->setValue(u"lastModifiedDate", QVariant::fromValue(weekAgo));
    note->setValue(u"dateToPinOnCalendar",
                   QVariant::fromValue(km::Date(km::beginningOfDay(km::Date::now()).seconds() + 12 * 3600)));
    ASSERT_TRUE(store()->saveChanges().isNull());
    drainMainQueue();

    showToday();
    EXPECT_FALSE(noteRow().isValid()) << "the notes section is off by default";

    // The status menu's Settings item opens the window; the user chooses the Focus pane.
    PreferencesServices::showPreferencesWindow();
    KMPreferencesWindow *window = KMPreferencesWindow::sharedWindow();
    window->setGeometry(40, 40, 520, 640);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    QAction *focusItem = nullptr;
    for (QAction *a : window->toolbar()->actions())
        if (a->text() == QLatin1String("Focus"))
            focusItem = a;
    ASSERT_NE(focusItem, nullptr) << "no Focus item in the Settings toolbar";
    QWidget *focusButton = window->toolbar()->widgetForAction(focusItem);
    ASSERT_NE(focusButton, nullptr);
    waitFor([&] { return focusButton->isVisible(); }, 60000);
    ASSERT_TRUE(clickCentre(focusButton));
    waitFor([&] { return window->currentPane() && window->currentPane()->preferenceIdentifier() == QLatin1String("FocusPreferences"); });
    auto *pane = qobject_cast<FocusPreferencesPane *>(window->currentPane());
    ASSERT_NE(pane, nullptr) << "the Focus item did not show the Focus pane";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Focus"));

    // The Today list's setting: the second segment.
    ASSERT_EQ(pane->segmentControl->count(), 2);
    EXPECT_EQ(pane->segmentControl->tabText(1), QStringLiteral("Today List"));
    ASSERT_TRUE(clickCentre(pane->segmentControl, pane->segmentControl->tabRect(1)));
    waitFor([&] { return pane->syncKey == FocusPreferencesPane::kSidebarSyncKey; });
    ASSERT_EQ(pane->syncKey, FocusPreferencesPane::kSidebarSyncKey);

    FocusCell *notes = nullptr;
    for (int row = 0; row < pane->numberOfRowsInTableView(); ++row)
        if (pane->cellForRow(row) && pane->cellForRow(row)->textLabel->text() == QLatin1String("Show Notes"))
            notes = pane->cellForRow(row);
    ASSERT_NE(notes, nullptr) << "no \"Show Notes\" row";
    EXPECT_FALSE(notes->checkbox->isChecked());
    pane->tableView->scrollTo(pane->tableView->indexAt(notes->geometry().center()));
    waitFor([&] { return notes->checkbox->isVisible(); }, 60000);
    ASSERT_TRUE(clickCentre(notes->checkbox));
    waitFor([&] { return notes->checkbox->isChecked(); });
    ASSERT_TRUE(notes->checkbox->isChecked()) << "the click did not tick the box";
    const QString grabs = qEnvironmentVariable("KM_PREFERENCES_GRABS_DIR", QDir::tempPath());
    EXPECT_TRUE(window->grab().save(grabs + QStringLiteral("/focus-pane.png")));
    EXPECT_EQ(km::test::clippedTexts(window), QStringList()) << "a text of the pane is cut off";

    // The Today list follows at once.
    expectNoteRowShown("after-tick");
    EXPECT_FALSE(notesBeforeEvents()) << groupTitles().join(QStringLiteral(", ")).toStdString();

    // "Show Notes" dragged by its title to the gap above "Show Events".
    FocusCell *events = pane->cellForRow(0);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->textLabel->text(), QStringLiteral("Show Events"));
    const QPoint grab = notes->textLabel->mapToGlobal(QPoint(notes->textLabel->width() / 4, notes->textLabel->height() / 2));
    const QPoint gap = events->mapToGlobal(QPoint(events->width() / 2, events->height() / 4));
    ASSERT_TRUE(dragFromTo(grab, gap));
    waitFor([&] { return pane->cellForRow(0) && pane->cellForRow(0)->textLabel->text() == QLatin1String("Show Notes"); });
    ASSERT_TRUE(pane->cellForRow(0));
    EXPECT_EQ(pane->cellForRow(0)->textLabel->text(), QStringLiteral("Show Notes")) << "the drop did not move the row";
    EXPECT_TRUE(pane->cellForRow(0)->checkbox->isChecked());
    waitFor([&] { return notesBeforeEvents() && !list->loadingDate(); });
    EXPECT_TRUE(notesBeforeEvents()) << groupTitles().join(QStringLiteral(", ")).toStdString();

    // Closed and made again from the settings as read back from the suite file.
    window->hide();
    KMPreferencesWindow::releaseSharedWindow();
    today.reset();
    drainMainQueue();
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    defaults->resetForTesting();
    defaults->registerDefaults(KMDefaultKeys::defaultDictionary());
    bool storedOn = false;
    for (const QVariant &v : defaults->arrayForKey(FocusPreferencesPane::kSidebarSyncKey))
        if (v.toMap().value(QStringLiteral("KMTodayViewSectionIDKey")) == QLatin1String("KMTodayShowNotes"))
            storedOn = v.toMap().value(QStringLiteral("KMTodayViewSectionEnabledKey")).toBool();
    EXPECT_TRUE(storedOn) << "the suite file does not hold the notes section on";
    showToday();
    expectNoteRowShown("after-restart");
    EXPECT_TRUE(notesBeforeEvents()) << groupTitles().join(QStringLiteral(", ")).toStdString();
}

// Runs this test program again on a private Xvfb display with only the checks named "*OnX*".
TEST(PreferencesUnderXvfb, TheChecksOnARealXServerPass)
{
    km::test::runTheChecksOnXvfb("KM_PREFERENCES_ON_X", "KM_PREFERENCES_GRABS_DIR", QStringLiteral("preferences-grabs"),
                                 {QStringLiteral("today-with-notes-after-restart.png")}, 240000);
}

} // namespace focus_pane_on_x_test
