// The Today view as the popover shows it (380 by 640, Europe/Paris, en_US) over a fixture day with
// store items and one event of a system calendar folder: the grab is kept as a PNG and compared by
// structure, the visible parts in order against a table, and every row must have drawn something.
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/FocusItemCellRenderers.h"
#include "focus/KMDFocusRowRenderers.h"
#include "taskviews/TaskRow.h"
#include "taskviews/TaskTableCell.h"
#include "focus/KMMenuItemTodayViewController.h"
#include "focus/KMDMiniMonthViewAdapter.h"
#include "focus/TodayViewParts.h"
#include "support/ClippedCellTexts.h"
#include "support/ClippedTexts.h"
#include "model/KMCalNote.h"
#include "noteviews/NoteTableCell.h"

#include "eventkit/EventKitController.h"
#include "intermediary/BXFactory.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/objectstore/Context.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/Color.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/VdirFiles.h"

#include <QDir>
#include <QTranslator>
#include <QRegularExpression>
#include <QFile>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace km_menu_item_today_view_grab_test {

using km::Date;
using Model = KMDCalendarFocusDayItemsControllerModel;

// Seconds in an hour. Date::seconds() values are shifted with it: + kHour ends an event one hour
// after its start, kHour / 2 makes a half-hour slot, and 24 * kHour carries an all-day event from
// midnight to midnight, as no clock change falls on 14 February.
constexpr double kHour = 3600;

// Turns a Paris wall-clock time into a point in time, whatever zone the machine runs in. Paris is
// at UTC+1 in February, so paris(2024, 2, 14, 9) is 08:00 UTC. Without an hour the result is noon.
Date paris(int y, int m, int d, int h = 12, int min = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Paris")));
}

// Stands in for the quick entry's language parser: text comes back as it went in and nothing is
// recognised as a task, so no parsing result can change what the field shows.
class QuietParser : public INLParserAttributedStringGenerator {
public:
    void setPreferredDate(Date) override {}
    QString processNLPIsTask(const QString &text, bool *isTask) override
    {
        *isTask = false;
        return text;
    }
    QString attributedStringForTaskNLPString(const QString &text) override { return text; }
    QString attributedStringForEventNLPString(const QString &text) override { return text; }
};

// Gives the first field of a dump() line, which the expected tables compare as plain text; a
// changed word here needs the same change in those tables. The switch has no default, so a
// compiler that checks enum switches can point out a new kind, which would otherwise come out as
// "other".
QString kindName(Model::Kind kind)
{
    switch (kind) {
    case Model::Kind::Group: return QStringLiteral("group");
    case Model::Kind::Weather: return QStringLiteral("weather");
    case Model::Kind::Event: return QStringLiteral("event");
    case Model::Kind::Task: return QStringLiteral("task");
    case Model::Kind::Note: return QStringLiteral("note");
    case Model::Kind::Attendee: return QStringLiteral("attendee");
    case Model::Kind::Other: break;
    }
    return QStringLiteral("other");
}

// More than one colour inside the rectangle: something was drawn over the background.
bool holdsDrawing(const QImage &image, const QRect &rect)
{
    // Pixels may be read only inside the image, so the rectangle is clipped first. A part lying
    // wholly outside leaves nothing and counts as not drawn; one that is partly outside is judged
    // by the rest.
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return false;
    // The top-left pixel is the reference, and one differing pixel is enough. A rectangle filled
    // evenly with a single colour therefore counts as empty, whichever colour it is.
    const QRgb first = image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// Fixture for a Today view over a test store. A test prepares sections, renderers, store items and
// calendar folder first, then calls showView(), then settleOn(), and only then grabs or dumps,
// since both read whatever the view holds at that moment. The helpers share `view` and `focus`, so
// they need a shown view.
class TodayViewGrabTest : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        // QLocale() copies the current default. The default belongs to the whole process, so
        // TearDown puts this copy back for the tests that follow.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto *defaults = KMDefaultKeys::sharedGroupDefaults();
        defaults->registerDefaults(KMDefaultKeys::defaultDictionary());
        defaults->setBoolForKey(false, QStringLiteral("KMTasksCalendarShowCompletedTasks"));
        // The sections a test gets unless it calls setSections again before showView().
        setSections({"KMTodayShowEvents", "KMTodayShowDueTasks"});
        BXFactory::registerFactory();
        // The parts registry is shared by the process; it is emptied before the test's own hooks
        // go in, and TearDown empties it again so that these lambdas do not reach another test.
        TodayViewParts::shared() = {};
        TodayViewParts::shared().makeNLPGenerator = [] { return std::make_unique<QuietParser>(); };
        // Both hooks answer false, so neither a task nor an event is reported as made from
        // quick-entry text.
        TodayViewParts::shared().taskFromNLPString = [](const QString &) { return false; };
        TodayViewParts::shared().eventFromNLPString = [](const QString &, Date) { return false; };
    }
    void TearDown() override
    {
        // The view goes first and the queue is drained while the controller still exists, so work
        // the view left behind does not run after the controller is gone. The controller then gets
        // the same treatment before the providers are taken away.
        view.reset();
        drainMainQueue();
        controller.reset();
        drainMainQueue();
        // The folder provider names a path inside m_vdir, and that directory is deleted with the
        // fixture, so the provider must not outlive the test.
        km::syscal::setFolderConfigurationProvider(nullptr);
        km::syscal::setTimeZoneProvider(nullptr);
        TodayViewParts::shared() = {};
        KMDFocusRowRenderers::reset();
        BXFactory::unregisterFactory();
        QLocale::setDefault(m_locale);
        ParisStoreTest::TearDown();
    }

    // Replaces the whole section list: one enabled standard section for each key, in the order
    // given. Calling it again overwrites the earlier list and adds nothing to it, so a test that
    // wants a further section has to name the others too.
    static void setSections(std::initializer_list<const char *> keys)
    {
        QVariantList sections;
        for (const char *key : keys)
            sections << QVariantMap{{QStringLiteral("KMTodayViewSectionTypeKey"), QStringLiteral("KMTodayViewSectionTypeStandard")},
                                    {QStringLiteral("KMTodayViewSectionIDKey"), QString::fromLatin1(key)},
                                    {QStringLiteral("KMTodayViewSectionEnabledKey"), true}};
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(sections, QStringLiteral("KMTodaySidebarViewSections"));
    }
    // Polls until done() is true or the time is up. The condition is tested before the clock, so
    // one that already holds costs no wait. A timeout is not reported: callers check the result
    // themselves. With a condition that is false throughout, the call becomes a fixed pause of
    // `ms` that keeps the event loop running.
    static void waitFor(const std::function<bool()> &done, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            drainMainQueue();
            QTest::qWait(5);
        }
        // The last qWait, or the condition itself, may have queued more work; it is run before the
        // caller looks at the result.
        drainMainQueue();
    }

    // One local folder of the system calendars, with an event at 16:00 on the fixture day.
    void systemCalendarWithEvent()
    {
        ASSERT_TRUE(m_vdir.isValid());
        const QString root = m_vdir.path() + QStringLiteral("/cals");
        // The path is captured by value because the provider is called after this function has
        // returned.
        km::syscal::setFolderConfigurationProvider([root] {
            return QVariantList{QVariantMap{{QStringLiteral("path"), root}, {QStringLiteral("kind"), 0},
                                            {QStringLiteral("title"), QStringLiteral("Home")}}};
        });
        // The zone is fixed for the system calendars as well, so the event's 16:00 falls on the
        // fixture day on a machine set to another zone.
        const QTimeZone zone("Europe/Paris");
        km::syscal::setTimeZoneProvider([zone] { return zone; });
        KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(true, EventKitController::kSupportOnKey);
        const QString folder = km::test::makeCalendarFolder(root + QStringLiteral("/work"), QStringLiteral("Work"),
                                                            QStringLiteral("#3366CC"));
        // The event runs from 16:00 to 16:30 in Paris, later than both events of storeItems(), so
        // "Dentist" is expected as the last row of the events section.
        km::test::writeTestFile(folder + QStringLiteral("/dentist.ics"),
                                km::test::calendarText({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:dentist-1"),
                                                        QStringLiteral("DTSTAMP:20240201T000000Z"),
                                                        QStringLiteral("DTSTART;TZID=Europe/Paris:20240214T160000"),
                                                        QStringLiteral("DTEND;TZID=Europe/Paris:20240214T163000"),
                                                        QStringLiteral("SUMMARY:Dentist"), QStringLiteral("END:VEVENT")}));
        // The controller is created last: the folder provider, the zone, the setting and the
        // calendar file are all in place by the time it starts.
        controller = std::make_unique<EventKitController>(EventKitController::Environment{});
        EventKitController::registerWithStoreAndLink(controller.get(), nullptr);
        // Registration does not finish the authorization check at once, so the helper waits for it
        // here; otherwise the view could load the day before the system calendar is ready.
        waitFor([this] { return controller->ekEventAuthorizationCheckComplete(); });
    }

    // Stores two one-hour events and a task due at 17:00, all in one calendar. It has to run
    // before showView() for the first load to find them, and before sendInvoiceCompleted is
    // called.
    void storeItems()
    {
        auto *ctx = store()->managedObjectContext();
        auto calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Home"));
        auto event = [&](const QString &title, Date start) {
            auto e = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
            e->setTitle(title);
            e->setToOne(u"calendar", calendar.get());
            e->setStartTime(start.seconds());
            e->setEndTime(start.seconds() + kHour);
            // A single event is its own root item; each event these tests create gets this link.
            e->setToOne(u"rootItem", e.get());
        };
        event(QStringLiteral("Standup"), paris(2024, 2, 14, 9));
        event(QStringLiteral("Lunch with Ana"), paris(2024, 2, 14, 12, 30));
        auto task = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        task->setTitle(QStringLiteral("Send invoice"));
        task->setToOne(u"calendar", calendar.get());
        task->setDueDateIncludesTime(true);
        task->setDueTime(paris(2024, 2, 14, 17).seconds());
        ASSERT_TRUE(store()->saveChanges().isNull());
        // The lambda holds its own reference to the task, so a test can ask for the stored state
        // after this function has returned, apart from what the row on screen shows.
        sendInvoiceCompleted = [task] { return task->isCompleted(); };
    }

    // Builds a new view and points `focus` at its list controller. Tests that show the view more
    // than once reset the old one and drain the queue first. Settings that have to shape the first
    // load are written before this call.
    KMMenuItemTodayViewController &showView()
    {
        view = std::make_unique<KMMenuItemTodayViewController>();
        // The grab and the tables use this size: grabAndKeep() expects an image of 380 by 640, and
        // expectParts() lets no part end below 640.
        view->resize(380, 640);
        view->show();
        focus = view->focusDayItemsController();
        return *view;
    }
    // Waits until the list shows `day` and has no reload pending or running. The date test alone
    // would not do, as the date can be right while rows are still being loaded. If the wait runs
    // out the function just returns, and the checks after it fail.
    void settleOn(const QDate &day)
    {
        waitFor([&] {
            const auto shown = focus->shownDate();
            // The day is read in the Paris zone. Midnight of 14 February there is 23:00 UTC on the
            // 13th, so a reading in UTC would give the wrong day.
            return shown && QDateTime::fromSecsSinceEpoch(qint64(shown->unixTime()), QTimeZone("Europe/Paris")).date() == day &&
                   !focus->hasPendingReload() && !focus->loadingDate() && !focus->reloadingFocusRootItem();
        });
        // A fixed pause of 300 ms lets layout and painting that follow the last reload finish
        // before the view is grabbed.
        waitFor([] { return false; }, 300);
    }

    // "part|text|top|height" of every visible part, top to bottom, in the view's coordinates.
    QStringList dump() const
    {
        QStringList out;
        auto part = [&](const QString &name, QWidget *w, const QString &text) {
            // isVisibleTo leaves out a part that is hidden within the view. This is how the "no
            // items" line appears only on a day where the indicator is shown.
            if (!w->isVisibleTo(view.get()))
                return;
            const QRect r(w->mapTo(view.get(), QPoint(0, 0)), w->size());
            out << QStringLiteral("%1|%2|%3|%4").arg(name, text).arg(r.top()).arg(r.height());
        };
        part(QStringLiteral("month label"), view->monthLabel(), view->monthLabel()->text());
        part(QStringLiteral("mini month"), view->miniMonthView()->widget(), QString());
        part(QStringLiteral("quick entry"), view->nlpTextField(), view->nlpTextField()->text());
        auto *outline = focus->outlineView();
        // indexBelow steps through the rows as the outline shows them, including children of
        // expanded rows and rows scrolled out of sight. An empty model gives an invalid first
        // index and the loop does not start.
        for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i)) {
            const QRect r = rowRect(i);
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(kindName(focus->model()->kindOfIndex(i)), i.data().toString())
                       .arg(r.top())
                       .arg(r.height());
        }
        part(QStringLiteral("no items"), focus->noItemsIndicator(), focus->noItemsIndicator()->text());
        return out;
    }
    // The whole width of a row in the view's coordinates, so that it can be used directly on a
    // grab. visualRect covers only the part right of the indentation, which would leave out what
    // is painted left of it.
    QRect rowRect(const QModelIndex &index) const
    {
        auto *outline = focus->outlineView();
        QRect r = outline->visualRect(index);
        // The left edge is set before the width: setLeft keeps the right edge and so changes the
        // width, which would spoil a width set earlier.
        r.setLeft(0);
        r.setWidth(outline->viewport()->width());
        return QRect(outline->viewport()->mapTo(view.get(), r.topLeft()), r.size());
    }
    // Keeps the grab as a PNG for looking at, checks that no text in the view is cut off, and
    // returns the image. The view must have settled, because the grab and the text checks both use
    // its present state.
    QImage grabAndKeep(const QString &name) const
    {
        const QImage image = view->grab().toImage();
        const QString path = QDir(containerDir()).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        // Reading the file back shows that it was really written. Its size also shows that the
        // grab has one pixel for each widget unit, which the tests need when they use widget
        // coordinates as pixel positions; at a scale of 2 it would be 760 by 1280.
        EXPECT_TRUE(QImage(path).size() == QSize(380, 640));
        // The view's own labels and buttons show their texts whole, and so do the list's item cells.
        EXPECT_EQ(km::test::clippedTexts(view.get()), QStringList()) << name.toStdString();
        // The list is joined into one string so that a failure prints the cut-off texts
        // themselves; an empty string means there are none.
        EXPECT_EQ(cutOffCellTexts().join(u'\n').toStdString(), "") << name.toStdString();
        return image;
    }

    // The texts a cell may cut at their end: a task's date line, and a note's one-line texts (its
    // row is 46 high whatever they hold).
    static QSet<QString> mayElide(Model::Kind kind)
    {
        if (kind == Model::Kind::Task)
            return {QStringLiteral("date")};
        if (kind == Model::Kind::Note)
            return {QStringLiteral("title"), QStringLiteral("date"), QStringLiteral("project")};
        // An event gets an empty set, so its time, title and location must each be whole.
        return {};
    }
    // The kinds whose cells cellTexts() is asked about. Group headings and the other kinds are
    // skipped by the text checks.
    static bool isItemRow(Model::Kind kind)
    {
        return kind == Model::Kind::Event || kind == Model::Kind::Task || kind == Model::Kind::Note;
    }
    // What the cell of an event, task or note row paints, laid out in the row's cell (viewport
    // coordinates), as the list's delegate paints it now.
    std::pair<QRect, CellTexts> cellTexts(const QModelIndex &i) const
    {
        auto *outline = focus->outlineView();
        const Model::Kind kind = focus->model()->kindOfIndex(i);
        // The controller's style does not know the state of this row, so selection and focus are
        // filled in from the outline. With another style the layout examined could differ from the
        // one on screen.
        FocusRowStyle style = focus->rowStyleForKind(kind);
        style.selected = outline->selectionModel()->isSelected(i);
        style.emphasized = outline->hasFocus();
        const QRect cell = outline->frameOfCellAtColumnRow(i, outline->visualRect(i));
        // The renderer is looked up by the row's cell identifier, so a renderer registered by the
        // test is the one examined. The index must belong to a row of the model, since its focus
        // item is dereferenced.
        return {cell, KMDFocusRowRenderers::prototype(focus->cellIdentifierForIndex(i))
                          .textLayout(*focus->model()->focusItem(i), cell, outline->palette(), style)};
    }
    // Every item row's cut-off texts, under the row's title.
    QStringList cutOffCellTexts() const
    {
        QStringList out;
        auto *outline = focus->outlineView();
        for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i)) {
            const Model::Kind kind = focus->model()->kindOfIndex(i);
            if (!isItemRow(kind))
                continue;
            const auto [cell, texts] = cellTexts(i);
            // Each finding carries the row's title in front, as in "Standup: ...", because the
            // findings of all rows end up in one list.
            for (const QString &fault : km::test::clippedCellTexts(texts, cell, mayElide(kind)))
                out << i.data().toString() + QStringLiteral(": ") + fault;
        }
        return out;
    }

    // Empty until storeItems() sets it; calling it before that throws std::bad_function_call.
    std::function<bool()> sendInvoiceCompleted;
    // Starts at 08:00 on the fixture day, before the first event at 9:00, and makes 14 February
    // 2024 the current day. As a member it is built before SetUp runs and outlives the view, which
    // TearDown destroys.
    km::test::TestClock clock{paris(2024, 2, 14, 8).seconds()};
    QLocale m_locale;
    // Deletes its directory when the fixture is destroyed, after TearDown has dropped the
    // controller that reads from it.
    QTemporaryDir m_vdir;
    std::unique_ptr<EventKitController> controller;
    std::unique_ptr<KMMenuItemTodayViewController> view;
    // Owned by the view: it is valid only while that view lives, and showView() sets it anew.
    KMDCalendarFocusDayItemsController *focus = nullptr;
};

// The parts in order, with their texts; row heights where they are fixed (-1: measured).
struct Part {
    const char *name;
    const char *text;
    int height;
};

// Compares a dump with its table line by line and checks the layout on the way. It returns void
// because the ASSERT macros need that; a failed one leaves this function but not the test that
// called it.
void expectParts(const QStringList &dump, const QList<Part> &expected)
{
    ASSERT_EQ(dump.size(), expected.size()) << dump.join(QStringLiteral("\n")).toStdString();
    // Starting at -1 lets the first part begin at the very top, at 0.
    int previousBottom = -1;
    for (int i = 0; i < expected.size(); ++i) {
        // split keeps empty fields, so a part without text, such as "mini month||40|200", still
        // gives four. A text with a bar in it would give more and is stopped by the size check.
        const QStringList f = dump[i].split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 4);
        EXPECT_EQ(f[0].toStdString(), expected[i].name) << i;
        EXPECT_EQ(f[1].toStdString(), expected[i].text) << i;
        const int top = f[2].toInt(), height = f[3].toInt();
        if (expected[i].height >= 0) {
            EXPECT_EQ(height, expected[i].height) << dump[i].toStdString();
        }
        EXPECT_GT(height, 0) << dump[i].toStdString();
        // Gaps are allowed here, overlaps are not: after a part with top 100 and height 23 the
        // next may start at 123 or lower down.
        EXPECT_GE(top, previousBottom) << "parts overlap or are out of order: " << dump[i].toStdString();
        EXPECT_LE(top + height, 640) << dump[i].toStdString();
        previousBottom = top + height;
    }
}

// Runs with the item cells not registered, whereas FixtureDayWithItemCells looks at the same day
// after registering them. A change in structure should show up in both.
TEST_F(TodayViewGrabTest, FixtureDayByStructure)
{
    storeItems();
    systemCalendarWithEvent();
    KMMenuItemTodayViewController &v = showView();
    settleOn(QDate(2024, 2, 14));
    const QImage image = grabAndKeep(QStringLiteral("today-fixture.png"));

    const QStringList parts = dump();
    // Events are expected by start time, 9:00, 12:30 and 16:00, so the event from the calendar
    // folder has to be merged into the same section as the stored ones. Only the two group
    // headings have a fixed height.
    expectParts(parts, {
                           {"month label", "February 2024", -1},
                           {"mini month", "", -1},
                           {"quick entry", "", -1},
                           {"group", "Events", 23},
                           {"event", "Standup", -1},
                           {"event", "Lunch with Ana", -1},
                           {"event", "Dentist", -1},
                           {"group", "Due today", 23},
                           {"task", "Send invoice", -1},
                       });
    // Rows follow one another without gaps, from the top of the list.
    for (int i = 4; i < parts.size(); ++i) {
        const QStringList above = parts[i - 1].split(QLatin1Char('|')), row = parts[i].split(QLatin1Char('|'));
        EXPECT_EQ(row[2].toInt(), above[2].toInt() + above[3].toInt()) << parts[i].toStdString();
    }
    auto *outline = focus->outlineView();
    for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i))
        EXPECT_TRUE(holdsDrawing(image, rowRect(i))) << "row drew nothing: " << i.data().toString().toStdString();
    // The mini month is a widget outside the list, so the loop over rows does not reach it and it
    // is checked by itself.
    EXPECT_TRUE(holdsDrawing(image, QRect(v.miniMonthView()->widget()->mapTo(&v, QPoint(0, 0)),
                                          v.miniMonthView()->widget()->size())));
}

TEST_F(TodayViewGrabTest, EmptyDayShowsTheNoItemsText)
{
    // The events section shows even when empty; without it an empty day has no rows at all.
    setSections({"KMTodayShowDueTasks"});
    // Nothing is stored and no calendar folder is set up in this test, so the due-tasks section
    // has nothing to list.
    showView();
    settleOn(QDate(2024, 2, 14));
    grabAndKeep(QStringLiteral("today-empty.png"));
    // The number of parts is compared too, so a leftover heading or row beside the "no items" line
    // would fail here.
    expectParts(dump(), {
                           {"month label", "February 2024", -1},
                           {"mini month", "", -1},
                           {"quick entry", "", -1},
                           {"no items", "No items on this date", -1},
                       });
}

// The same day drawn with the item cells the program registers: the structure stays, every row
// draws, and a click on the task's check box ticks the row at once and completes the task after
// the row's delay; two clicks within the delay never write it completed.
TEST_F(TodayViewGrabTest, FixtureDayWithItemCells)
{
    // Has to come before showView(), so that rows are measured and painted by these cells from the
    // first load on. TearDown resets the registry.
    registerFocusItemCellRenderers();
    storeItems();
    systemCalendarWithEvent();
    showView();
    settleOn(QDate(2024, 2, 14));
    const QImage image = grabAndKeep(QStringLiteral("today-cells.png"));
    const QStringList parts = dump();
    // Nine lines: month label, mini month and quick entry, two headings, three events and one
    // task. The fixed positions 4 and 8 below rely on this count.
    ASSERT_EQ(parts.size(), 9) << parts.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(parts[4].startsWith(QStringLiteral("event|Standup|")));
    EXPECT_TRUE(parts[8].startsWith(QStringLiteral("task|Send invoice|")));
    auto *outline = focus->outlineView();
    QModelIndex taskIndex;
    for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i)) {
        EXPECT_TRUE(holdsDrawing(image, rowRect(i))) << i.data().toString().toStdString();
        if (focus->model()->kindOfIndex(i) == KMDCalendarFocusDayItemsControllerModel::Kind::Task) {
            taskIndex = i;
        } else if (focus->model()->kindOfIndex(i) == KMDCalendarFocusDayItemsControllerModel::Kind::Event) {
            EXPECT_GE(outline->visualRect(i).height(), 40) << "an event cell is at least 40 high";
        }
    }
    ASSERT_TRUE(taskIndex.isValid());
    // The row object is kept to read its tick state straight after each click. any_cast throws
    // std::bad_any_cast if the item holds something else.
    const auto row = std::any_cast<TaskRow::Ptr>(focus->model()->focusItem(taskIndex)->representedObject());
    const QRect cell = outline->frameOfCellAtColumnRow(taskIndex, outline->visualRect(taskIndex));
    // The click point comes from the cell class's own geometry and not from a fixed offset. It is
    // in viewport coordinates, hence the clicks go to the outline's viewport and not to the view.
    const QPoint boxCentre = TaskTableCell::checkBoxRect(cell, false).center();

    // Two clicks within the delay: the row ends unticked and the task is never written completed.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, boxCentre);
    EXPECT_TRUE(row->isCompleted());
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, boxCentre);
    EXPECT_FALSE(row->isCompleted());
    QElapsedTimer elapsed;
    elapsed.start();
    // The delay is in seconds and the timer counts milliseconds: a delay of 1 would end the wait
    // after 1500 ms. The extra half second gives a write started by the first click time to
    // arrive, and such a write ends the wait early and fails the check below.
    waitFor([&] { return sendInvoiceCompleted() || elapsed.elapsed() > (TaskRow::kCompletionSaveDelay + 0.5) * 1000; });
    EXPECT_FALSE(sendInvoiceCompleted());

    // One click: ticked at once, written after the delay.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, boxCentre);
    EXPECT_TRUE(row->isCompleted());
    // Right after the click the row and the stored task disagree: the row is ticked, the task is
    // not yet completed. Only the wait that follows lets the delay run out.
    EXPECT_FALSE(sendInvoiceCompleted());
    waitFor([&] { return sendInvoiceCompleted(); }, 60000);
    EXPECT_TRUE(sendInvoiceCompleted());
}

// In the coloured-text style, the titles of a white calendar's event and task read on the light
// list: the grab's darkest title pixels stand at least 4.5:1 against the row's background.
TEST_F(TodayViewGrabTest, TitlesOfAWhiteCalendarReadOnTheList)
{
    registerFocusItemCellRenderers();
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    // Events and tasks have separate colour settings, so both are switched, and before the view is
    // shown.
    defaults->setIntegerForKey(1, QStringLiteral("KMCalendarColorDisplay"));
    defaults->setIntegerForKey(1, QStringLiteral("KMCalendarColorTaskDisplay"));
    auto *ctx = store()->managedObjectContext();
    auto calendar = ctx->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", QStringLiteral("Snow"));
    // Nearly white: a title painted in this very colour on a light list would have a contrast
    // close to 1:1 and fail the check at the end.
    calendar->setColor(km::Color::calibratedRGB(0.99, 0.99, 0.99));
    auto e = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    e->setTitle(QStringLiteral("Standup"));
    e->setToOne(u"calendar", calendar.get());
    e->setStartTime(paris(2024, 2, 14, 9).seconds());
    e->setEndTime(paris(2024, 2, 14, 10).seconds());
    e->setToOne(u"rootItem", e.get());
    auto t = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    t->setTitle(QStringLiteral("Send invoice"));
    t->setToOne(u"calendar", calendar.get());
    t->setDueDateIncludesTime(true);
    t->setDueTime(paris(2024, 2, 14, 17).seconds());
    ASSERT_TRUE(store()->saveChanges().isNull());
    showView();
    settleOn(QDate(2024, 2, 14));
    const QImage image = grabAndKeep(QStringLiteral("today-white-calendar.png"));
    auto *outline = focus->outlineView();
    int checked = 0;
    for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i)) {
        const auto kind = focus->model()->kindOfIndex(i);
        if (kind != Model::Kind::Event && kind != Model::Kind::Task)
            continue;
        ++checked;
        // The title's band: the row's upper half, right of the time block or check box.
        const QRect row = rowRect(i);
        // A row at left 0, 360 wide and 44 high, gives a band from x 90, 180 wide, starting 2
        // below the row's top and 20 high. The margins keep the row's edges and its lower lines
        // out of the count.
        const QRect band(row.left() + row.width() / 4, row.top() + 2, row.width() / 2, row.height() / 2 - 2);
        QHash<QRgb, int> counts;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                ++counts[image.pixel(x, y)];
        // The commonest colour of the band is taken as its background. The starting 0 is fully
        // transparent and not among the opaque colours of a grab, so the first entry replaces it,
        // and after that only a more frequent one does.
        QRgb background = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (!counts.contains(background) || it.value() > counts.value(background))
                background = it.key();
        // The strongest contrast counts, not the average, because smoothed letter edges lie
        // between text colour and background. 1 is the lowest ratio two colours can have.
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrastRatio(QColor(it.key()), QColor(background)));
        EXPECT_GE(best, 4.5) << i.data().toString().toStdString() << " on " << QColor(background).name().toStdString();
    }
    // Makes sure that the event and the task were both examined; with no rows in the list the loop
    // alone would pass.
    EXPECT_EQ(checked, 2);
}

// What the Today view shows a user, in English and in German: no text is a strings-table key whose
// text differs from it (a raw key such as a placeholder's name), and under German no text is the
// English text of a key the German table translates.
TEST_F(TodayViewGrabTest, NoShownTextIsARawKeyOrUntranslated)
{
    // These two are only asked for single texts and are not installed, so looking up German here
    // does not change the language of the view.
    QTranslator english, german;
    ASSERT_TRUE(english.load(QStringLiteral("AlmanderCommon_en"), km::kBuiltInTranslations));
    ASSERT_TRUE(german.load(QStringLiteral("AlmanderCommon_de"), km::kBuiltInTranslations));
    QFile table(QStringLiteral(KM_RESOURCES_ROOT "/translations/AlmanderCommon_en.ts"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly)) << table.fileName().toStdString();
    QSet<QString> rawKeys, translatedToGerman;
    // The match is non-greedy, so it ends at the nearest closing tag, and the dot also matches
    // line breaks, so keys that span lines are found whole.
    auto sources = QRegularExpression(QStringLiteral("<source>(.*?)</source>"),
                                      QRegularExpression::DotMatchesEverythingOption)
                       .globalMatch(QString::fromUtf8(table.readAll()));
    while (sources.hasNext()) {
        QString key = sources.next().captured(1);
        // The ampersand is decoded last. Done first, "&amp;lt;" would become "&lt;" and then "<",
        // although the key really contains "&lt;".
        key.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // Holds the UTF-8 bytes for as long as both translate calls use the pointer.
        const QByteArray k = key.toUtf8();
        // translate returns an empty string for a key it does not know. A key whose English text
        // equals it is left out, since showing it is correct.
        const QString en = english.translate("AlmanderCommon", k.constData());
        if (!en.isEmpty() && en != key)
            rawKeys.insert(key);
        const QString de = german.translate("AlmanderCommon", k.constData());
        // Only texts that differ between the languages can reveal a missing translation. English
        // texts of one or two characters are left out: "OK" is not collected, a three-letter word
        // is if its German differs.
        if (!de.isEmpty() && de != en && !en.isEmpty() && en.size() > 2)
            translatedToGerman.insert(en);
    }
    // Guards against a table that was read but gave hardly any keys, in which case the checks
    // below would pass without testing much.
    ASSERT_GT(rawKeys.size(), 50);

    registerFocusItemCellRenderers();
    storeItems();
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        const bool inGerman = locale.language() == QLocale::German;
        // The translations and the locale are set before the view is built, so texts fetched
        // during construction are already in the right language.
        ASSERT_TRUE(km::installTranslations(km::kBuiltInTranslations, locale));
        QLocale::setDefault(locale);
        showView();
        settleOn(QDate(2024, 2, 14));
        QStringList shown;
        for (QWidget *w : view->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(view.get()))
                continue;
            // Collects what each widget kind can show, including the tool tips of buttons and the
            // placeholders of fields, which a look at the grab would not reveal.
            if (auto *label = qobject_cast<QLabel *>(w))
                shown << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                shown << button->text() << button->toolTip();
            else if (auto *field = qobject_cast<QLineEdit *>(w))
                shown << field->text() << field->placeholderText();
        }
        auto *outline = focus->outlineView();
        // List rows are painted and are not child widgets, so their texts come from the model.
        for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i))
            shown << i.data().toString();
        int texts = 0;
        for (QString text : shown) {
            text = text.trimmed();
            if (text.isEmpty())
                continue;
            ++texts;
            // Whole trimmed texts are compared, so a sentence that merely contains a word equal to
            // a key does not fail.
            EXPECT_FALSE(rawKeys.contains(text)) << "a raw key is shown: " << text.toStdString();
            if (inGerman) {
                EXPECT_FALSE(translatedToGerman.contains(text)) << "English under German: " << text.toStdString();
            }
        }
        // Shows that the walk found texts at all; an empty view would pass the loop above.
        EXPECT_GT(texts, 5);
        // The view is dropped and its queued work run before the next language is installed, so no
        // widget carries texts over from the round before.
        view.reset();
        drainMainQueue();
    }
    // Installed translations apply to the whole application and would otherwise still be active in
    // the next test.
    km::removeTranslations();
}

TEST_F(TodayViewGrabTest, RealMiniMonthByStructure)
{
    // Must precede showView(), which creates the mini month. The dynamic_cast below then confirms
    // that the view really holds the grid and not some other widget.
    KMDMiniMonthViewAdapter::registerShared();
    storeItems();
    KMMenuItemTodayViewController &v = showView();
    settleOn(QDate(2024, 2, 14));
    const QImage image = grabAndKeep(QStringLiteral("today-minimonth.png"));
    auto *grid = dynamic_cast<KMDMiniMonthView *>(v.miniMonthView()->widget());
    ASSERT_NE(grid, nullptr);
    // The grid's day menu opens editors through the focus list.
    EXPECT_EQ(grid->editorDelegate(), focus);
    EXPECT_TRUE(grid->supportsContextualMenu());
    EXPECT_EQ(grid->firstTimeInMonth(), MiniMonthModel::startOfDate(QDate(2024, 2, 1)));
    const QStringList parts = dump();
    // Only the three parts above the list are compared here, so the number of rows below them does
    // not matter.
    ASSERT_GE(parts.size(), 3);
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("month label|February 2024|")));
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("mini month||")));
    EXPECT_TRUE(parts[2].startsWith(QStringLiteral("quick entry||")));
    const QRect gridRect(grid->mapTo(&v, QPoint(0, 0)), grid->size());
    EXPECT_GE(gridRect.height(), 120) << parts[1].toStdString();
    EXPECT_TRUE(holdsDrawing(image, gridRect));
    // Today (14 February) carries the red disc.
    const MiniMonthLayout layout = grid->currentLayout();
    // Days since the first cell, turned into week row and column. If the grid starts on Sunday 28
    // January, 14 February is 17 days on: row 17 / 7 = 2, column 17 % 7 = 3.
    const int index = int(grid->model().firstDayInView.daysTo(QDate(2024, 2, 14)));
    const QRectF cell = layout.cellRect(index / 7, index % 7);
    // The sample is taken on the cell's centre line at 85 percent of its height, so in a cell 20
    // high it lies 17 below the top, low enough to meet the disc and not the number.
    const QColor disc = image.pixelColor(grid->mapTo(&v, QPointF(cell.center().x(), cell.top() + cell.height() * 0.85).toPoint()));
    // Bounds on red and green are used in place of an exact colour, so another shade of red still
    // passes.
    EXPECT_GT(disc.red(), 180) << disc.name().toStdString();
    EXPECT_LT(disc.green(), 90) << disc.name().toStdString();
}

// A click on a day of the real mini month shows that day's list and month title; a day of the next
// month shown in the grid's last row moves the grid to that month.
TEST_F(TodayViewGrabTest, AClickOnADayOfTheRealMiniMonthShowsThatDay)
{
    KMDMiniMonthViewAdapter::registerShared();
    storeItems();
    KMMenuItemTodayViewController &v = showView();
    settleOn(QDate(2024, 2, 14));
    auto *grid = dynamic_cast<KMDMiniMonthView *>(v.miniMonthView()->widget());
    ASSERT_NE(grid, nullptr);
    // The first day in view is read on each call, because the grid starts on another day once it
    // has moved to a different month.
    const auto clickOn = [&](const QDate &day) {
        const int index = int(grid->model().firstDayInView.daysTo(day));
        const QRectF cell = grid->currentLayout().cellRect(index / 7, index % 7);
        QTest::mouseClick(grid, Qt::LeftButton, {}, cell.center().toPoint());
    };
    // Gives an invalid date while nothing is shown, which then fails the comparison. The day is
    // checked after settleOn() because that function does not report a timeout.
    const auto shownDay = [&] {
        const auto shown = focus->shownDate();
        return shown ? QDateTime::fromSecsSinceEpoch(qint64(shown->unixTime()), QTimeZone("Europe/Paris")).date() : QDate();
    };
    clickOn(QDate(2024, 2, 20));
    settleOn(QDate(2024, 2, 20));
    EXPECT_EQ(shownDay(), QDate(2024, 2, 20));
    // List and grid each keep a date of their own; both have to follow the click.
    EXPECT_EQ(MiniMonthModel::dateForTime(grid->displayedDate().seconds()), QDate(2024, 2, 20));
    EXPECT_EQ(v.monthLabel()->text(), QStringLiteral("February 2024"));

    // The date in the bottom right cell. With five rows from 28 January it is 34 days later, 2
    // March. It is worked out before the click, since the grid then shows other days.
    const QDate lastCell = grid->model().firstDayInView.addDays(grid->rowCount() * 7 - 1);
    // Were the last cell still in February, the click would not change the month and the checks
    // below would mean nothing.
    ASSERT_EQ(lastCell.month(), 3);
    clickOn(lastCell);
    settleOn(lastCell);
    EXPECT_EQ(shownDay(), lastCell);
    EXPECT_EQ(grid->firstTimeInMonth(), MiniMonthModel::startOfDate(QDate(2024, 3, 1)));
    EXPECT_EQ(v.monthLabel()->text(), QStringLiteral("March 2024"));
}

// Each event, task and note row of the Today list paints its texts whole inside the rectangles its
// cell lays them out in, at the default and the largest text size: titles and locations wrap within
// the row's measured height, the time block wraps in its column, and only a task's date line and a
// note's one-line texts (its row is 46 high) may end in an ellipsis. Each laid-out text shows in the
// grab where the layout puts it.
TEST_F(TodayViewGrabTest, ItemCellsPaintTheirTextsWhole)
{
    registerFocusItemCellRenderers();
    // The note cell is registered by itself here, next to the common item cells, because this test
    // is the one that shows the pinned notes section.
    KMDFocusRowRenderers::registerRenderer(QStringLiteral("NoteRowCell"), [] { return std::make_unique<NoteRowCellRenderer>(); });
    setSections({"KMTodayShowEvents", "KMTodayShowDueTasks", "KMTodayShowPinnedNotes"});
    auto *ctx = store()->managedObjectContext();
    auto calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", QStringLiteral("Home"));
    // Adds an event to the store without saving it; the one save further down covers all items. An
    // empty location creates no location object, so such an event has no location text to lay out.
    auto event = [&](const QString &title, Date start, const QString &location, bool allDay = false) {
        auto e = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setToOne(u"calendar", calendar.get());
        if (allDay)
            e->setIsAllDay(true);
        e->setStartTime(start.seconds());
        e->setEndTime(start.seconds() + (allDay ? 24 * kHour : kHour));
        e->setToOne(u"rootItem", e.get());
        if (!location.isEmpty()) {
            auto place = ctx->insert(QStringLiteral("KMLocation"));
            place->setValue(u"title", location);
            e->setToMany(u"locations", {place});
        }
    };
    event(QStringLiteral("Conference day"), paris(2024, 2, 14, 0), QString(), true);
    event(QStringLiteral("Standup"), paris(2024, 2, 14, 9), QStringLiteral("Room 4"));
    event(QStringLiteral("Quarterly planning review with the product team and our guests from the Lyon office"),
          paris(2024, 2, 14, 10, 30), QStringLiteral("Large meeting room on the third floor of the east building, Lyon"));
    event(QStringLiteral("Lunch with Ana"), paris(2024, 2, 14, 12, 30), QString());
    auto project = ctx->insert(QStringLiteral("KMProject"));
    project->setValue(u"title", QStringLiteral("Office"));
    // Returns the task so that a caller can add to it, as the first call does with a project.
    // Without a time, the due time given still decides the day.
    auto task = [&](const QString &title, Date due, bool withTime) {
        auto t = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setToOne(u"calendar", calendar.get());
        t->setDueDateIncludesTime(withTime);
        t->setDueTime(due.seconds());
        return t;
    };
    task(QStringLiteral("Send invoice"), paris(2024, 2, 14, 17), true)->setToOne(u"project", project.get());
    task(QStringLiteral("Call the insurance about the broken window in the kitchen before the weekend"),
         paris(2024, 2, 14, 12), false);
    auto note = [&](const QString &title) {
        auto n = ctx->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        // Pinning the note to a time on the fixture day is what brings it into this day's list.
        n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(paris(2024, 2, 14, 11)));
    };
    note(QStringLiteral("Memo"));
    note(QStringLiteral("Packing list for the trip to the mountains next week with the kids and the dog"));
    ASSERT_TRUE(store()->saveChanges().isNull());

    for (const qint64 fontSize : {qint64(5), qint64(15)}) {
        SCOPED_TRACE("KMFontSize " + std::to_string(fontSize));
        // Written before the view is built, and the view is built anew for each size, so rows are
        // measured at the size they are painted in.
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(fontSize, QStringLiteral("KMFontSize"));
        showView();
        settleOn(QDate(2024, 2, 14));
        // Not const: when a row has to be scrolled into sight, a new grab replaces this one,
        // because the positions in the old image no longer match.
        QImage image = grabAndKeep(QStringLiteral("today-cell-texts-%1.png").arg(fontSize));
        auto *outline = focus->outlineView();
        std::map<Model::Kind, int> rows;
        QSet<QString> names;
        for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i)) {
            const Model::Kind kind = focus->model()->kindOfIndex(i);
            if (!isItemRow(kind))
                continue;
            const QString title = i.data().toString();
            SCOPED_TRACE(title.toStdString());
            // A row below the list's end is scrolled to the top and drawn again.
            if (!outline->viewport()->rect().contains(outline->visualRect(i))) {
                outline->scrollTo(i, QAbstractItemView::PositionAtTop);
                // Leaves the outline 100 ms to scroll and repaint before the new grab.
                waitFor([] { return false; }, 100);
                image = view->grab().toImage();
            }
            // Read again after the possible scroll. The row must now lie wholly in the viewport,
            // otherwise parts of its texts could not be found in the image.
            const QRect visual = outline->visualRect(i);
            ASSERT_TRUE(outline->viewport()->rect().contains(visual)) << "the row is not whole in the list";
            const auto [cell, texts] = cellTexts(i);
            ++rows[kind];
            bool hasTitle = false;
            for (const CellText &text : texts) {
                names.insert(text.name);
                // The laid-out title must equal the model's text in full, so a renderer that
                // shortens the string itself does not pass.
                hasTitle = hasTitle || (text.name == QLatin1String("title") && text.text == title);
                // What the layout places is painted there.
                const QRect shown(outline->viewport()->mapTo(view.get(), text.rect.toAlignedRect().topLeft()),
                                  text.rect.toAlignedRect().size());
                EXPECT_TRUE(holdsDrawing(image, shown)) << text.name.toStdString() << " \"" << text.text.toStdString() << '"';
            }
            EXPECT_TRUE(hasTitle);
            EXPECT_EQ(km::test::clippedCellTexts(texts, cell, mayElide(kind)).join(u'\n').toStdString(), "");
        }
        // Ties the loop to the items stored above, four events, two tasks and two notes, so a row
        // missing from the list is noticed.
        EXPECT_EQ(rows[Model::Kind::Event], 4);
        EXPECT_EQ(rows[Model::Kind::Task], 2);
        EXPECT_EQ(rows[Model::Kind::Note], 2);
        // The check saw every kind of text the cells lay out here.
        for (const char *name : {"time", "title", "location", "date", "project"})
            EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
        // `focus` points into this view, so nothing may use it until the next showView().
        view.reset();
        drainMainQueue();
    }
}

// Rows are measured at the width the list gives its cells: with the scroll bar shown, an event and a
// task whose titles are a few points wider than their painted column wrap to a second line inside
// their row instead of running out of it.
TEST_F(TodayViewGrabTest, RowsUnderAScrollBarHoldTheirWrappedTitles)
{
    registerFocusItemCellRenderers();
    auto *ctx = store()->managedObjectContext();
    auto calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", QStringLiteral("Home"));
    QList<km::ostore::ObjectRef<KMCalEvent>> events;
    // Twelve half-hour events, from 7:00 to 18:00. Together with the task they make the list
    // taller than the view, and the scroll bar check below confirms it.
    for (int hour = 7; hour < 19; ++hour) {
        auto e = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("Slot %1").arg(hour));
        e->setToOne(u"calendar", calendar.get());
        e->setStartTime(paris(2024, 2, 14, hour).seconds());
        e->setEndTime(paris(2024, 2, 14, hour).seconds() + kHour / 2);
        e->setToOne(u"rootItem", e.get());
        events << e;
    }
    auto task = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("Slot task"));
    task->setToOne(u"calendar", calendar.get());
    task->setDueDateIncludesTime(false);
    task->setDueTime(paris(2024, 2, 14, 12).seconds());
    ASSERT_TRUE(store()->saveChanges().isNull());
    showView();
    settleOn(QDate(2024, 2, 14));
    auto *outline = focus->outlineView();
    ASSERT_TRUE(outline->verticalScrollBar()->isVisible());

    // Looks a row up by its title each time, because a reload can make earlier indexes invalid. An
    // invalid index means that there is no such row.
    const auto find = [&](const QString &title) {
        for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i))
            if (i.data().toString() == title)
                return i;
        return QModelIndex();
    };
    // A title that just does not fit its painted column: its last word moves to a second line.
    const auto justTooWide = [&](const QString &row) {
        const auto [cell, texts] = cellTexts(find(row));
        for (const CellText &text : texts)
            if (text.name == QLatin1String("title")) {
                // Measures with the font and column width of the row's own layout, so the title
                // fits the style in use. It grows by the narrow letter "i" until it first exceeds
                // the column, and is thus too wide by less than one letter.
                const QFontMetricsF metrics(text.font);
                QString title = QStringLiteral("Plan the move of the team to the new building w");
                while (metrics.horizontalAdvance(title) <= text.rect.width())
                    title += QLatin1Char('i');
                return title;
            }
        return QString();
    };
    const QString eventTitle = justTooWide(QStringLiteral("Slot 7"));
    const QString taskTitle = justTooWide(QStringLiteral("Slot task"));
    ASSERT_FALSE(eventTitle.isEmpty());
    ASSERT_FALSE(taskTitle.isEmpty());
    events.first()->setTitle(eventTitle);
    task->setTitle(taskTitle);
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Saving only starts the update. The wait needs both new titles in the list and no reload
    // outstanding, since rows may still be replaced after the titles appear.
    waitFor([&] { return find(eventTitle).isValid() && find(taskTitle).isValid() && !focus->hasPendingReload()
                         && !focus->reloadingFocusRootItem(); });
    waitFor([] { return false; }, 300);
    grabAndKeep(QStringLiteral("today-scrolled-titles.png"));
    for (const QString &title : {eventTitle, taskTitle}) {
        SCOPED_TRACE(title.toStdString());
        const QModelIndex i = find(title);
        ASSERT_TRUE(i.isValid());
        outline->scrollTo(i, QAbstractItemView::PositionAtTop);
        waitFor([] { return false; }, 100);
        const auto [cell, texts] = cellTexts(i);
        // The rule for tasks is used for both rows; it lets only a text named "date" be shortened,
        // so the titles must be whole.
        EXPECT_EQ(km::test::clippedCellTexts(texts, cell, mayElide(Model::Kind::Task)).join(u'\n').toStdString(), "");
        const QImage image = view->grab().toImage();
        for (const CellText &text : texts) {
            const QRect shown(outline->viewport()->mapTo(view.get(), text.rect.toAlignedRect().topLeft()),
                              text.rect.toAlignedRect().size());
            EXPECT_TRUE(holdsDrawing(image, shown)) << text.name.toStdString();
        }
    }
}

// Subtask rows sit one indentation deeper than their parent and are measured at the width they are
// painted at: a subtask title a few points wider than its painted column wraps inside its row, at
// the smallest and the largest text size, and every row's texts are whole.
TEST_F(TodayViewGrabTest, SubtaskRowsHoldTheirTextsAtTheirDepth)
{
    registerFocusItemCellRenderers();
    auto *ctx = store()->managedObjectContext();
    auto calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", QStringLiteral("Home"));
    // With a parent the new task becomes its subtask; with nullptr it stays a task of its own.
    auto task = [&](const QString &title, int hour, KMCalTask *parent) {
        auto t = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setToOne(u"calendar", calendar.get());
        t->setDueDateIncludesTime(true);
        t->setDueTime(paris(2024, 2, 14, hour).seconds());
        if (parent)
            parent->addSubTasksObject(t.get());
        return t;
    };
    auto garden = task(QStringLiteral("Plan the garden"), 15, nullptr);
    task(QStringLiteral("Buy seeds"), 16, garden.get());
    auto fence = task(QStringLiteral("Fence"), 17, garden.get());
    ASSERT_TRUE(store()->saveChanges().isNull());

    // Set after each showView(). The lambda below captures the variable by reference and so
    // follows it to the current view.
    KMDCalendarFocusDayItemsControllerOutlineView *outline = nullptr;
    const auto find = [&](const QString &title) {
        for (QModelIndex i = focus->model()->index(0, 0); i.isValid(); i = outline->indexBelow(i))
            if (i.data().toString() == title)
                return i;
        return QModelIndex();
    };
    // Counts the ancestors: a top-level row gives 0, a row directly below it 1. The tests compare
    // depths only with each other.
    const auto depth = [](QModelIndex i) {
        int d = 0;
        for (i = i.parent(); i.isValid(); i = i.parent())
            ++d;
        return d;
    };
    for (const qint64 fontSize : {qint64(5), qint64(15)}) {
        SCOPED_TRACE("KMFontSize " + std::to_string(fontSize));
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(fontSize, QStringLiteral("KMFontSize"));
        // The first round leaves a long title behind, so the short one is restored for the second,
        // where the row is looked up by it.
        fence->setTitle(QStringLiteral("Fence"));
        ASSERT_TRUE(store()->saveChanges().isNull());
        showView();
        outline = focus->outlineView();
        settleOn(QDate(2024, 2, 14));
        const QModelIndex parent = find(QStringLiteral("Plan the garden"));
        ASSERT_TRUE(parent.isValid()) << dump().join(u'\n').toStdString();
        // The subtasks can be found only after this, because indexBelow passes over the children
        // of a collapsed row.
        outline->expand(parent);
        waitFor([] { return false; }, 100);
        const QModelIndex child = find(QStringLiteral("Fence"));
        ASSERT_TRUE(parent.isValid() && child.isValid()) << dump().join(u'\n').toStdString();
        ASSERT_EQ(depth(child), depth(parent) + 1);
        EXPECT_GT(outline->visualRect(child).left(), outline->visualRect(parent).left());

        // A title just too wide for the subtask's painted column (it fits the parent's).
        QString title;
        for (const CellText &text : cellTexts(child).second)
            if (text.name == QLatin1String("title")) {
                const QFontMetricsF metrics(text.font);
                title = QStringLiteral("Mend the fence by the gate and paint it w");
                while (metrics.horizontalAdvance(title) <= text.rect.width())
                    title += QLatin1Char('i');
            }
        ASSERT_FALSE(title.isEmpty());
        fence->setTitle(title);
        ASSERT_TRUE(store()->saveChanges().isNull());
        // The reload after the save can leave the parent collapsed, and find() would then miss the
        // subtask, so each poll expands the parent again before looking.
        waitFor([&] {
            if (const QModelIndex p = find(QStringLiteral("Plan the garden")); p.isValid())
                outline->expand(p);
            return find(title).isValid() && !focus->hasPendingReload() && !focus->reloadingFocusRootItem();
        });
        waitFor([] { return false; }, 300);
        const QImage image = grabAndKeep(QStringLiteral("today-subtasks-%1.png").arg(fontSize));
        const QModelIndex grown = find(title);
        ASSERT_TRUE(grown.isValid());
        ASSERT_EQ(depth(grown), depth(find(QStringLiteral("Plan the garden"))) + 1);
        // There is no scrolling in this test, so the grown row has to fit into the list for its
        // pixels to be in the grab.
        ASSERT_TRUE(outline->viewport()->rect().contains(outline->visualRect(grown)));
        const auto [cell, texts] = cellTexts(grown);
        EXPECT_EQ(km::test::clippedCellTexts(texts, cell, mayElide(Model::Kind::Task)).join(u'\n').toStdString(), "");
        bool wrapped = false;
        for (const CellText &text : texts) {
            // With a line height of 16 the limit is 24: a title on one line, 16 high, stays below
            // it and one on two lines, 32 high, passes.
            if (text.name == QLatin1String("title"))
                wrapped = text.rect.height() > QFontMetricsF(text.font).height() * 1.5;
            const QRect shown(outline->viewport()->mapTo(view.get(), text.rect.toAlignedRect().topLeft()),
                              text.rect.toAlignedRect().size());
            EXPECT_TRUE(holdsDrawing(image, shown)) << text.name.toStdString();
        }
        EXPECT_TRUE(wrapped) << "the subtask's title should take a second line";
        view.reset();
        drainMainQueue();
    }
}
} // namespace km_menu_item_today_view_grab_test
