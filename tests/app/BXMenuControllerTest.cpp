// The item menu base and the clipboard copy and paste of calendar items, offscreen against a Paris
// store: formats after a copy, can-paste answers, pastes of events, tasks and notes onto a chosen
// day (including the day the clocks change), mixed and repeated items, system events, and
// clipboard contents from outside that must paste nothing.
#include "app/BXMenuController.h"
#include "app/BXMenuControllerPasteboard.h"

#include "intermediary/BXCalendar.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXSnapshotClasses.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/objectstore/Context.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/IEventKitItemSource.h"
#include "store/IOccurrenceExpander.h"
#include "store/IRecurrenceExpander.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "support/EventRows.h"
#include "support/StoreTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimeZone>

#include <gtest/gtest.h>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;
using T = BXCalendarItemTransfer;

namespace {

// Stands for "no day chosen": a paste with it keeps the dates of the source.
constexpr double kNoTime = Date::kDistantFuture;

// Takes a Paris wall-clock time in 2026 and gives the absolute moment. The clocks go forward on 29
// March, so at(3, 28, 23) and at(3, 29, 23) are 23 hours apart, not 24.
Date at(int m, int d, int h, int mi = 0, int s = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(2026, m, d), QTime(h, mi, s), QTimeZone("Europe/Paris")));
}
double timeAt(int m, int d, int h, int mi = 0) { return at(m, d, h, mi).seconds(); }

QClipboard *clipboard() { return QGuiApplication::clipboard(); }

// Puts a single raw format on the clipboard, replacing whatever was there. The clipboard takes
// ownership of the QMimeData.
void putOnClipboard(const QString &type, const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(type, bytes);
    clipboard()->setMimeData(data);
}

// A start or due date of a task, and whether it has a time of day.
struct TaskDate {
    std::optional<Date> date;
    // Also true when there is no date, so {} means "no date" and {at(3, 10, 0), false} means a day
    // without a time.
    bool includesTime = true;
};

class MenuPasteTest : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        SeriesServices::registerServices();
        bxcoding::registerSnapshotClasses();
        clipboard()->clear();
    }
    void TearDown() override
    {
        // The clipboard belongs to the application and not to the test, so its content would carry
        // over into the next one.
        clipboard()->clear();
        // The registrations are static and outlive the fixture, so they are withdrawn before the
        // store goes.
        km::store::IRecurrenceExpander::setRegistered(nullptr);
        km::store::IOccurrenceExpander::setRegistered(nullptr);
        ParisStoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // ASSERT_TRUE returns from this helper only. A failed save marks the test as failed, but the
    // caller carries on.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    qint64 count(const char *entity)
    {
        km::ostore::FetchRequest request{QString::fromLatin1(entity)};
        // Counts rows of exactly the named entity, so rows of entities derived from it don't raise
        // the number.
        request.includesSubentities = false;
        return ctx()->count(request);
    }

    KMCalCalendar *calendar() { return m_rows.calendar(); }
    ObjectRef<KMCalEvent> event(const QString &title, Date start, Date end, bool allDay = false)
    {
        return m_rows.event(title, start, end, allDay);
    }
    // A series from 10 March, 10:00 to 11:00. Recurrence type 0 with interval 1 repeats daily: the
    // third occurrence is expected on 12 March.
    ObjectRef<KMCalEvent> series(const QString &title)
    {
        auto e = event(title, at(3, 10, 10), at(3, 10, 11));
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(0);
        rule->setInterval(1);
        e->setRecurrenceRuleFixRule(rule.get(), true);
        return e;
    }
    ObjectRef<KMCalTask> task(const QString &title, TaskDate start = {}, TaskDate due = {})
    {
        auto t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setDueDateIncludesTime(due.includesTime);
        t->setDueDate(due.date);
        t->setStartDateIncludesTime(start.includesTime);
        t->setStartDate(start.date);
        return t;
    }
    ObjectRef<> note(const QString &title)
    {
        ObjectRef<> n = ctx()->insert(QStringLiteral("KMCalNote"));
        n->setValue(u"title", title);
        return n;
    }
    static AlmanderID idOf(const ManagedObject *o) { return AlmanderID::AlmanderIDFromObject(o); }

    // Pastes with both blocks and answers the new events and tasks.
    struct Pasted {
        // References rather than bare pointers, so the pasted objects stay alive for the checks
        // after paste() has returned.
        QList<ObjectRef<KMCalEvent>> events;
        QList<ObjectRef<KMCalTask>> tasks;
    };
    static Pasted paste(double selectedTime)
    {
        Pasted pasted;
        // The blocks write into a local through references, so this relies on them running before
        // the call returns.
        BXMenuController::_pasteBXItemsWithSelectedTimeApplyTaskBlockApplyEventBlock(
            selectedTime, [&](KMCalTask *t) { pasted.tasks.append(t); },
            [&](KMCalEvent *e) { pasted.events.append(e); });
        return pasted;
    }
    // Saves, copies the row of source alone and pastes it.
    Pasted copyRowAndPaste(const ManagedObject *source, double selectedTime)
    {
        // Saved first so that the copied identifier belongs to a stored row. EXPECT is used
        // because ASSERT can't return from a function with a result.
        EXPECT_TRUE(store()->saveChanges().isNull());
        BXMenuController::copyItemRows({idOf(source)});
        return paste(selectedTime);
    }

    // Given a function instead of the context, because members are constructed before SetUp runs.
    km::test::EventRows m_rows{[this] { return ctx(); }};
};

// ---- the menu ----

class CountingMenuController : public BXMenuController {
public:
    // Counts the calls of the two hooks, to show that the menu is built lazily and that the load
    // hook runs once per build.
    CountingMenuController() : BXMenuController(QStringLiteral("EmptyMenuController")) {}
    int built = 0;
    int loaded = 0;

protected:
    std::unique_ptr<QMenu> buildMenu() override
    {
        ++built;
        auto menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Paste"));
        return menu;
    }
    void menuDidLoad() override { ++loaded; }
};

TEST(BXMenuControllerMenuTest, MenuIsBuiltOnceOnFirstUse)
{
    CountingMenuController controller;
    EXPECT_EQ(controller.built, 0);
    QMenu *menu = controller.menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(controller.menu(), menu);
    EXPECT_EQ(controller.built, 1);
    EXPECT_EQ(controller.loaded, 1);
    EXPECT_EQ(menu->objectName(), QStringLiteral("EmptyMenuController"));
    EXPECT_EQ(menu->actions().size(), 1);

    // The base builds nothing: a menu set before stays, and its hooks do nothing.
    BXMenuController base;
    // The base class's own buildMenu is not overridden here, so the menu returned below can come
    // only from setMenu.
    auto *own = new QMenu;
    base.setMenu(own);
    EXPECT_EQ(base.menu(), own);
    EXPECT_FALSE(base.deleteItems());
    QObject target;
    base.setTarget(&target);
    EXPECT_EQ(base.target(), &target);
}

// ---- copy ----

TEST_F(MenuPasteTest, FormatsAfterACopy)
{
    auto lunch = event(QStringLiteral("Lunch"), at(3, 10, 12), at(3, 10, 13));
    auto call = task(QStringLiteral("Call Anna"), {}, {at(3, 11, 9)});
    auto memo = note(QStringLiteral("Memo"));
    save();
    // The lists are compared as a whole, so the order of the formats counts as well as their
    // presence.
    const QStringList snapshotTypes = {T::kCalendarItemType, T::kStringType, T::kRTFType};
    const QStringList identifierTypes = {AlmanderID::kPasteboardType};
    struct Case {
        const char *name;
        std::function<void()> copy;
        QStringList types;
        QStringList titles; // of the snapshots, in order
    } cases[] = {
        {"rows of an event and a task", [&] { BXMenuController::copyItemRows({idOf(lunch.get()), idOf(call.get())}); },
         snapshotTypes, {"Lunch", "Call Anna"}},
        {"no rows clear the clipboard", [] { BXMenuController::copyItemRows({}); }, {}, {}},
        {"a note row and an unknown row copy nothing",
         [&] {
             BXMenuController::copyItemRows({idOf(memo.get()), AlmanderID::AlmanderIDFromUUID(QUuid::createUuid())});
         },
         {}, {}},
        {"no snapshots leave the clipboard as it was", [] { BXMenuController::copyBXItems({}); }, {"text/plain"}, {}},
        {"snapshots in the dictionary form",
         [&] { BXMenuController::copyBXItems({BXCalendarItem::calendarEventForCoreDataEvent(lunch.get())}); },
         snapshotTypes, {"Lunch"}},
        {"typed snapshots go as identifiers",
         [&] { BXMenuController::copyBXItems({BXEvent::initWithKMCalEvent(lunch.get()), nullptr}); }, identifierTypes, {}},
    };
    // Each case starts from a clipboard holding plain text. That separates a copy that clears it
    // (no types left) from one that does not touch it (text/plain remains).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clipboard()->setText(QStringLiteral("before"));
        c.copy();
        EXPECT_EQ(BXMenuControllerPasteboard::currentTypes(), c.types);
        QStringList titles;
        // Identifiers are not snapshots, so for the case with typed snapshots this list is empty
        // while the type is present.
        for (const BXCalendarItemPtr &item : BXMenuControllerPasteboard::currentItems())
            titles << T::itemTitle(*item);
        EXPECT_EQ(titles, c.titles);
        if (c.types == snapshotTypes) {
            const QString text = clipboard()->mimeData()->text();
            const QByteArray rtf = clipboard()->mimeData()->data(T::kRTFType);
            for (const QString &title : c.titles) {
                // In the plain text each title is followed by a line break, including the last
                // one. The rich text is searched for the bare title, as its markup may surround
                // it.
                EXPECT_TRUE(text.contains(title + u'\n')) << text.toStdString();
                EXPECT_TRUE(rtf.contains(title.toUtf8())) << rtf.constData();
            }
        }
    }
    // Copying the same event twice keeps both identifiers in order; repeats are dropped at the
    // paste, not here.
    BXMenuController::copyBXItems({BXEvent::initWithKMCalEvent(lunch.get()), BXEvent::initWithKMCalEvent(lunch.get())});
    EXPECT_EQ(BXMenuControllerPasteboard::currentIdentifiers(), (QList<AlmanderID>{idOf(lunch.get()), idOf(lunch.get())}));
}

TEST_F(MenuPasteTest, CanPasteAnswers)
{
    auto lunch = event(QStringLiteral("Lunch"), at(3, 10, 12), at(3, 10, 13));
    auto call = task(QStringLiteral("Call Anna"), {}, {at(3, 11, 9)});
    save();
    // 17 MiB, shared by reference with the case below. Its format is still reported, but nothing
    // in it is offered as an event or a task.
    QByteArray oversized(17 * 1024 * 1024, 'x');
    struct Case {
        const char *name;
        std::function<void()> fill;
        bool any, event, task, systemEvent;
    } cases[] = {
        {"a copied task and event", [&] { BXMenuController::copyItemRows({idOf(call.get()), idOf(lunch.get())}); },
         true, true, true, false},
        {"only copied tasks", [&] { BXMenuController::copyItemRows({idOf(call.get())}); }, true, false, true, false},
        {"only identifiers", [&] { BXMenuController::copyBXItems({BXEvent::initWithKMCalEvent(lunch.get())}); },
         true, false, false, false},
        {"plain text", [] { clipboard()->setText(QStringLiteral("Lunch")); }, false, false, false, false},
        {"an empty clipboard", [] { clipboard()->clear(); }, false, false, false, false},
        {"garbage under the item type", [] { putOnClipboard(T::kCalendarItemType, QByteArray("\xd9\xd9\xf7junk", 7)); },
         true, false, false, false},
        {"an oversized archive", [&] { putOnClipboard(T::kCalendarItemType, oversized); }, true, false, false, false},
        {"an archive of another snapshot class",
         [] {
             putOnClipboard(T::kCalendarItemType,
                            km::KeyedArchiver::archivedData(*BXIntermediaryObject::init<BXCalendar>()));
         },
         true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.fill();
        // Without an argument the answer goes by the format alone, so even garbage under the item
        // type gives true. With an entity name the snapshots themselves are looked at, so garbage,
        // another class and bare identifiers all give false.
        EXPECT_EQ(BXMenuController::canPasteType(), c.any);
        EXPECT_EQ(BXMenuController::canPasteType(QStringLiteral("KMCalEvent")), c.event);
        EXPECT_EQ(BXMenuController::canPasteType(QStringLiteral("KMCalTask")), c.task);
        EXPECT_EQ(BXMenuController::canPasteType(QStringLiteral("KMCalEventEK")), c.systemEvent);
    }
}

// ---- paste ----

TEST_F(MenuPasteTest, EventsLandOnTheChosenDayAtTheirOwnTime)
{
    auto root = series(QStringLiteral("Stand-up"));
    save();
    // The range from 10 to 14 March holds the occurrences of the 10th, 11th, 12th and 13th, so
    // rows[2] is the one of 12 March.
    const auto rows = KMSeriesExpander::OccurrencesForEvent(root.get(), timeAt(3, 10, 0), timeAt(3, 14, 0), {});
    ASSERT_GE(rows.size(), 3);
    ObjectRef<> occurrence = rows[2];
    // Detaches the occurrence of 13 March from the series. It comes after the expansion, so the
    // rows above were taken from the unchanged series.
    ObjectRef<> exception(KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), root.get(), at(3, 13, 10)));
    ASSERT_TRUE(exception);
    save();

    struct Case {
        const char *name;
        // A function, so that each source is created only when its case runs; the occurrence and
        // the exception made above are handed out as they are.
        std::function<ObjectRef<>()> source;
        // Of a chosen moment only the day matters: 20 March 18:45 puts an event of 10:00 at 10:00
        // on the 20th.
        double selected;
        // Timed events keep their length in seconds: 28 March 23:00 plus 7200 seconds ends at
        // 01:00 on the 29th. All-day events keep their number of days instead. The 29th has 23
        // hours, so 00:00 to 23:59:59 is 82799 seconds there against 86399 on 10 March, and adding
        // the old length would run into the 30th.
        Date start, end;
        bool repeats;
    } cases[] = {
        {"no time chosen: an exact copy", [&] { return ObjectRef<>(event("Review", at(3, 10, 10), at(3, 10, 11))); },
         kNoTime, at(3, 10, 10), at(3, 10, 11), false},
        {"another day: its own time of day and length",
         [&] { return ObjectRef<>(event("Review", at(3, 10, 10), at(3, 10, 11, 30))); }, timeAt(3, 20, 18, 45),
         at(3, 20, 10), at(3, 20, 11, 30), false},
        {"across midnight onto the day the clocks change: same length",
         [&] { return ObjectRef<>(event("Night", at(3, 10, 23), at(3, 11, 1))); }, timeAt(3, 28, 12),
         at(3, 28, 23), Date(at(3, 28, 23).seconds() + 7200), false},
        {"all-day onto the day the clocks change: still one day",
         [&] { return ObjectRef<>(event("Holiday", at(3, 10, 0), at(3, 10, 23, 59, 59), true)); }, timeAt(3, 29, 12),
         at(3, 29, 0), at(3, 29, 23, 59, 59), false},
        {"two all-day days onto the change: still two",
         [&] { return ObjectRef<>(event("Trip", at(3, 10, 0), at(3, 11, 23, 59, 59), true)); }, timeAt(3, 28, 9),
         at(3, 28, 0), at(3, 29, 23, 59, 59), false},
        {"a series onto another day keeps repeating", [&] { return ObjectRef<>(root); }, timeAt(3, 20, 8),
         at(3, 20, 10), at(3, 20, 11), true},
        {"one occurrence: a single event", [&] { return occurrence; }, kNoTime, at(3, 12, 10), at(3, 12, 11), false},
        {"a detached occurrence: a single event", [&] { return exception; }, timeAt(3, 25, 7), at(3, 25, 10),
         at(3, 25, 11), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<> source = c.source();
        const Pasted pasted = copyRowAndPaste(source.get(), c.selected);
        ASSERT_EQ(pasted.events.size(), 1);
        ASSERT_TRUE(pasted.tasks.isEmpty());
        KMCalEvent *copy = pasted.events.first().get();
        EXPECT_NE(copy, source.get());
        // The test does not save after the paste, so a permanent identifier shows that the paste
        // did.
        EXPECT_FALSE(copy->objectID().isTemporary()) << "saved";
        // Whatever the source was, an occurrence and a detached exception included, the copy is a
        // plain event.
        EXPECT_EQ(copy->entity()->name(), QStringLiteral("KMCalEvent"));
        // Read by name because the source is held as a general managed object and is not in each
        // case a KMCalEvent.
        EXPECT_EQ(copy->title(), source->value(u"title").toString());
        EXPECT_EQ(copy->calendar(), calendar());
        EXPECT_FALSE(copy->readOnly());
        EXPECT_EQ(copy->startDate(), c.start);
        EXPECT_EQ(copy->endDate(), c.end);
        EXPECT_EQ(copy->hasRecurrence(), c.repeats);
    }
    // The series the occurrences came from still repeats.
    EXPECT_TRUE(root->hasRecurrence());
    // The relation is checked besides the flag, as a paste that moved the rule to the copy would
    // leave the original without one.
    EXPECT_TRUE(root->toOne(u"recurrenceRule"));
}

TEST_F(MenuPasteTest, TasksKeepTheirTimesOfDayAndGaps)
{
    // The due date, if there is one, lands on the chosen day and the start moves by the same
    // number of days; without a due date the start lands there. Start 26 March and due 27 March
    // pasted on the 29th become the 28th and the 29th. A due date without a time ends up at
    // 23:59:59 of its day, a start without one at 00:00.
    struct Case {
        const char *name;
        TaskDate start, due;
        double selected;
        // No value means the copy must lack that date: a paste invents no start, and adds a due
        // date only if the task had neither.
        std::optional<Date> newStart, newDue;
    } cases[] = {
        {"due and start with times, another day", {at(3, 10, 9)}, {at(3, 10, 17)}, timeAt(3, 20, 8), at(3, 20, 9),
         at(3, 20, 17)},
        {"due without a time takes the chosen day", {}, {at(3, 10, 0), false}, timeAt(3, 20, 14), std::nullopt,
         at(3, 20, 23, 59, 59)},
        {"no dates: due on the chosen day", {}, {}, timeAt(3, 20, 14), std::nullopt, at(3, 20, 23, 59, 59)},
        {"start with a time only", {at(3, 10, 9, 30)}, {}, timeAt(3, 20, 15), at(3, 20, 9, 30), std::nullopt},
        {"start without a time only", {at(3, 10, 0), false}, {}, timeAt(3, 20, 15), at(3, 20, 0), std::nullopt},
        {"dated start and due over the change of clocks keep their days", {at(3, 26, 0), false},
         {at(3, 27, 0), false}, timeAt(3, 29, 10), at(3, 28, 0), at(3, 29, 23, 59, 59)},
        {"dated start before a timed due on the change of clocks", {at(3, 10, 0), false}, {at(3, 10, 15)},
         timeAt(3, 29, 10), at(3, 29, 0), at(3, 29, 15)},
        {"no time chosen: the same dates", {at(3, 10, 9)}, {at(3, 10, 17)}, kNoTime, at(3, 10, 9), at(3, 10, 17)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto source = task(QStringLiteral("Report"), c.start, c.due);
        const Pasted pasted = copyRowAndPaste(source.get(), c.selected);
        ASSERT_EQ(pasted.tasks.size(), 1);
        ASSERT_TRUE(pasted.events.isEmpty());
        KMCalTask *copy = pasted.tasks.first().get();
        EXPECT_NE(copy, source.get());
        EXPECT_FALSE(copy->objectID().isTemporary()) << "saved";
        EXPECT_EQ(copy->title(), QStringLiteral("Report"));
        // Days are what is kept, not hours. A start on 10 March 00:00 with a due time of 15:00
        // lies 15 hours before it; on 29 March the same wall-clock times are 14 hours apart.
        EXPECT_EQ(copy->startDate(), c.newStart);
        EXPECT_EQ(copy->dueDate(), c.newDue);
        // Compared with the source instead of the table, so the paste must carry both flags over
        // unchanged.
        EXPECT_EQ(copy->dueDateIncludesTime(), source->dueDateIncludesTime());
        EXPECT_EQ(copy->startDateIncludesTime(), source->startDateIncludesTime());
    }
}

TEST_F(MenuPasteTest, MixedItemsPasteEachOnceAndNotesNever)
{
    auto lunch = event(QStringLiteral("Lunch"), at(3, 10, 12), at(3, 10, 13));
    auto call = task(QStringLiteral("Call Anna"), {}, {at(3, 11, 9)});
    auto memo = note(QStringLiteral("Memo"));
    save();
    // The note goes only as an identifier: rows copy events and tasks alone.
    BXMenuController::copyItemRows({idOf(lunch.get()), idOf(call.get()), idOf(lunch.get()), idOf(memo.get())});
    // Lunch is copied twice and stays twice, Call Anna once, and the memo is left out.
    EXPECT_EQ(BXMenuControllerPasteboard::currentItems().size(), 3);
    const qint64 notes = count("KMCalNote");

    QList<KMCalTask *> viaTaskBlock;
    // A caller interested in tasks alone still gets the whole clipboard pasted; the missing block
    // means only that nobody is told about the event.
    BXMenuController::pasteBXTasksWithSelectedTimeApplyBlock(timeAt(3, 20, 8),
                                                             [&](KMCalTask *t) { viaTaskBlock.append(t); });
    EXPECT_EQ(count("KMCalEvent"), 2) << "the event was pasted once, also without an event block";
    ASSERT_EQ(viaTaskBlock.size(), 1);
    // The task was due on 11 March at 09:00 and keeps that time on the 20th.
    EXPECT_EQ(viaTaskBlock.first()->dueDate(), at(3, 20, 9));

    // Here the event goes as an identifier, twice. The calendar and the null entry contribute
    // nothing, so a single event is added: the count goes from 2 to 3 and the tasks stay at 2, the
    // original and the earlier copy.
    BXMenuController::copyBXItems({BXEvent::initWithKMCalEvent(lunch.get()), BXEvent::initWithKMCalEvent(lunch.get()),
                                   BXIntermediaryObject::init<BXCalendar>(), std::shared_ptr<BXIntermediaryObject>()});
    BXMenuController::pasteBXItemsWithSelectedTime(kNoTime);
    EXPECT_EQ(count("KMCalEvent"), 3);
    EXPECT_EQ(count("KMCalTask"), 2);

    // The dictionary form goes as a snapshot again, so this covers the other clipboard format with
    // an event block.
    BXMenuController::copyBXItems({BXCalendarItem::calendarEventForCoreDataEvent(lunch.get())});
    QList<KMCalEvent *> viaEventBlock;
    BXMenuController::pasteBXEventsWithSelectedTimeApplyBlock(kNoTime, [&](KMCalEvent *e) { viaEventBlock.append(e); });
    EXPECT_EQ(viaEventBlock.size(), 1);
    // Compared with the count taken before the first paste, so it covers all three pastes.
    EXPECT_EQ(count("KMCalNote"), notes);
}

TEST_F(MenuPasteTest, OutsideContentPastesNothing)
{
    auto lunch = event(QStringLiteral("Lunch"), at(3, 10, 12), at(3, 10, 13));
    auto gone = event(QStringLiteral("Gone"), at(3, 10, 14), at(3, 10, 15));
    auto memo = note(QStringLiteral("Memo"));
    save();
    // The text is taken while the row still exists; after the deletion and save it is a
    // well-formed identifier that leads nowhere.
    const QString goneID = idOf(gone.get()).stringValue();
    ctx()->deleteObject(gone.get());
    save();
    // Wraps the strings in a valid archive, so that a refusal must come from the identifiers
    // themselves and not from the wrapping.
    const auto identifiers = [](const QVariantList &strings) {
        putOnClipboard(AlmanderID::kPasteboardType, km::KeyedArchiver::archivedData(QVariant(strings)));
    };
    struct Case {
        const char *name;
        std::function<void()> fill;
    } cases[] = {
        {"garbage under the item type", [] { putOnClipboard(T::kCalendarItemType, QByteArray("\xbf\xff\x00junk", 7)); }},
        {"an oversized archive", [] { putOnClipboard(T::kCalendarItemType, QByteArray(17 * 1024 * 1024, '\0')); }},
        {"an archive of another class",
         [] {
             putOnClipboard(T::kCalendarItemType,
                            km::KeyedArchiver::archivedData(*BXIntermediaryObject::init<BXCalendar>()));
         }},
        {"an array of numbers", [] { putOnClipboard(T::kCalendarItemType, km::KeyedArchiver::archivedData(QVariantList{1, 2})); }},
        {"garbage identifiers", [] { putOnClipboard(AlmanderID::kPasteboardType, QByteArray("M:::KMCalEvent")); }},
        {"identifiers that do not parse", [&] { identifiers({QStringLiteral("M:::KMCalEvent:::../etc"), QStringLiteral("R:::")}); }},
        {"an identifier of a deleted event", [&] { identifiers({goneID}); }},
        {"an identifier of a note", [&] { identifiers({idOf(memo.get()).stringValue()}); }},
        {"an unknown snapshot",
         [] { BXMenuController::copyBXItems({BXCalendarItem::initWithItemDictionary({{"objectType", "KMCalEvent"}})}); }},
        {"plain text", [&] { clipboard()->setText(idOf(lunch.get()).stringValue()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.fill();
        // The chosen day is a real one, so an item that got through would be moved and counted
        // like an ordinary paste.
        const Pasted pasted = paste(timeAt(3, 20, 8));
        EXPECT_TRUE(pasted.events.isEmpty());
        EXPECT_TRUE(pasted.tasks.isEmpty());
        // Lunch is the one event left and the memo the one note. The store is shared by all cases,
        // so a stray row would also upset those that follow.
        EXPECT_EQ(count("KMCalEvent"), 1);
        EXPECT_EQ(count("KMCalNote"), 1);
    }
}

// Records the events a save hands to the system calendars, as they are at that moment.
class RecordingBridge : public km::test::FakeEventKitBridge {
public:
    // Values are copied out instead of keeping the object, because the object may change or go
    // once the save is over.
    struct Inserted {
        QString entity, title;
        std::optional<Date> start, end;
        km::ostore::ObjectID calendar;
    };
    void insertObjectsIntoEKStore(const km::ostore::ObjectList &objects) override
    {
        // The base still handles the call, which keeps its own list of calls complete for the
        // check of "insert 1" and "commit".
        FakeEventKitBridge::insertObjectsIntoEKStore(objects);
        for (const ObjectRef<> &o : objects)
            if (auto *e = dynamic_cast<KMCalEvent *>(o.get()))
                inserted.append({e->entity()->name(), e->title(), e->startDate(), e->endDate(),
                                 e->calendar() ? e->calendar()->objectID() : km::ostore::ObjectID()});
    }
    QList<Inserted> inserted;
};

// The system calendars holding one event: a lookup caches it into the lookup's temporary store,
// with the values of its cached row.
class OneSystemEvent : public km::store::IEventKitItemSource {
public:
    // The row is not owned and must outlive this source.
    explicit OneSystemEvent(KMCalEvent *cachedRow) : m_row(cachedRow) {}
    bool enabledEvents() const override { return true; }
    km::ostore::ObjectList eventsWithStartDateEndDate(Date, Date, const std::optional<km::ostore::ObjectList> &,
                                                      KMCalCalendarStore *) override
    {
        return {};
    }
    ManagedObject *ekObjectWithIdentifier(const AlmanderID &identifier, KMCalTemporaryCalendarStore *store) override
    {
        // Another identifier finds nothing, so a paste succeeds only if it asks for the very event
        // that was copied.
        if (identifier.safeIdentifier() != m_row->externalIdentifier())
            return nullptr;
        // The object is created in the store passed in, not in the one that holds the cached row,
        // so later changes to it leave that row alone.
        auto *e = dynamic_cast<KMCalEvent *>(store->insertTemporaryObjectOfType(QStringLiteral("KMCalEventEK")));
        e->setTitle(m_row->title());
        e->setIsAllDay(m_row->isAllDay());
        e->setStartDate(m_row->startDate());
        e->setEndDate(m_row->endDate());
        e->setExternalIdentifier(m_row->externalIdentifier());
        // A relation has to join objects of the same store, so the calendar is looked up again
        // there by its object ID.
        e->setToOne(u"calendar", store->objectWithID(m_row->calendar()->objectID()));
        return e;
    }
    ManagedObject *calendarWithObjectURI(const QUrl &, KMCalCalendarStore *) override { return nullptr; }
    void deleteCalendar(ManagedObject *, KMCalCalendarStore *) override {}
    bool updateEventForSpan(ManagedObject *, int, km::Error *) override { return false; }
    bool deleteEventForSpan(ManagedObject *, int) override { return true; }

private:
    KMCalEvent *m_row;
};

TEST_F(MenuPasteTest, SystemEventPastedOntoAnotherDayGoesToItsCalendar)
{
    // The cached row of a system event, made as the cache fill makes them.
    store()->setIsEventKitControllerOperation(true);
    // The calendar and the event below are inserted and saved while the store is marked as being
    // in a controller operation. The mark is removed before the paste, which then runs as an
    // ordinary user's change.
    ManagedObject *system = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendarEK"));
    ASSERT_TRUE(system);
    system->setValue(u"title", QStringLiteral("Home"));
    auto *row = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK")));
    ASSERT_TRUE(row);
    row->setTitle(QStringLiteral("Dentist"));
    row->setIsAllDay(false);
    row->setStartDate(at(3, 10, 10));
    row->setEndDate(at(3, 10, 10, 45));
    row->setExternalIdentifier(QStringLiteral("dentist-1"));
    row->setToOne(u"calendar", system);
    save();
    store()->setIsEventKitControllerOperation(false);
    // Created and registered after the cached row was saved, so it records just what the paste
    // hands over.
    RecordingBridge bridge;
    OneSystemEvent source(row);
    km::store::IEventKitBridge::setRegistered(&bridge);
    km::store::IEventKitItemSource::setRegistered(&source);

    BXMenuController::copyItemRows({idOf(row)});
    EXPECT_TRUE(BXMenuController::canPasteType(QStringLiteral("KMCalEvent")));
    QStringList pastedTitles;
    BXMenuController::pasteBXEventsWithSelectedTimeApplyBlock(timeAt(3, 24, 16),
                                                              [&](KMCalEvent *e) { pastedTitles << e->title(); });
    EXPECT_EQ(pastedTitles, QStringList{"Dentist"});
    // The save handed one new system event on the new day in the same calendar to the system
    // calendars, and committed; the database keeps only the cached row.
    EXPECT_EQ(bridge.calls(), (QStringList{"insert 1", "commit"}));
    ASSERT_EQ(bridge.inserted.size(), 1);
    EXPECT_EQ(bridge.inserted[0].entity, QStringLiteral("KMCalEventEK"));
    EXPECT_EQ(bridge.inserted[0].title, QStringLiteral("Dentist"));
    // The choice was 24 March at 16:00; the event keeps its own 10:00 and its 45 minutes.
    EXPECT_EQ(bridge.inserted[0].start, at(3, 24, 10));
    EXPECT_EQ(bridge.inserted[0].end, at(3, 24, 10, 45));
    EXPECT_EQ(bridge.inserted[0].calendar, system->objectID());
    EXPECT_EQ(count("KMCalEventEK"), 1);

    // Both registered objects are locals of this test. The source is withdrawn and the fixture's
    // own bridge put back before they go out of scope.
    km::store::IEventKitItemSource::setRegistered(nullptr);
    km::store::IEventKitBridge::setRegistered(&eventKit);
}

} // namespace
