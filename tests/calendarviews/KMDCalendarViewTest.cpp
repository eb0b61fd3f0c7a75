// The calendar view base through a test grid (seven day columns under a title row, 8:00 to 20:00
// down each column): the rect registry and the menu rules as tables, items per date, the start-time
// text, the drag side (source masks, the text and the promised file made on request and read back
// by libical, the drag image), synthetic drags and drops on the grid and on the mini month (hover
// marks, Ctrl copies, same-day and title-row refusals), and a busy day's overlap layout kept as
// a PNG for review (calendar-view-busy-day.png in the test's folder).
#include "calendarviews/KMDCalendarView.h"

#include "app/BXMenuControllerPasteboard.h"
#include "calendarviews/ItemProfiler.h"
#include "calendarviews/KMDMiniMonthView.h"
#include "calendarviews/MiniMonthModel.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXTask.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "series/SeriesTestSupport.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/ScriptedPrompter.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>
#include <libical/ical.h>

namespace {

using Handler = KMCalendarItemDropOnDateHandler;
using Summary = KMDCalendarView::SelectionSummary;
using km::Date;
using km::ostore::ObjectRef;

// Turns a wall-clock reading in Paris into the seconds scale of the views, whose zero lies
// 978307200 seconds after the Unix epoch. The zone's offset is looked up for each date: 9:00 on 3
// March 2026 is 8:00 UTC. The dates used here all fall before summer time starts on 29 March, so a
// day is 24 hours long throughout.
double paris(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Paris"));
    return double(t.toSecsSinceEpoch() - 978307200);
}

// A fresh identifier with no object in the store behind it, enough for the rect registry, which
// needs just distinct keys. The type has to be set separately because a UUID alone carries none.
AlmanderID someID(const char *type)
{
    AlmanderID id = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    id.setObjectType(QString::fromLatin1(type));
    return id;
}

// Seven day columns of 100 points under a 20-point title row; 8:00 at y 20, 20:00 at y 500.
class TestGrid : public KMDCalendarView {
public:
    // Twelve hours of 40 points plus the title row make the widget 500 high, and seven columns
    // make it 700 wide. The literal points and rectangles in the tests below are worked out from
    // these three values, so changing one means redoing them.
    static constexpr double kTitle = 20, kColumn = 100, kHourHeight = 40;
    explicit TestGrid(double firstDay)
    {
        setFirstTimeInView(firstDay);
        // The last time is the start of the seventh day, not its end: a grid opened on Monday 2
        // March 2026 ends on Sunday 8 March.
        setLastTimeInView(timeByAddingDays(6, firstDay));
        resize(int(7 * kColumn), int(kTitle + 12 * kHourHeight));
        registerDragTypes();
    }
    // Counts day numbers in the default zone instead of dividing seconds, so the time of day has
    // no influence: with 2 March first, 3 March at 9:00 gives 1. Times outside the week give a
    // negative number or one above 6, and the caller has to check for that.
    int columnOf(double t) const
    {
        const km::TimeZone zone = cachedDefaultTimeZone();
        return int(dayNumberInTimeZone(zone, t) - dayNumberInTimeZone(zone, firstTimeInView()));
    }
    // Gives the full height of the day's column whatever the hour of t, and an empty rectangle for
    // kNone or a day outside the week.
    QRectF rectForTime(double t) const override
    {
        const int c = columnOf(t);
        if (t == kNone || c < 0 || c > 6)
            return {};
        return QRectF(c * kColumn, kTitle, kColumn, 12 * kHourHeight);
    }
    double timeAtPoint(const QPointF &p) const override
    {
        // The title row and everything beyond the columns have no day. The test for a negative x
        // must come before the conversion below, since cutting -0.5 down to a whole number gives 0
        // and would land in the first column.
        if (p.y() < kTitle || p.x() < 0 || p.x() >= 7 * kColumn || p.y() >= height())
            return kNone;
        // The column is the whole part of x / 100: x 250 gives 2, so 4 March in a week that begins
        // on 2 March. The height of the point is ignored and noon of the day is returned, which is
        // why the drop tests expect an event to change its day and keep its own hour.
        const double day = timeByAddingDays(long(p.x() / kColumn), firstTimeInView());
        return noonInTimeZone(cachedDefaultTimeZone(), day);
    }
    // The middle of a day's column, such as (150, 260) for the second day. A day outside the week
    // has an empty rectangle centred on (0, 0), which lies in the title row and so stands for no
    // day.
    QPointF pointIn(double day) const { return rectForTime(day).center(); }
    void setEvents(const QList<std::shared_ptr<BXEvent>> &list)
    {
        // The flat list and the per-day dictionary have to come from the same events, so they are
        // replaced together. The dictionary covers the days in view at this moment; moving the
        // view afterwards would need another call.
        events = list;
        eventDictionary = CalendarItemDayParser::DictionaryOfEventsSeparatedByDayForTimesBetweenAnd(
            list, firstTimeInView(), lastTimeInView());
    }

protected:
    // Each day's events side by side as the overlap layout places them; rectangles recorded.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Rectangles are appended per item, so without this each repaint would add a second set
        // and leave stale ones behind for the hit test.
        clearAllItemLocationInformation();
        for (int c = 0; c < 7; ++c) {
            const double day = timeByAddingDays(c, firstTimeInView());
            p.setPen(QColor(220, 220, 220));
            p.drawRect(rectForTime(day).adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(QRectF(c * kColumn, 0, kColumn, kTitle), Qt::AlignCenter, QString::number(c + 1));
            ItemProfiler::Items items;
            // A day without events gives an empty list and a missing answer is treated the same
            // way, so the column is still drawn with its frame and number.
            const auto dayEvents = eventsForDate(day).value_or(QList<std::shared_ptr<BXEvent>>{});
            for (const auto &e : dayEvents)
                items << e;
            // A new profile for each day keeps the overlaps of one column from narrowing the items
            // of the next.
            ItemProfileDictionary profile;
            ItemProfiler::profileItemsIntoDictionary(items, profile);
            // Adding eight hours to midnight gives 8:00 on the clock as long as the zone does not
            // change its offset during that night.
            const double eight = beginningOfDayInTimeZone(cachedDefaultTimeZone(), day) + 8 * 3600;
            for (const auto &item : items) {
                const ItemProfileEntry entry = profile.entries.value(item->almanderID());
                // The column is divided by the number of items side by side. An item without a
                // profile entry would have a depth of 0, and the lower limit of 1 keeps that from
                // dividing by zero.
                const double w = kColumn / double(std::max<qint64>(1, entry.depth));
                // Positions count from 1. With a depth of 2 in the second day's column, w is 50
                // and position 2 starts at x 150.
                const double x = c * kColumn + (entry.position - 1) * w;
                // A start at 9:30 is 1.5 hours after 8:00, so y is 20 + 60 = 80. A start before
                // 8:00 would come out above the column, as nothing clips it here.
                const double y = kTitle + (item->startTime() - eight) / 3600 * kHourHeight;
                // Two hours are 80 points high and half an hour is 20. The minimum of 10 points is
                // reached at a quarter of an hour, so shorter items can still be seen and hit.
                const double h = std::max(10.0, (item->endTime() - item->startTime()) / 3600 * kHourHeight);
                // The inset of one point on each side leaves a gap of two between neighbours, so
                // their rectangles do not touch: half a column becomes 48 wide.
                const QRectF r(x + 1, y, w * std::max<qint64>(1, entry.colSpan) - 2, h);
                const QImage image = imageForItem(item, day, r.size());
                p.drawImage(r.topLeft(), image);
                // The rectangle recorded is the one just drawn into, so the hit test agrees with
                // the picture. An item drawn on several days gets one rectangle for each.
                addRectForCalendarItemID(r, item->almanderID());
            }
        }
    }
};

class SnapshotSource : public CalendarViewDataSourceProtocol {
public:
    QList<BXIntermediaryObjectPtr> bxItemsForIDs(const QList<AlmanderID> &ids) override
    {
        QList<BXIntermediaryObjectPtr> out;
        for (const AlmanderID &id : ids) {
            // The identifier's type decides the class to build. An identifier without a known kind
            // becomes Kind(-1), matches no case and is skipped, so the result can be shorter than
            // the request while the rest keeps its order.
            switch (ICalendarItemMenu::kindOfIdentifier(id).value_or(ICalendarItemMenu::Kind(-1))) {
            case ICalendarItemMenu::Kind::Event:
                out << BXIntermediaryObject::initWithAlmanderID<BXEvent>(id);
                break;
            case ICalendarItemMenu::Kind::Task:
                out << BXIntermediaryObject::initWithAlmanderID<BXTask>(id);
                break;
            case ICalendarItemMenu::Kind::Note:
                out << BXIntermediaryObject::initWithAlmanderID<BXNote>(id);
                break;
            }
        }
        return out;
    }
    // Records the identifier and changes nothing else, so a test can count how many deletions the
    // view reported.
    void calendarViewUpdateViewForDeletionOfIdentifier(KMDCalendarView *, const AlmanderID &id) override { deleted << id; }
    QList<AlmanderID> deleted;
};

// ---- tables without a store ----

TEST(CalendarViewRules, Table)
{
    struct Case {
        const char *name;
        Summary s; // count, travel, read-only, can paste
        QStringList enabled;
    };
    // The last entry stands for a command the view has no rule for, and each row expects it to
    // stay enabled.
    const QString dup = KMDCalendarView::kDuplicate, del = KMDCalendarView::kDelete, cut = KMDCalendarView::kCut,
                  copy = KMDCalendarView::kCopy, paste = KMDCalendarView::kPaste, other = QStringLiteral("other:");
    // Duplicate and Copy need a selection without a travel event, Delete also needs one without a
    // read-only item, and Paste depends on the clipboard flag alone. Cut is tried as well and
    // expected in no row.
    const Case cases[] = {
        {"nothing selected", {0, false, false, false}, {other}},
        {"nothing selected, items to paste", {0, false, false, true}, {paste, other}},
        {"one item", {1, false, false, false}, {dup, del, copy, other}},
        {"a read-only item", {2, false, true, true}, {dup, copy, paste, other}},
        {"a travel event", {1, true, false, false}, {other}},
        {"travel and read-only", {3, true, true, true}, {paste, other}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList enabled;
        // The enabled commands are collected in this order, so the expected lists above must name
        // theirs in the same order.
        for (const QString &a : {dup, del, cut, copy, paste, other})
            if (KMDCalendarView::isCommandEnabled(a, c.s))
                enabled << a;
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(CalendarViewRects, RegistryTable)
{
    // Columns are found by day number in the default zone, so the zone has to be fixed before the
    // grid is built and stay fixed until the grid is gone. Declaring the pin first does both.
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    TestGrid grid(paris(2026, 3, 2));
    const AlmanderID a = someID("KMCalEvent"), b = someID("KMCalTask"), c = someID("KMCalEvent");
    // Leftmost wins; at equal x the topmost.
    grid.addRectForCalendarItemID(QRectF(10, 50, 20, 10), a);
    // Of the three rectangles two share the smallest x, 5, and of those the one at y 30 is higher
    // than the one at y 80. The first one added, at x 10, must lose although it came first.
    grid.addRectForCalendarItemID(QRectF(5, 80, 20, 10), a);
    grid.addRectForCalendarItemID(QRectF(5, 30, 20, 10), a);
    EXPECT_EQ(grid.rectForCalendarItemID(a), QRectF(5, 30, 20, 10));
    EXPECT_EQ(grid.rectForCalendarItemID(b), QRectF());
    // For a time: the last rectangle meeting that day's column.
    grid.setRectForCalendarItemID(QRectF(110, 40, 50, 10), b);
    // The first two rectangles lie in the column of 3 March, x 100 to 200, and the third in that
    // of 5 March, x 300 to 400. So 3 March answers with the second one added, and 6 March, whose
    // column starts at 400, answers with an empty rectangle.
    grid.addRectForCalendarItemID(QRectF(120, 60, 50, 10), b);
    grid.addRectForCalendarItemID(QRectF(320, 60, 50, 10), b);
    EXPECT_EQ(grid.rectForCalendarItemIDForTime(b, paris(2026, 3, 3, 9)), QRectF(120, 60, 50, 10));
    EXPECT_EQ(grid.rectForCalendarItemIDForTime(b, paris(2026, 3, 6, 9)), QRectF());
    // Setting replaces all the rectangles held for the item, whereas adding appends; the three
    // from above are gone after this.
    grid.setRectForCalendarItemID(QRectF(400, 400, 10, 10), b);
    EXPECT_EQ(grid.rectsForCalendarItemID(b), QList<QRectF>{QRectF(400, 400, 10, 10)});
    // Hit tests.
    EXPECT_EQ(grid.objectIDForItemAtPoint(QPointF(12, 55)), a);
    // A point that meets no rectangle gives a null identifier.
    EXPECT_TRUE(grid.objectIDForItemAtPoint(QPointF(650, 10)).isNull());
    // Clearing a rectangle drops what meets it, and items left without any.
    grid.addRectForCalendarItemID(QRectF(600, 300, 10, 10), c);
    // The cleared area reaches down to y 45, so it meets the rectangle at y 30 to 40 and misses
    // those that start at y 50 and y 80. Two of the three remain.
    grid.clearLocationsInRect(QRectF(0, 0, 40, 45));
    EXPECT_EQ(grid.rectsForCalendarItemID(a).size(), 2);
    // This was the item's one rectangle, so the item leaves the registry altogether, while the
    // other task, far from the area, stays.
    grid.clearLocationsInRect(QRectF(590, 290, 30, 30));
    EXPECT_FALSE(grid.viewContainsItemWithAlmanderID(c));
    EXPECT_TRUE(grid.viewContainsItemWithAlmanderID(b));
    grid.clearAllItemLocationInformation();
    EXPECT_FALSE(grid.viewContainsItemWithAlmanderID(a));
}

TEST(CalendarViewText, StartTimes)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const std::optional<km::TimeZone> ny = km::TimeZone::named(QStringLiteral("America/New_York"));
    const double start = paris(2026, 3, 3, 9);
    // The expected text comes from the same formatter the application uses, so the check holds
    // whatever time format the locale prefers.
    EXPECT_EQ(KMDCalendarView::startTimeStringForEventStartTime(start, paris(2026, 3, 3, 12), std::nullopt),
              shortTimeString(cachedDefaultTimeZone(), start));
    // On a day other than the one it starts on, the item shows an arrow in place of a time: it
    // began on the 3rd and is drawn here for the 4th.
    EXPECT_EQ(KMDCalendarView::startTimeStringForEventStartTime(start, paris(2026, 3, 4, 12), std::nullopt),
              QStringLiteral("\u2191"));
    // 9:00 in Paris is 3:00 in New York: that zone's day of the drawn reading, with its abbreviation.
    EXPECT_EQ(KMDCalendarView::startTimeStringForEventStartTime(start, paris(2026, 3, 3, 12), ny),
              shortTimeString(*ny, start) + QStringLiteral(" EST"));
}

// ---- on the store ----

class CalendarViewTest : public km::test::SeriesTest {
protected:
    void SetUp() override
    {
        // The base class has to be set up first, as the context used a few lines below comes from
        // it.
        SeriesTest::SetUp();
        // The clipboard is shared by the whole process, so what an earlier test copied would
        // otherwise make Paste available here.
        QGuiApplication::clipboard()->clear();
        prompter = km::test::ScriptedPrompter::install();
        home = ctx()->insert(QStringLiteral("KMCalCalendar"));
        home->setValue(u"title", QStringLiteral("Home"));
        home->setValue(u"color", QVariant());
        holidays = ctx()->insert(QStringLiteral("KMCalCalendar"));
        holidays->setValue(u"title", QStringLiteral("Holidays"));
        holidays->setValue(u"readOnly", true);
        // Shared defaults outlast the test, so this setting is fixed for the mini month here and
        // removed again in TearDown.
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(2, QStringLiteral("KMFirstDayOfMonthView"));
        grid = std::make_unique<TestGrid>(paris(2026, 3, 2));
        // The grid is given the address of a member. That member is declared before the grid and
        // the grid is reset in TearDown, so the source outlives its user.
        grid->setCalendarViewDataSource(&source);
    }
    void TearDown() override
    {
        // The grid goes first, while the prompter and the store that its items come from are still
        // in place.
        grid.reset();
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(QStringLiteral("KMFirstDayOfMonthView"));
        km::test::ScriptedPrompter::uninstall();
        QGuiApplication::clipboard()->clear();
        // An answer scripted with press() but not asked for fails the test here, so each scripted
        // answer also proves that its question was put. The fixture's own pointer keeps the
        // prompter readable after uninstall.
        EXPECT_EQ(prompter->pendingAnswers(), 0) << "answers left over";
        SeriesTest::TearDown();
    }
    // A null result means the save succeeded. The assertion leaves just this helper when it fails,
    // so the calling test is marked as failed but runs on.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    // Builds an event without saving it; the tests call save() once their objects are complete.
    // Leaving out the calendar puts the event in the writable one, and passing holidays makes it
    // read-only.
    ObjectRef<KMCalEvent> event(const QString &title, double start, double end, ObjectRef<> cal = {})
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setToOne(u"calendar", (cal ? cal : home).get());
        e->setStartTime(start);
        e->setEndTime(end);
        // A single event is its own root item.
        e->setToOne(u"rootItem", e.get());
        return e;
    }
    static AlmanderID idOf(const km::ostore::ManagedObject *o) { return AlmanderID::AlmanderIDFromObject(o); }
    static std::shared_ptr<BXEvent> snap(KMCalEvent *e) { return BXEvent::initWithKMCalEvent(e); }

    template <class E>
    static void send(QWidget *w, E &event)
    {
        // Sending is synchronous, unlike posting, so the event can live on the stack and its
        // accepted flag and drop action can be read right after the call.
        QCoreApplication::sendEvent(w, &event);
    }
    // A drop goes to the widget that took the drag's entry, as in a real drag.
    static void sendDrop(QWidget *w, QDropEvent &drop)
    {
        // The entry repeats the drop's position, actions, data, buttons and modifiers, so the view
        // judges both on the same facts.
        QDragEnterEvent enter(drop.position().toPoint(), drop.possibleActions(), drop.mimeData(), drop.buttons(),
                              drop.modifiers());
        QCoreApplication::sendEvent(w, &enter);
        // Refused drops get past this point too: the view accepts the entry over the title row or
        // the day of origin and turns down the drop itself. Like any fatal assertion in a helper,
        // a failure here ends the helper and not the test.
        ASSERT_TRUE(enter.isAccepted());
        QCoreApplication::sendEvent(w, &drop);
    }

    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    ObjectRef<> home, holidays;
    SnapshotSource source;
    std::unique_ptr<TestGrid> grid;
};

TEST_F(CalendarViewTest, ItemsPerDateAndRemoval)
{
    auto late = event(QStringLiteral("Late"), paris(2026, 3, 3, 15), paris(2026, 3, 3, 16));
    auto early = event(QStringLiteral("Early"), paris(2026, 3, 3, 9), paris(2026, 3, 3, 10));
    auto span = event(QStringLiteral("Span"), paris(2026, 3, 3, 18), paris(2026, 3, 4, 9));
    save();
    // The events go in out of order on purpose, so that sorted answers below cannot come from the
    // order of the input.
    grid->setEvents({snap(late.get()), snap(early.get()), snap(span.get())});
    // No date at all gives no value, while a date without items gives an empty list. Callers have
    // to tell the two apart.
    EXPECT_FALSE(grid->eventsForDate(KMDCalendarView::kNone));
    EXPECT_FALSE(grid->tasksForDate(KMDCalendarView::kNone));
    ASSERT_TRUE(grid->eventsForDate(paris(2026, 3, 6)));
    EXPECT_TRUE(grid->eventsForDate(paris(2026, 3, 6))->isEmpty());
    EXPECT_EQ(grid->tasksForDate(paris(2026, 3, 6)), std::optional<QList<std::shared_ptr<BXTask>>>(QList<std::shared_ptr<BXTask>>{}));
    // Multi-day items first, then by start.
    const auto day = *grid->eventsForDate(paris(2026, 3, 3, 12));
    QStringList titles;
    for (const auto &e : day)
        titles << e->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Span"), QStringLiteral("Early"), QStringLiteral("Late")}));
    // With the setting off, the event that runs past midnight loses its place at the front and is
    // sorted by its start like the rest: 9:00, 15:00, 18:00.
    grid->setTreatMultiDayTimedEventsAsAllDay(false);
    titles.clear();
    const auto byStart = *grid->eventsForDate(paris(2026, 3, 3, 12));
    for (const auto &e : byStart)
        titles << e->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Early"), QStringLiteral("Late"), QStringLiteral("Span")}));
    // At 1:00 on the 4th the event from 18:00 to 9:00 is the one item on that day.
    EXPECT_EQ(grid->countOfItemsForTime(paris(2026, 3, 4, 1)), 1);
    EXPECT_EQ(grid->calendarItemForObjectID(idOf(early.get()))->almanderID(), idOf(early.get()));
    // The identifier of a calendar belongs to no item in the view, so the answer is null.
    EXPECT_FALSE(grid->calendarItemForObjectID(idOf(home.get())));

    const qint64 d3 = dayNumberInTimeZone(cachedDefaultTimeZone(), paris(2026, 3, 3, 12));
    EXPECT_EQ(grid->dayIntervalsContainingAlmanderID(idOf(span.get())), (QSet<qint64>{d3, d3 + 1}));
    // Removal returns the day numbers the item was on, both days for one that crosses midnight,
    // and an empty set for an identifier the view does not hold.
    EXPECT_EQ(grid->removeItemWithID(idOf(span.get())), (QSet<qint64>{d3, d3 + 1}));
    // The remaining identifiers come in the order the events were handed over, not sorted by
    // start.
    EXPECT_EQ(grid->objectIDsForEvents(), (QList<AlmanderID>{idOf(late.get()), idOf(early.get())}));
    EXPECT_TRUE(grid->removeItemWithID(idOf(home.get())).isEmpty());
}

TEST_F(CalendarViewTest, DeleteAsksOnceForTheFirstKindAndADeclineKeepsTheRest)
{
    // A recording task menu stands in for the task views' (registered by them at start-up).
    struct TaskMenu : ICalendarItemMenu {
        // Points to the test's own list, while the grid keeps the menu until TearDown. The menu
        // must therefore not be called once the test body has ended.
        QStringList *calls;
        Kind kind() const override { return Kind::Task; }
        void setItems(const QList<BXIntermediaryObjectPtr> &items) override { *calls << QStringLiteral("tasks %1").arg(items.size()); }
        void setOtherItemsAreSelected(bool on) override { *calls << QStringLiteral("others %1").arg(on); }
        void duplicateAndApplyAction(const ObjectBlock &) override { *calls << QStringLiteral("duplicate"); }
        // The two delete methods just note which one was called and report nothing deleted. That
        // shows whether the view asked again, and it keeps the task out of the count of deletions
        // below.
        std::optional<QList<AlmanderID>> deleteItems() override
        {
            *calls << QStringLiteral("delete asking");
            return QList<AlmanderID>{};
        }
        std::optional<QList<AlmanderID>> deleteItemsWithoutConfirmation() override
        {
            *calls << QStringLiteral("delete without asking");
            return QList<AlmanderID>{};
        }
        QMenu *menu() override { return nullptr; }
    };
    QStringList calls;
    auto menu = std::make_unique<TaskMenu>();
    menu->calls = &calls;
    grid->setTaskMenuController(std::move(menu));

    auto one = event(QStringLiteral("One"), paris(2026, 3, 3, 9), paris(2026, 3, 3, 10));
    auto two = event(QStringLiteral("Two"), paris(2026, 3, 4, 9), paris(2026, 3, 4, 10));
    auto task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("Call"));
    save();
    // The three objects have different classes, and the loop's list needs one type, hence the
    // casts to their common base.
    for (const auto *o : {static_cast<km::ostore::ManagedObject *>(one.get()), static_cast<km::ostore::ManagedObject *>(two.get()),
                          static_cast<km::ostore::ManagedObject *>(task.get())})
        grid->addObjectIDToSelection(idOf(o));

    // Declined: nothing goes, the task menu is not reached.
    prompter->press(QStringLiteral("Cancel"));
    grid->performCommand(KMDCalendarView::kDelete);
    // The list of questions grows over the whole test, so the counts below are totals: one here,
    // two after the second attempt.
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(one->isDeleted());

    // Confirmed once: the events go, the task follows without a question.
    prompter->press(QStringLiteral("OK"));
    // The selection survives the declined question, so the key can act on the same three items
    // without selecting them again.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    send(grid.get(), backspace);
    EXPECT_EQ(prompter->questions.size(), 2);
    // The task menu gets its one task, is told that other kinds are selected too, and is then
    // asked to delete without a question, because the answer given for the events covers the whole
    // selection.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("tasks 1"), QStringLiteral("others 1"), QStringLiteral("delete without asking")}));
    EXPECT_FALSE(KMCalCalendarStoreLookups::objectExistsForID(store(), idOf(one.get())));
    // One report for each of the two events.
    EXPECT_EQ(source.deleted.size(), 2);

    // Two characters at once do nothing.
    QKeyEvent two_chars(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("ab"));
    send(grid.get(), two_chars);
    // The total has not moved, so the key press with two characters led to no question.
    EXPECT_EQ(prompter->questions.size(), 2);
}

TEST_F(CalendarViewTest, SelectionSummaryAndCommands)
{
    auto mine = event(QStringLiteral("Mine"), paris(2026, 3, 3, 9), paris(2026, 3, 3, 10));
    auto fixed = event(QStringLiteral("Fixed"), paris(2026, 3, 3, 11), paris(2026, 3, 3, 12), holidays);
    save();
    EXPECT_FALSE(grid->validateMenuItem(KMDCalendarView::kCopy));
    EXPECT_FALSE(grid->validateMenuItem(KMDCalendarView::kPaste)) << "empty clipboard";
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    EXPECT_FALSE(grid->validateMenuItem(KMDCalendarView::kPaste)) << "text only";

    grid->addObjectIDToSelection(idOf(mine.get()));
    grid->addObjectIDToSelection(idOf(fixed.get()));
    const Summary s = grid->selectionSummary();
    EXPECT_EQ(s.count, 2);
    EXPECT_TRUE(s.containsReadOnlyItem);
    // One read-only item blocks Delete for the whole selection, the editable event included, while
    // Copy stays available.
    EXPECT_FALSE(grid->validateMenuItem(KMDCalendarView::kDelete));
    EXPECT_TRUE(grid->validateMenuItem(KMDCalendarView::kCopy));

    // Copy puts both on the clipboard; paste at the last click makes copies on that day.
    grid->performCommand(KMDCalendarView::kCopy);
    EXPECT_TRUE(grid->validateMenuItem(KMDCalendarView::kPaste));
    // The press marks the day that the paste below goes to. The point is the middle of the column
    // for 6 March.
    QMouseEvent click(QEvent::MouseButtonPress, grid->pointIn(paris(2026, 3, 6, 12)), grid->mapToGlobal(QPoint()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(grid.get(), click);
    // This changes the selection and not the clipboard, which was filled before. The search below
    // goes by title, so copies of the other event are not counted.
    grid->removeObjectIDFromSelection(idOf(fixed.get()));
    grid->performCommand(KMDCalendarView::kPaste);
    km::ostore::FetchRequest request(QStringLiteral("KMCalEvent"));
    request.predicate = km::pred::Predicate::parse(u"title == %@", {QStringLiteral("Mine")});
    QList<double> starts;
    for (const auto &o : ctx()->fetch(request))
        starts << dynamic_cast<KMCalEvent *>(o.get())->occurrenceTime();
    // The request asks for no order, so the times are sorted before they are compared.
    std::sort(starts.begin(), starts.end());
    // The copy lands on the clicked day at the event's own 9:00, although the grid answers a point
    // with noon.
    EXPECT_EQ(starts, (QList<double>{paris(2026, 3, 3, 9), paris(2026, 3, 6, 9)}));
    // Duplicate through the event menu.
    grid->performCommand(KMDCalendarView::kDuplicate);
    // The event, its pasted copy and now its duplicate share the title.
    EXPECT_EQ(ctx()->fetch(request).size(), 3);
    grid->clearSelectedItems();
    EXPECT_EQ(grid->countOfSelectedItems(), 0);
}

TEST_F(CalendarViewTest, DragMasksAndTheDataMadeOnRequest)
{
    auto mine = event(QStringLiteral("Mine"), paris(2026, 3, 3, 9), paris(2026, 3, 3, 10, 30));
    auto fixed = event(QStringLiteral("Fixed"), paris(2026, 3, 3, 11), paris(2026, 3, 3, 12), holidays);
    auto task = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    task->setTitle(QStringLiteral("Call"));
    task->setDueDateIncludesTime(false);
    task->setDueDate(Date(paris(2026, 3, 5, 12)));
    auto note = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    note->setTitle(QStringLiteral("Memo"));
    note->setNotes(QStringLiteral("Bring the keys"));
    note->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(paris(2026, 3, 5, 8))));
    save();

    struct Case {
        const char *name;
        QList<AlmanderID> ids;
        bool outside;
        unsigned mask;
    };
    // The mask 17 is 16 + 1. The 16 is missing wherever the item may not leave its place: when a
    // read-only event is among the items, which costs the whole group that bit, and outside the
    // application.
    const Case cases[] = {
        {"editable event", {idOf(mine.get())}, false, 17},
        {"with a read-only event", {idOf(mine.get()), idOf(fixed.get())}, false, 1},
        {"outside the application", {idOf(mine.get())}, true, 1},
        {"a task", {idOf(task.get())}, false, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KMDCalendarView::sourceOperationMaskForItems(c.ids, c.outside), c.mask);
    }
    EXPECT_EQ(KMDCalendarView::dropOperationMask(Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, {idOf(mine.get())}), 17u);
    // Holding Ctrl leaves the 1 alone, even for an item that could be moved. For a read-only event
    // the result is the same without any key.
    EXPECT_EQ(KMDCalendarView::dropOperationMask(Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier, {idOf(mine.get())}), 1u);
    EXPECT_EQ(KMDCalendarView::dropOperationMask(Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, {idOf(fixed.get())}), 1u);

    // Texts, made on request.
    const auto textOf = [&](const AlmanderID &id) {
        // The caller owns the data it gets. The formats are checked first, then the identifiers
        // are read back, and the text is asked for last.
        std::unique_ptr<QMimeData> data(grid->mimeDataForDraggedItems({id}));
        EXPECT_TRUE(data->formats().contains(AlmanderID::kPasteboardType));
        EXPECT_EQ(BXMenuControllerPasteboard::identifiersFromMimeData(data.get()), QList<AlmanderID>{id});
        return data->text();
    };
    const auto formatted = [](unsigned type, double t) {
        return KMDateFormatterCacheController::sharedController()->formatterForType(type)->stringFromDate(Date(t));
    };
    EXPECT_EQ(textOf(idOf(mine.get())), QStringLiteral("Mine\rStarts: %1").arg(formatted(5, paris(2026, 3, 3, 9))));
    // The expected text is formatted from the due date the task reports, not from the noon passed
    // in above, so the check does not depend on what the setter stores for a date without a time.
    EXPECT_EQ(textOf(idOf(task.get())), QStringLiteral("Call\rDue: %1").arg(formatted(1, task->dueDate()->seconds())));
    EXPECT_EQ(textOf(idOf(note.get())),
              QStringLiteral("Memo\rPinned To Date: %1\rBring the keys").arg(formatted(1, paris(2026, 3, 5, 8))));

    // The promised file of a task, read back by libical; notes have none.
    std::unique_ptr<QMimeData> data(grid->mimeDataForDraggedItems({idOf(task.get())}));
    ASSERT_EQ(data->urls().size(), 1);
    QFile file(data->urls().first().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes returned by readAll() live until the end of this statement, which is long enough
    // because the parser is done with them by then.
    icalcomponent *parsed = icalparser_parse_string(file.readAll().constData());
    ASSERT_TRUE(parsed);
    // The file holds a calendar around the task; this call steps into it and finds the first
    // actual entry.
    icalcomponent *todo = icalcomponent_get_first_real_component(parsed);
    ASSERT_TRUE(todo);
    EXPECT_STREQ(icalcomponent_get_summary(todo), "Call");
    // Frees the whole tree. The entry and its summary text belong to it, so they must not be used
    // after this.
    icalcomponent_free(parsed);
    std::unique_ptr<QMimeData> noteData(grid->mimeDataForDraggedItems({idOf(note.get())}));
    EXPECT_TRUE(noteData->urls().isEmpty());
}

TEST_F(CalendarViewTest, DropsOnTheGrid)
{
    auto mine = event(QStringLiteral("Mine"), paris(2026, 3, 3, 9), paris(2026, 3, 3, 10, 30));
    save();
    const AlmanderID id = idOf(mine.get());
    std::unique_ptr<QMimeData> data(grid->mimeDataForDraggedItems({id}));
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;

    // Hovering marks the day; Ctrl shows Copy.
    QDragEnterEvent enter(grid->pointIn(paris(2026, 3, 5)).toPoint(), both, data.get(), Qt::LeftButton, Qt::NoModifier);
    send(grid.get(), enter);
    EXPECT_TRUE(enter.isAccepted());
    // Without a key the view settles on a move, although the drag offers both actions.
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    QDragMoveEvent move(grid->pointIn(paris(2026, 3, 5)).toPoint(), both, data.get(), Qt::LeftButton, Qt::ControlModifier);
    send(grid.get(), move);
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(isSameDay(grid->dragHoveringOverTime(), paris(2026, 3, 5, 12)));
    // Text alone is refused and leaves the mark where it was.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragMoveEvent textMove(grid->pointIn(paris(2026, 3, 7)).toPoint(), both, &text, Qt::LeftButton, Qt::NoModifier);
    send(grid.get(), textMove);
    EXPECT_FALSE(textMove.isAccepted());
    // The refused move was over the 7th, yet the mark is still on the 5th: data the view cannot
    // use changes nothing.
    EXPECT_TRUE(isSameDay(grid->dragHoveringOverTime(), paris(2026, 3, 5, 12)));
    QDragLeaveEvent leave;
    send(grid.get(), leave);
    EXPECT_EQ(grid->dragHoveringOverTime(), KMDCalendarView::kNone);

    // The title row has no day: refused.
    QDropEvent title(QPointF(250, 5), both, data.get(), Qt::LeftButton, Qt::NoModifier);
    sendDrop(grid.get(), title);
    EXPECT_FALSE(title.isAccepted());
    // Dropped back on the day the drag began: refused, the origin reset.
    grid->setDragOriginTime(paris(2026, 3, 3, 9, 30));
    QDropEvent sameDay(grid->pointIn(paris(2026, 3, 3)), both, data.get(), Qt::LeftButton, Qt::NoModifier);
    sendDrop(grid.get(), sameDay);
    EXPECT_FALSE(sameDay.isAccepted());
    EXPECT_EQ(grid->dragOriginTime(), KMDCalendarView::kNone);
    EXPECT_EQ(mine->occurrenceTime(), paris(2026, 3, 3, 9));
    // Ctrl copies onto the day; a plain drop moves.
    grid->setDragOriginTime(paris(2026, 3, 3, 9, 30));
    QDropEvent copy(grid->pointIn(paris(2026, 3, 6)), both, data.get(), Qt::LeftButton, Qt::ControlModifier);
    sendDrop(grid.get(), copy);
    EXPECT_TRUE(copy.isAccepted());
    EXPECT_EQ(copy.dropAction(), Qt::CopyAction);
    // The event itself stays on the 3rd; the second one found by title is the copy.
    EXPECT_EQ(mine->occurrenceTime(), paris(2026, 3, 3, 9));
    km::ostore::FetchRequest request(QStringLiteral("KMCalEvent"));
    request.predicate = km::pred::Predicate::parse(u"title == %@", {QStringLiteral("Mine")});
    EXPECT_EQ(ctx()->fetch(request).size(), 2);
    QDropEvent drop(grid->pointIn(paris(2026, 3, 7)), both, data.get(), Qt::LeftButton, Qt::NoModifier);
    sendDrop(grid.get(), drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(mine->occurrenceTime(), paris(2026, 3, 7, 9));
    // The end moves by the same four days as the start, so the event still lasts an hour and a
    // half.
    EXPECT_EQ(mine->endTime(), paris(2026, 3, 7, 10, 30));
}

TEST_F(CalendarViewTest, DropsOnTheMiniMonth)
{
    auto trip = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    trip->setTitle(QStringLiteral("Trip"));
    trip->setToOne(u"calendar", home.get());
    trip->setIsAllDay(true);
    // An all-day event of three days, the 2nd to the 4th: the end names the last day that belongs
    // to it.
    trip->setStartTime(paris(2026, 3, 2));
    trip->setEndTime(paris(2026, 3, 4));
    trip->setToOne(u"rootItem", trip.get());
    auto mine = event(QStringLiteral("Mine"), paris(2026, 3, 3, 9), paris(2026, 3, 3, 10, 30));
    save();
    KMDMiniMonthView month;
    month.resize(280, 200);
    month.setFirstTimeInMonth(paris(2026, 3, 1));
    const auto centreOf = [&](int day) {
        const QDate date(2026, 3, day);
        // The cell follows from the days since the first one shown. If that were 23 February, 12
        // March would have index 17, which is row 2, column 3.
        const int index = int(month.model().firstDayInView.daysTo(date));
        return month.currentLayout().cellRect(index / 7, index % 7).center().toPoint();
    };
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;

    // Identifiers and calendar items both count; the hovered day is marked and cleared on leaving.
    std::unique_ptr<QMimeData> items(BXMenuControllerPasteboard::mimeDataForItems({BXCalendarItem::calendarEventForCoreDataEvent(mine.get())}));
    ASSERT_TRUE(items);
    QDragEnterEvent enter(centreOf(12), both, items.get(), Qt::LeftButton, Qt::NoModifier);
    send(&month, enter);
    EXPECT_TRUE(enter.isAccepted());
    // The mini month marks a day by its start, whereas the test grid answers with noon.
    EXPECT_EQ(month.draggedOnTime(), MiniMonthModel::startOfDate(QDate(2026, 3, 12)));
    QDragMoveEvent ctrl(centreOf(13), both, items.get(), Qt::LeftButton, Qt::ControlModifier);
    send(&month, ctrl);
    EXPECT_EQ(ctrl.dropAction(), Qt::CopyAction);
    EXPECT_EQ(month.draggedOnTime(), MiniMonthModel::startOfDate(QDate(2026, 3, 13)));
    QDragLeaveEvent leave;
    send(&month, leave);
    EXPECT_EQ(month.draggedOnTime(), KMDMiniMonthView::kNone);

    // A drop of calendar items on the 12th moves the event there at its time.
    QDropEvent drop(centreOf(12), both, items.get(), Qt::LeftButton, Qt::NoModifier);
    sendDrop(&month, drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(mine->occurrenceTime(), paris(2026, 3, 12, 9));
    // Title rows have no day.
    QDropEvent title(QPoint(140, 3), both, items.get(), Qt::LeftButton, Qt::NoModifier);
    sendDrop(&month, title);
    EXPECT_FALSE(title.isAccepted());

    // From a calendar view: its own day is refused (origin reset); another day keeps the grabbed
    // day of a long item, and Ctrl copies through the view's menus.
    std::unique_ptr<QMimeData> fromGrid(grid->mimeDataForDraggedItems({idOf(trip.get())}));
    // The item is grabbed on the 3rd, the second of its three days. The drops below are judged by
    // this day and not by the day the item starts.
    grid->setDragOriginTime(paris(2026, 3, 3, 10));
    QDropEvent own(centreOf(3), both, fromGrid.get(), Qt::LeftButton, Qt::NoModifier);
    sendDrop(&month, own);
    EXPECT_FALSE(own.isAccepted());
    EXPECT_EQ(grid->dragOriginTime(), KMDCalendarView::kNone);
    grid->setDragOriginTime(paris(2026, 3, 3, 10));
    QDropEvent moved(centreOf(20), both, fromGrid.get(), Qt::LeftButton, Qt::NoModifier);
    sendDrop(&month, moved);
    EXPECT_TRUE(moved.isAccepted());
    // From the grabbed 3rd to the 20th is 17 days, and the item moves by just that: its start goes
    // from the 2nd to the 19th, so the 20th is again its second day.
    EXPECT_EQ(trip->occurrenceTime(), paris(2026, 3, 19));
    // The last day moves from the 4th to the 21st, and the end of an all-day event is read back as
    // the last second of that day.
    EXPECT_EQ(trip->endTime(), paris(2026, 3, 21, 23, 59, 59));
    EXPECT_EQ(grid->dragOriginTime(), KMDCalendarView::kNone);
    QDropEvent copied(centreOf(25), both, fromGrid.get(), Qt::LeftButton, Qt::ControlModifier);
    sendDrop(&month, copied);
    EXPECT_TRUE(copied.isAccepted());
    EXPECT_EQ(copied.dropAction(), Qt::CopyAction);
    // The copy leaves the event where the move before had put it.
    EXPECT_EQ(trip->occurrenceTime(), paris(2026, 3, 19));
    km::ostore::FetchRequest request(QStringLiteral("KMCalEvent"));
    request.predicate = km::pred::Predicate::parse(u"title == %@", {QStringLiteral("Trip")});
    EXPECT_EQ(ctx()->fetch(request).size(), 2);
    // None of the drops, neither the moves nor the copy, put a question to the user.
    EXPECT_TRUE(prompter->questions.isEmpty());
}

TEST_F(CalendarViewTest, DragImagesAndABusyDayKeptForReview)
{
    auto allDay = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    allDay->setTitle(QStringLiteral("Holiday"));
    allDay->setToOne(u"calendar", home.get());
    allDay->setIsAllDay(true);
    allDay->setStartTime(paris(2026, 3, 4));
    allDay->setEndTime(paris(2026, 3, 4));
    allDay->setToOne(u"rootItem", allDay.get());
    QList<ObjectRef<KMCalEvent>> busy;
    // The first two events overlap from 9:30 to 10:00, and the third starts just as the first
    // ends. The last two overlap in the afternoon, and lunch stands alone.
    busy << event(QStringLiteral("Standup"), paris(2026, 3, 3, 9), paris(2026, 3, 3, 10));
    busy << event(QStringLiteral("Design review"), paris(2026, 3, 3, 9, 30), paris(2026, 3, 3, 11, 30));
    busy << event(QStringLiteral("Call"), paris(2026, 3, 3, 10), paris(2026, 3, 3, 11));
    busy << event(QStringLiteral("Lunch"), paris(2026, 3, 3, 12), paris(2026, 3, 3, 13));
    busy << event(QStringLiteral("Planning"), paris(2026, 3, 3, 14), paris(2026, 3, 3, 16));
    busy << event(QStringLiteral("1:1"), paris(2026, 3, 3, 15), paris(2026, 3, 3, 15, 30));
    save();

    // An all-day item's image is a solid bar in its colour; a timed one is outlined with a faint fill.
    auto bar = snap(allDay.get());
    bar->setColor(km::Color::calibratedRGB(0.2, 0.4, 0.8));
    const QImage filled = grid->imageForItem(bar, paris(2026, 3, 4, 12), QSizeF(200, 20));
    // The point is near the lower edge, halfway along the bar, and has to show the plain colour.
    EXPECT_EQ(filled.pixelColor(100, 18).rgb(), bar->color()->toQColor().rgb());
    auto timed = snap(busy[0].get());
    timed->setColor(km::Color::calibratedRGB(0.8, 0.2, 0.2));
    const QImage outlined = grid->imageForItem(timed, paris(2026, 3, 3, 12), QSizeF(200, 20));
    EXPECT_EQ(outlined.pixelColor(1, 10).rgb(), timed->color()->toQColor().rgb()) << "the border";
    // The image keeps its transparency, so the fill shows as an alpha of about 0.2. The tolerance
    // allows for rounding to 8 bits.
    EXPECT_NEAR(outlined.pixelColor(100, 12).alphaF(), 0.2, 0.02) << "the faint fill";
    // Wider than 125 points a timed event shows its start time at the right end; narrower, not.
    const auto rightEnd = [](const QImage &image) {
        int marks = 0;
        // Looks at the last 40 points without the outer 6, and leaves out 3 rows at the top and
        // bottom, so the border does not count. For a width of 200 that is x 160 to 193. The limit
        // of 0.5 lies well above the faint fill, so what remains is the text.
        for (int x = image.width() - 40; x < image.width() - 6; ++x)
            for (int y = 3; y < image.height() - 3; ++y)
                marks += image.pixelColor(x, y).alphaF() > 0.5f;
        return marks;
    };
    EXPECT_GT(rightEnd(grid->imageForItem(timed, paris(2026, 3, 3, 12), QSizeF(200, 20))), 0);
    // In an image 120 wide the searched strip begins at x 80, where a title could reach. Without a
    // title any mark found there would have to be the start time.
    timed->setTitle(QString());
    EXPECT_EQ(rightEnd(grid->imageForItem(timed, paris(2026, 3, 3, 12), QSizeF(120, 20))), 0);

    QList<std::shared_ptr<BXEvent>> shown;
    const km::Color hues[] = {km::Color::calibratedRGB(0.85, 0.2, 0.2), km::Color::calibratedRGB(0.2, 0.5, 0.9),
                              km::Color::calibratedRGB(0.2, 0.65, 0.3)};
    for (const auto &e : busy) {
        shown << snap(e.get());
        // The size has already grown by the item just added, so the first one gets index 0, and
        // the three colours repeat after that.
        shown.last()->setColor(hues[(shown.size() - 1) % 3]);
    }
    grid->setEvents(shown);
    // Grabbing renders the widget at once, without showing it, and so runs paintEvent. That also
    // records the rectangles the checks below rely on, so it must come after setEvents and before
    // them.
    const QImage image = grid->grab().toImage();
    const QString path = QDir::current().filePath(QStringLiteral("calendar-view-busy-day.png"));
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    // The overlapping morning items share the column side by side; the hit test finds each.
    const QRectF review = grid->rectForCalendarItemID(idOf(busy[1].get()));
    const QRectF standup = grid->rectForCalendarItemID(idOf(busy[0].get()));
    // An item that was not drawn has an empty rectangle, and the comparisons after this would then
    // pass without meaning anything.
    ASSERT_FALSE(review.isEmpty());
    // Two items side by side are 48 wide each, below the limit of 51, while an item with the
    // column to itself would be 98.
    EXPECT_LT(review.width(), TestGrid::kColumn / 2 + 1);
    EXPECT_FALSE(review.intersects(standup));
    EXPECT_EQ(grid->objectIDForItemAtPoint(review.center()), idOf(busy[1].get()));
}

} // namespace
