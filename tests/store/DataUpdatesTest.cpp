/*
 * Builds small databases for the update tests, runs one step or the whole chain on them, and
 * collects what was logged. SetUp registers a fake bridge and a fake backup, which the code under
 * test reaches through their interfaces. Tests insert objects with the helpers, save, run, and
 * then read the same objects or fetch again.
 */
#include "DataUpdatesTest.h"
#include "support/LoggedLines.h"

#include "model/KMAbstractSyncInfo.h"
#include "platform/base/Log.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLVDataUpdatesRun.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace dataupdates {

// The flags are noted before anything can fail, so failed attempts are listed too. Originals are
// removed only after the backup has succeeded.
km::Error ArchivingBackup::archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData)
{
    calls << QList<bool>{deletingOriginal, automaticBackup, backupAllData};
    km::Error error;
    auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    if (!coordinator || !coordinator->checkpointAndBackup(destination, &error))
        return error ? error : km::Error::make(QStringLiteral("ArchivingBackup"), 1, QStringLiteral("no database"));
    if (deletingOriginal)
        for (const QString &path : KMCalCalendarStore::DatabaseFilePaths())
            QFile::remove(path);
    return {};
}

// The base class comes first because the backup path lies in the container it prepares.
void DataUpdatesTest::SetUp()
{
    StoreTest::SetUp();
    km::store::IEventKitBridge::setRegistered(&bridge);
    backup.destination = containerPath(QStringLiteral("backup.almanderdata"));
    km::store::IBackup::setRegistered(&backup);
}

void DataUpdatesTest::TearDown()
{
    km::store::IBackup::setRegistered(nullptr);
    StoreTest::TearDown();
}

ObjectRef<> DataUpdatesTest::make(const QString &entity, const QVariantMap &values)
{
    ObjectRef<> o = ctx()->insert(entity);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        o->setValue(it.key(), it.value());
    return o;
}

// A failed assertion ends only this helper; the calling test goes on.
void DataUpdatesTest::save()
{
    const km::Error error = store()->saveChanges();
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
}

// The entity of the record follows from the item, so one helper serves notes, tasks, groups and
// calendars.
ObjectRef<> DataUpdatesTest::record(ManagedObject *item, ManagedObject *account, const QVariantMap &values)
{
    ObjectRef<> r = make(KMAbstractSyncInfo::syncInfoClassForObject(item), values);
    r->setToOne(u"account", account);
    item->addToMany(u"syncInfo", r.get());
    return r;
}

ObjectRef<> DataUpdatesTest::attachment(ManagedObject *item, const QString &path)
{
    ObjectRef<> a = make(QStringLiteral("KMCalAttachmentInfo"));
    a->setValue(u"relationshipPath", path);
    item->addToMany(u"attachments", a.get());
    return a;
}

ObjectRef<> DataUpdatesTest::note(const QString &text, const QVariantMap &values)
{
    ObjectRef<> n = make(QStringLiteral("KMCalNote"), values);
    ObjectRef<> container = make(QStringLiteral("NotesContainer"), {{"notes", text}});
    n->setToOne(u"notesInfo", container.get());
    return n;
}

// Subentities are left out, so a count covers exactly the named entity. An empty predicate fetches
// all its objects.
ObjectList DataUpdatesTest::all(const QString &entity, const QString &predicate)
{
    KMFetchRequest request(entity);
    request.includesSubentities = false;
    if (!predicate.isEmpty())
        request.predicate = km::pred::Predicate::parse(predicate);
    return KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request);
}

// Steps are numbered from 1 but stored from 0: step 15 is at index 14. The assertion catches a
// list out of order.
void DataUpdatesTest::runStep(int number)
{
    const auto &step = Updates::steps().at(number - 1);
    ASSERT_EQ(step.number, number);
    KMCalCalendarStoreLVDataUpdatesRun run(store(), std::source_location::current());
    step.perform(run);
}

// The version is written and read back, so the updates start from the value as the metadata
// returns it.
void DataUpdatesTest::runFromRecordedVersion(float version)
{
    store(); // opens the database
    QVariantMap metadata = KMCalCalendarStore::Metadata().value_or(QVariantMap());
    metadata.insert(KMCalCalendarStore::kMetadataLastVersionKey, QVariant::fromValue(version));
    KMCalCalendarStore::SetMetadata(metadata);
    const float recorded =
        KMCalCalendarStore::Metadata().value_or(QVariantMap()).value(KMCalCalendarStore::kMetadataLastVersionKey).toFloat();
    ASSERT_EQ(recorded, version);
    Updates::_doActualDataUpdatesStartingAtVersion(store(), recorded);
}

QStringList DataUpdatesTest::linesLoggedBy(const std::function<void()> &fn)
{
    return km::test::linesLoggedBy(containerDir(), QStringLiteral("km.dataupdates.test"), fn);
}

// Strips the level and two bracketed fields, so "INFO: [a][1f] text" becomes "text". Lines of
// another shape stay whole.
QStringList DataUpdatesTest::messagesLoggedBy(const std::function<void()> &fn)
{
    static const QRegularExpression prefix(QStringLiteral("^[A-Z]+: \\[[^\\]]*\\]\\[[0-9a-f]+\\] "));
    QStringList messages;
    for (const QString &line : linesLoggedBy(fn))
        messages << QString(line).remove(prefix);
    return messages;
}

} // namespace dataupdates
