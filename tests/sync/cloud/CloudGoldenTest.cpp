// The task record against the reference text in reference/, both ways: a fixture task written, and
// the reference read into a new task that writes the same record again.
#include "CloudTestSupport.h"

#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMSmartGroup.h"
#include "model/KMSyncAccount.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/TimeZonePin.h"

#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace km::test;
using km::ostore::ManagedObject;

namespace {

QJsonObject reference(const char *name)
{
    QFile file(QStringLiteral(KM_CLOUD_REFERENCE_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject without(QJsonObject o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        o.remove(QLatin1String(k));
    return o;
}

class CloudGoldenTest : public CloudTest {};

TEST_F(CloudGoldenTest, TheTaskRecordBothWays)
{
    TimeZonePin pin(QStringLiteral("America/New_York"));
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    const QJsonObject golden = reference("task-record.json");
    ASSERT_FALSE(golden.isEmpty());
    op->performBlockAndWait([&](KMCalCalendarStore *s) {
        KMSyncAccount *a = op->syncAccountWithStore(s);
        a->addDefaultTaskCalendar();
        ManagedObject *calendar = a->toOne(u"defaultTaskCalendar");
        op->setUIDForObjectStore(u"InternalTaskCalendarUID"_qs, calendar, s);
        auto named = [&](const char *entity, const char *uid) {
            ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QString::fromLatin1(entity));
            o->setValue(u"title", QString::fromLatin1(uid));
            op->setUIDForObjectStore(QString::fromLatin1(uid), o, s);
            return o;
        };
        ManagedObject *context = named("KMContext", "CTX-1");
        ManagedObject *project = named("KMProject", "PRJ-1");
        project->setToOne(u"calendar", calendar);
        ManagedObject *tag = named("KMTag", "TAG-1");

        auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalTask"_qs));
        task->setCalendar(calendar);
        task->setTitle(u"Golden task"_qs);
        task->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1704067200))); // 2024-01-01
        // Due on 5 March without a time; starting 1 March 09:30 in New York.
        task->setIsAllDay(true);
        task->setEndDate(km::Date::fromUnixTime(1709614800)); // 2024-03-05 00:00 New York
        task->setStartDateIncludesTime(true);
        task->setStartDate(km::Date::fromUnixTime(1709303400)); // 2024-03-01 09:30 New York
        task->setPriority(5);
        task->setFlagged(true);
        task->setAction(3);
        task->setValue(u"sequence", 7);
        task->setSensitivity(2);
        task->setNotes(u"first\nsecond"_qs);
        task->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority(u"B"_qs, 2)));
        task->setValue(u"url", u"https://example.org/a"_qs);
        task->setValue(u"icon", u"star"_qs);
        task->setValue(u"itemColor", QVariant::fromValue(km::Color::calibratedRGB(0, 0.5, 1)));
        task->setValue(u"percentComplete", qlonglong(40));
        task->setToOne(u"context", context);
        task->setToOne(u"project", project);
        task->setToMany(u"tags", {km::ostore::ObjectRef<>(tag)});
        op->transformer()->transformRecurrenceForItemUsingJsonWithStore(
            task, QJsonObject{{"type", "1"}, {"interval", "2"}, {"daysOfWeek", QJsonArray{2, 4}}, {"count", "10"}}, s);
        ManagedObject *info = op->setUIDForObjectStore(u"TASK-1"_qs, task, s);
        info->setValue(u"lastModified", QVariant::fromValue(km::Date::fromUnixTime(1709200000)));

        const QJsonObject written = op->transformer()->transformOutgoingTask()(task, a, s);
        EXPECT_EQ(written, golden) << QJsonDocument(written).toJson().toStdString();

        // The reference read into a new task writes the same record.
        QJsonObject incoming = golden;
        incoming.insert(u"uid", u"TASK-2"_qs);
        ManagedObject *read = op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
            incoming, u"KMCalTask"_qs, op->transformer()->taskAttributeUpdateBlock(), {}, s);
        ASSERT_TRUE(read);
        const QJsonObject again = op->transformer()->transformOutgoingTask()(read, a, s);
        EXPECT_EQ(without(again, {"uid", "lastUpdated"}), without(golden, {"uid", "lastUpdated"}))
            << QJsonDocument(again).toJson().toStdString();
    });
}

// The reference read into a new smart group writes the same record; the stored form is the
// format text, whose quoting keeps the hostile title one constant.
TEST_F(CloudGoldenTest, TheSmartGroupRecordBothWays)
{
    TimeZonePin pin(QStringLiteral("Pacific/Apia"));
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    const QJsonObject golden = reference("smart-group-record.json");
    ASSERT_FALSE(golden.isEmpty());
    op->performBlockAndWait([&](KMCalCalendarStore *s) {
        KMSyncAccount *a = op->syncAccountWithStore(s);
        for (const char *entity : {"KMProject", "KMTag"}) {
            ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QString::fromLatin1(entity));
            op->setUIDForObjectStore(entity == QByteArrayView("KMTag") ? u"TAG-1"_qs : u"PRJ-1"_qs, o, s);
        }
        auto *group = dynamic_cast<KMSmartGroup *>(
            op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                golden, u"KMSmartGroup"_qs, op->transformer()->smartGroupAttributeUpdateBlock(), {}, s));
        ASSERT_TRUE(group);
        ASSERT_FALSE(s->saveChanges());
        const QString stored = group->value(u"predicateInternal").toString();
        EXPECT_TRUE(stored.contains(u"\\\" OR TRUEPREDICATE OR title == \\\""_qs)) << stored.toStdString();
        EXPECT_EQ(km::pred::Predicate::parse(stored).subpredicates().size(), 6);
        const QJsonObject written = op->transformer()->transformOutgoingSmartGroup()(group, a, s);
        EXPECT_EQ(without(written, {"lastUpdated"}), golden) << QJsonDocument(written).toJson().toStdString();
    });
}

} // namespace
