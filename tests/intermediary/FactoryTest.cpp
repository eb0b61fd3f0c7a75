/*
 * Turns store objects into snapshots through the factory and checks which class comes out, what is
 * logged when an object has no mapping, and how the factory is registered for the store to find.
 * The store tests insert unsaved objects, convert them and end with a rollback, so nothing they
 * insert is saved. The last test needs no store: it builds snapshots directly and checks the order
 * between different kinds of item.
 */
#include "intermediary/BXEvent.h"
#include "intermediary/BXFactory.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXTask.h"

#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>

using km::Date;

namespace {

// The store classes and the snapshot class each maps to, in the order they are tested.
const QList<std::pair<QString, QString>> kClassMap = {
    {"KMTemplate", "BXTemplate"},         {"KMCalEvent", "BXEvent"},
    {"KMProject", "BXProject"},           {"KMCalTask", "BXTask"},
    {"KMCalNote", "BXNote"},              {"KMCalCalendar", "BXCalendar"},
    {"KMTag", "BXTag"},                   {"KMContext", "BXContext"},
    {"KMSyncAccount", "BXSyncAccount"},   {"KMCalRecurrenceRule", "BXRecurrenceRule"},
    {"KMCalAlarm", "BXAlarm"},            {"KMLocationBookmark", "BXLocationBookmark"},
    {"KMLocation", "BXLocation"},         {"KMSmartGroup", "BXSmartFilter"},
    {"KMCalAttendee", "BXAttendee"},      {"KMBeacon", "BXBeacon"},
};

class FactoryTest : public km::test::StoreTest {
protected:
    // Returns only the lines written while fn runs. It notes the log file's size beforehand and
    // reads from that offset afterwards, because the file may already hold lines from an earlier
    // call.
    QStringList linesLoggedBy(const std::function<void()> &fn)
    {
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns a list.
        EXPECT_TRUE(km::log::startFileLogging(containerDir(), QStringLiteral("km.factory.test")));
        const QString path = km::log::currentLogFilePath();
        const qint64 before = QFileInfo(path).size();
        fn();
        // Buffered lines must reach the file before it is read, or the caller would count too few.
        km::log::flush();
        km::log::stopFileLogging();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        f.seek(before);
        // Empty parts are dropped so that the newline at the end does not count as one more line.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(FactoryTest, EveryEntityGivesItsMappedClassOrNothing)
{
    // A mapping added to the factory but not to the list above fails here. The loop alone would
    // not say that the list is out of step.
    EXPECT_EQ(BXFactory::mappedEntities().size(), kClassMap.size());
    const auto model = store()->managedObjectContext()->coordinator()->model();
    int mapped = 0, unmapped = 0;
    for (const km::ostore::EntityDesc *entity : model->entities()) {
        // Abstract entities cannot have objects of their own.
        if (entity->isAbstract())
            continue;
        km::ostore::ManagedObject *object = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), entity->name());
        if (!object)
            continue; // kept in another store of the container
        QString expected;
        // Matches by kind and not by name, so a subentity expects the snapshot class of its listed
        // ancestor. The first match wins, which makes the list's order matter if one listed class
        // derives from another.
        for (const auto &[storeClass, snapshotClass] : kClassMap)
            if (entity->isKindOf(storeClass)) {
                expected = snapshotClass;
                break;
            }
        const BXIntermediaryObjectPtr snapshot = BXFactory::BXObjectForManagedObject(object);
        if (expected.isEmpty()) {
            EXPECT_FALSE(snapshot) << entity->name().toStdString();
            ++unmapped;
        } else {
            ASSERT_TRUE(snapshot) << entity->name().toStdString();
            EXPECT_EQ(snapshot->archiveClassName(), expected) << entity->name().toStdString();
            ++mapped;
        }
    }
    // Keeps the loop from passing on nothing: if most inserts gave null, every check above would
    // be skipped without a failure. The next line does the same for entities with no mapping.
    EXPECT_GE(mapped, 15);
    EXPECT_GT(unmapped, 0);
    store()->rollbackChanges();
}

TEST_F(FactoryTest, UnmappedObjectLogsItsStackOnce)
{
    // This entity is in neither the list above nor the factory's mapping, so each conversion is
    // refused.
    km::ostore::ManagedObject *record = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMDeletedItem"));
    ASSERT_TRUE(record);
    auto count = [](const QStringList &lines, const char *needle) {
        return std::count_if(lines.begin(), lines.end(), [needle](const QString &l) { return l.contains(QLatin1String(needle)); });
    };
    const QStringList first = linesLoggedBy([&] { EXPECT_FALSE(BXFactory::BXObjectForManagedObject(record)); });
    // The order of the two calls matters. The first may carry the call stack, so only its refusal
    // line is counted; the second must consist of that one line.
    const QStringList second = linesLoggedBy([&] { EXPECT_FALSE(BXFactory::BXObjectForManagedObject(record)); });
    EXPECT_EQ(count(first, "Invalid Managed Object type (KMDeletedItem)"), 1);
    EXPECT_EQ(count(second, "Invalid Managed Object type (KMDeletedItem)"), 1);
    // The process logs the call stack with its first refusal (this test's or an earlier one's).
    EXPECT_EQ(second.size(), 1) << "no call stack after the first time";
    store()->rollbackChanges();
}

TEST_F(FactoryTest, RegisteredAsTheStoresFactory)
{
    BXFactory::registerFactory();
    km::ostore::ManagedObject *task = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask"));
    // Goes through the store's interface and not through BXFactory, the way code that knows only
    // the interface gets its snapshots.
    const km::store::BXObjectPtr snapshot = km::store::IBXFactory::registered()->BXObjectForManagedObject(task, false);
    EXPECT_TRUE(std::dynamic_pointer_cast<BXTask>(snapshot));
    // Registration is shared by the whole process, so it is undone here. The check above does not
    // stop the test on failure, so this line is still reached.
    BXFactory::unregisterFactory();
    EXPECT_EQ(km::store::IBXFactory::registered(), nullptr);
    store()->rollbackChanges();
}

TEST(MixedKindOrder, EventsThenTasksThenNotes)
{
    auto event = BXIntermediaryObject::init<BXEvent>();
    auto task = BXIntermediaryObject::init<BXTask>(), later = BXIntermediaryObject::init<BXTask>();
    auto note = BXIntermediaryObject::init<BXNote>();
    auto tag = BXIntermediaryObject::init<BXTag>();
    task->setDueDate(Date(1000));
    later->setDueDate(Date(2000));
    struct Case {
        // Holds references, so the snapshots above must outlive the table.
        const BXIntermediaryObject &a, &b;
        KMTaskOrderTag context;
        // Kind decides first: event, task, note. Two tasks fall back to their due dates, 1000
        // before 2000, and only there do the cases show Descending turning -1 into 1. A tag is
        // none of the three kinds and sorts before a task.
        int expected;
    } const cases[] = {
        {*event, *task, KMTaskOrderTag::None, -1},      {*task, *event, KMTaskOrderTag::None, 1},
        {*note, *task, KMTaskOrderTag::None, 1},        {*task, *note, KMTaskOrderTag::None, -1},
        {*event, *note, KMTaskOrderTag::None, -1},      {*task, *later, KMTaskOrderTag::None, -1},
        {*task, *later, KMTaskOrderTag::Descending, 1}, {*tag, *task, KMTaskOrderTag::None, -1},
        {*task, *tag, KMTaskOrderTag::None, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareBXItemsByKind(c.a, c.b, c.context), c.expected)
            << c.a.archiveClassName().toStdString() << " vs " << c.b.archiveClassName().toStdString();
}

} // namespace
