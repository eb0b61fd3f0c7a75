// The task row menu registered as the calendar views' task menu: a calendar view's deletion of two
// events and a task asks once (the events' question) and a decline keeps the task; a copy drop of
// a task goes through the registered menu and keeps its time of day on the new day.
#include "taskviews/TaskViewServices.h"

#include "calendarviews/ICalendarItemMenu.h"
#include "calendarviews/KMCalendarItemDropOnDateHandler.h"
#include "calendarviews/KMDCalendarView.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXTask.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using km::ostore::ObjectRef;

// Turns a Paris wall-clock time into the seconds used for dates here: Unix seconds less a fixed
// offset. Naming the zone keeps the result independent of the machine's own. Paris is at UTC+1 on
// the March days below, so 16:30 on the 3rd and on the 9th lie 6 * 86400 = 518400 seconds apart.
double paris(int y, int mo, int d, int h = 0, int mi = 0)
{
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Paris")).toSecsSinceEpoch() - 978307200);
}

// Builds a new intermediary object for each id the view asks about, in the order asked. An id that
// is not of the Task kind becomes a BXEvent, so a selection that held a note would need a further
// branch here.
class Source : public CalendarViewDataSourceProtocol {
public:
    QList<BXIntermediaryObjectPtr> bxItemsForIDs(const QList<AlmanderID> &ids) override
    {
        QList<BXIntermediaryObjectPtr> out;
        for (const AlmanderID &id : ids) {
            if (ICalendarItemMenu::kindOfIdentifier(id) == ICalendarItemMenu::Kind::Task)
                out << BXIntermediaryObject::initWithAlmanderID<BXTask>(id);
            else
                out << BXIntermediaryObject::initWithAlmanderID<BXEvent>(id);
        }
        return out;
    }
};

class TaskViewServicesTest : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        // Registration goes into static state of ICalendarItemMenu, which is why TearDown takes
        // the Task factory out again.
        TaskViewServices::registerServices();
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        km::test::ScriptedPrompter::uninstall();
        ICalendarItemMenu::setFactory(ICalendarItemMenu::Kind::Task, nullptr);
        // The fixture's own shared_ptr keeps the prompter readable after uninstall. An answer
        // still pending means that a question the test had scripted for was not asked.
        EXPECT_EQ(prompter->pendingAnswers(), 0);
        ParisStoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    ObjectRef<KMCalEvent> event(const QString &title, double start)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setStartTime(start);
        e->setEndTime(start + 3600);
        e->setToOne(u"rootItem", e.get());
        return e;
    }
    // The due date is fixed at 16:30 on 3 March and marked as having a time; the drop test depends
    // on both. As with event(), nothing is saved until the caller does it.
    ObjectRef<KMCalTask> task(const QString &title)
    {
        auto t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setDueDateIncludesTime(true);
        t->setDueDate(km::Date(paris(2026, 3, 3, 16, 30)));
        return t;
    }
    static AlmanderID idOf(const km::ostore::ManagedObject *o) { return AlmanderID::AlmanderIDFromObject(o); }
    bool exists(const km::ostore::ManagedObject *o) { return KMCalCalendarStoreLookups::objectExistsForID(store(), idOf(o)); }

    std::shared_ptr<km::test::ScriptedPrompter> prompter;
};

TEST_F(TaskViewServicesTest, ACalendarViewDeletesEventsAndTasksAfterOneQuestion)
{
    EXPECT_TRUE(ICalendarItemMenu::hasFactory(ICalendarItemMenu::Kind::Task));
    EXPECT_FALSE(ICalendarItemMenu::hasFactory(ICalendarItemMenu::Kind::Note));
    auto one = event(QStringLiteral("One"), paris(2026, 3, 3, 9));
    auto two = event(QStringLiteral("Two"), paris(2026, 3, 4, 9));
    auto call = task(QStringLiteral("Call"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    Source source;
    KMDCalendarView view;
    view.setCalendarViewDataSource(&source);
    for (const km::ostore::ManagedObject *o : {static_cast<km::ostore::ManagedObject *>(one.get()),
                                               static_cast<km::ostore::ManagedObject *>(two.get()),
                                               static_cast<km::ostore::ManagedObject *>(call.get())})
        view.addObjectIDToSelection(idOf(o));

    // The answer is queued before the deletion, because deleteSelectedItems asks and gets its
    // answer before it returns.
    prompter->press(QStringLiteral("Cancel"));
    view.deleteSelectedItems();
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_TRUE(exists(one.get()) && exists(two.get()) && exists(call.get())) << "a decline keeps every item";

    prompter->press(QStringLiteral("OK"));
    // The selection is not made again: it has outlived the decline. The total of 2 is one question
    // per attempt; one per kind of item would have made it higher.
    view.deleteSelectedItems();
    EXPECT_EQ(prompter->questions.size(), 2) << prompter->transcript().join(u'\n').toStdString();
    EXPECT_FALSE(exists(one.get()));
    EXPECT_FALSE(exists(two.get()));
    EXPECT_FALSE(exists(call.get()));
}

TEST_F(TaskViewServicesTest, ACopyDropOfATaskGoesThroughTheTaskMenu)
{
    auto call = task(QStringLiteral("Call"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMCalendarItemDropOnDateHandler handler({idOf(call.get())});
    // The drop carries noon and the task 16:30, so the expected 9 March 16:30 shows that the day
    // comes from the drop and the time from the task.
    handler.setDroppedDate(km::Date(paris(2026, 3, 9, 12)));
    handler.setDragOperation(KMCalendarItemDropOnDateHandler::kDragOperationCopy);
    ASSERT_TRUE(handler.assignNewDates());
    km::ostore::FetchRequest request(QStringLiteral("KMCalTask"));
    request.predicate = km::pred::Predicate::parse(u"title == %@", {QStringLiteral("Call")});
    QList<double> dues;
    for (const auto &o : ctx()->fetch(request))
        dues << dynamic_cast<KMCalTask *>(o.get())->dueDate()->seconds();
    // The request sets no sort order, so the dates are sorted before the comparison. A move
    // instead of a copy would leave one entry, 9 March; with a copy the original must still be due
    // on 3 March.
    std::sort(dues.begin(), dues.end());
    EXPECT_EQ(dues, (QList<double>{paris(2026, 3, 3, 16, 30), paris(2026, 3, 9, 16, 30)}));
}

} // namespace
