// Attachment files through FakeCloud: uploads limited by the upload addresses, downloads confined
// to the account's folder, sizes and failed downloads.
#include "CloudTestSupport.h"

#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountCloud.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace km::test;
using km::ostore::ManagedObject;

namespace {

// A hex digest lets file contents be kept in a set and compared by value in the search for stray
// downloads.
QByteArray sha(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

// A missing or unreadable file gives an empty array, so comparing the result with non-empty
// content also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates a file that is already there. A failed ASSERT_TRUE returns from this
// function alone; the calling test is marked failed but carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

class CloudFilesTest : public CloudTest {
protected:
    // The account's own class (its folder "AS-<user>"), not the store tests' fake, from here on.
    void SetUp() override
    {
        CloudTest::SetUp();
        km::ostore::EntityClassRegistry::add<KMSyncAccountCloud>(SyncOperationKMOnline::kAccountEntity);
    }
    // A task of the account, synced once; its UID on the service.
    QString syncedTask(const QString &title)
    {
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
            // The calendar is made on the first call for an account and reused afterwards, so
            // several tasks of one test share it.
            if (!a->toOne(u"defaultTaskCalendar"))
                a->addDefaultTaskCalendar();
            ManagedObject *calendar = a->toOne(u"defaultTaskCalendar");
            auto *t = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalTask"_qs));
            t->setCalendar(calendar);
            t->setTitle(title);
            // Task and calendar are saved before their pending sync records are added; those
            // records are then saved in a second step.
            EXPECT_FALSE(s->saveChanges());
            a->addSyncInfoForObjectNeedsSync(calendar, 1);
            a->addSyncInfoForObjectNeedsSync(t, 1);
            EXPECT_FALSE(s->saveChanges());
        });
        sync();
        QString uid;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            // The task is fetched again by its title, since the pointer from the first block
            // belongs to that block. The first match wins, so titles within one test must differ.
            const auto found = ItemContainers::fetch(s, u"KMCalTask"_qs, true, u"title == %@"_qs, {title});
            if (!found.isEmpty())
                uid = KMCalCalendarStore::UIDForItemSyncAccount(found.first().get(), s->objectWithID(account));
        });
        // An empty UID means that the sync left the task without a service identity. The
        // attachment records made later need this UID as their "item" link.
        EXPECT_FALSE(uid.isEmpty());
        return uid;
    }
    // Runs one full two-way sync and fails the test if the run reports an error. Output lines are
    // collected when a list is passed.
    void sync(QStringList *lines = nullptr)
    {
        const QVariantMap results = runType(SyncOperation::kFullTwoWay, lines);
        EXPECT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString();
        // The skew grows after the run and is never reset: the first sync of a test runs before
        // any skew is set, the second with 5, the third with 10. The service's clock therefore
        // moves forward between syncs.
        cloud->server().setClockSkew(skew += 5);
    }
    QString folder()
    {
        QString out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            out = dynamic_cast<KMSyncAccount *>(s->objectWithID(account))->resourcesDirectory();
        });
        return out;
    }
    // Local file attachments of the task with their files written; marked changed.
    void attachFiles(const QString &taskTitle, const QMap<QString, QByteArray> &files)
    {
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            ManagedObject *task = ItemContainers::fetch(s, u"KMCalTask"_qs, true, u"title == %@"_qs, {taskTitle}).value(0).get();
            // value(0) gives a null reference when no task has the title. The assertion then
            // leaves the lambda before the null pointer can be used.
            ASSERT_TRUE(task);
            auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
            for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
                auto *att = dynamic_cast<KMCalAttachmentInfo *>(
                    KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalAttachmentInfo"_qs));
                att->setCalendarItem(task);
                att->setRelationshipPath(it.key());
                ASSERT_FALSE(s->saveChanges());
                // The sync record is looked up after the save and added only when there is none,
                // so an attachment does not get a second one for the same account.
                if (!KMCalCalendarStore::syncInfoForItemWithAccount(att, a))
                    a->addSyncInfoForObjectNeedsSync(att, 1);
                ASSERT_FALSE(s->saveChanges());
                // The accessor's result is used as the path to write to, whereas the stored value
                // is the bare name set above. With "taken.png" the file ends up in the account's
                // folder.
                writeFile(att->relationshipPath(), it.value());
            }
        });
    }
    // path (stored) of each attachment, by its service uid.
    QMap<QString, QString> storedPaths()
    {
        QMap<QString, QString> out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            for (const auto &o : ItemContainers::fetch(s, u"KMCalAttachmentInfo"_qs, true)) {
                const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(o.get(), s->objectWithID(account));
                // Reads the raw stored value, not the relationshipPath() accessor, so the tests
                // can compare bare names and the ":picture" marker. Attachments that share a uid
                // would overwrite one another in the map.
                out.insert(uid, o->value(u"relationshipPath").toString());
            }
        });
        return out;
    }
    // The type is fixed to "1" whatever the blob holds. The test of size and kind depends on this,
    // as it expects audio for a record that says "1".
    void putAttachment(const QString &uid, const QString &taskUid, const QJsonObject &blob)
    {
        cloud->putRecord(u"attachments"_qs, QJsonObject{{"uid", uid}, {"item", taskUid}, {"type", "1"}, {"blobInfo", blob}});
    }
    double skew = 0;
};

TEST_F(CloudFilesTest, ThreeFilesWithTwoUploadAddressesSendTwoAndTheThirdGoesWithTheNextSync)
{
    syncedTask(u"Trip"_qs);
    const QMap<QString, QByteArray> files{{u"a.png"_qs, "png-a"}, {u"b.m4a"_qs, "m4a-b"}, {u"c.jpg"_qs, "jpg-c"}};
    attachFiles(u"Trip"_qs, files);
    cloud->setUploadURLLimit(2);
    QStringList lines;
    sync(&lines);
    // The count covers the whole test, including the sync inside syncedTask, which had no
    // attachments. One request therefore serves three files.
    EXPECT_EQ(cloud->requestsTo(u"/users/getUploadURLs"_qs).size(), 1);
    EXPECT_EQ(cloud->blobs().size(), 2);
    EXPECT_EQ(cloud->records(u"attachments"_qs).size(), 2);
    EXPECT_EQ(lines.filter(u"No upload URL found, unable to upload binary file"_qs).size(), 1);
    // Which two files went up is left open, so the check compares two booleans: "b.m4a" must have
    // type "2" and the other names must not. For "a.png" both sides are false; an "m4a" record of
    // type "1" would give false against true.
    for (const QJsonObject &r : cloud->records(u"attachments"_qs))
        EXPECT_EQ(r.value(u"type").toString() == u"2"_qs, r.value(u"blobInfo").toObject().value(u"fileName").toString() == u"b.m4a"_qs)
            << QJsonDocument(r).toJson().toStdString();

    // With the limit lifted, the file left behind must go up without being marked changed again.
    cloud->setUploadURLLimit(-1);
    sync();
    const QList<QJsonObject> blobs = cloud->blobs();
    // Three blobs in total also means that the first two were not uploaded a second time. The map
    // below is keyed by file name and would hide such duplicates.
    ASSERT_EQ(blobs.size(), 3);
    QMap<QString, QByteArray> uploaded;
    for (const QJsonObject &b : blobs)
        uploaded.insert(b.value(u"fileName").toString(), cloud->blob(b.value(u"blobKey").toString()));
    EXPECT_EQ(uploaded, files);
    const QList<QJsonObject> records = cloud->records(u"attachments"_qs);
    ASSERT_EQ(records.size(), 3);
    for (const QJsonObject &r : records)
        EXPECT_TRUE(r.value(u"blobInfo").toObject().contains(u"blobKey"));

    // Nothing left: a third sync asks for no address.
    sync();
    // Two requests in total, one from each of the earlier syncs that had files to send.
    EXPECT_EQ(cloud->requestsTo(u"/users/getUploadURLs"_qs).size(), 2);
}

TEST_F(CloudFilesTest, DownloadedFilesStayInTheAccountFolderUnderTheirLastNameAndReplaceNothing)
{
    const QString taskUid = syncedTask(u"Inbox"_qs);
    // This file is synced before the service offers a blob of the same name, so "taken.png" is
    // already occupied when the downloads start.
    attachFiles(u"Inbox"_qs, {{u"taken.png"_qs, "local file"}});
    sync();
    const QString dir = folder();
    ASSERT_TRUE(QFileInfo(dir).fileName().startsWith(u"AS-")) << dir.toStdString();
    const QString outside = containerPath(u"outside.png"_qs);
    writeFile(outside, "outside file");
    // The link sits inside the account folder but points outside it. A download that wrote through
    // "link.png" would change the outside file.
    ASSERT_TRUE(QFile::link(outside, dir + u"/link.png"_qs));

    struct Case {
        QString name;
        QString savedAs; // empty: the attachment stays unresolved
    };
    // Path parts are dropped and the last name is kept; a name that is taken gets "-2" before its
    // extension. Names that are empty, dots, or contain control characters stay unresolved, as
    // does the long one: 296 + 4 = 300 characters, above the 255 that common file systems accept.
    const QList<Case> cases = {
        {u"../../x.jpg"_qs, u"x.jpg"_qs},
        {u"/etc/passwd"_qs, u"passwd"_qs},
        {u"a/b/c.png"_qs, u"c.png"_qs},
        {u".."_qs, {}},
        {u"."_qs, {}},
        {QString(), {}},
        {u"nul"_qs + QChar(0) + u"inside.png"_qs, {}},
        {u"tab\tinside.png"_qs, {}},
        {QString(296, u'n') + u".png"_qs, {}},
        {u"taken.png"_qs, u"taken-2.png"_qs},
        {u"link.png"_qs, u"link-2.png"_qs},
    };
    QMap<QString, QByteArray> contents;
    for (int i = 0; i < cases.size(); ++i) {
        // Contents differ by index ("blob 0", "blob 1" and so on), so a file saved under another
        // attachment's name shows up as wrong content.
        const QByteArray bytes = "blob " + QByteArray::number(i);
        const QString uid = u"att-%1"_qs.arg(i);
        putAttachment(uid, taskUid, cloud->putBlob(cases[i].name, bytes));
        contents.insert(uid, bytes);
    }
    // A blob whose body is longer than its size, one without size, one the service does not know.
    const QJsonObject longer = cloud->putBlob(u"long.png"_qs, "12345");
    // The blob was put with 5 bytes, and the body served for it is now 10, so the announced size
    // and the download disagree.
    cloud->setDownloadBody(longer.value(u"blobKey").toString(), "1234567890");
    putAttachment(u"att-long"_qs, taskUid, longer);
    putAttachment(u"att-nosize"_qs, taskUid, cloud->putBlob(u"nosize.png"_qs, "no size"));
    // This key was never put on the service, so the record is valid to list but its file cannot be
    // fetched.
    putAttachment(u"att-unknown"_qs, taskUid,
                  QJsonObject{{"blobKey", "missing"}, {"fileName", "missing.png"}, {"size", 100}});
    QJsonObject noSize = cloud->putBlob(u"nosize2.png"_qs, "x", false);
    putAttachment(u"att-nosize2"_qs, taskUid, noSize);

    sync();
    const QMap<QString, QString> paths = storedPaths();
    for (int i = 0; i < cases.size(); ++i) {
        const QString uid = u"att-%1"_qs.arg(i);
        SCOPED_TRACE(cases[i].name.toStdString());
        if (cases[i].savedAs.isEmpty()) {
            // ":picture" is the stored path of an attachment that has no file yet.
            EXPECT_EQ(paths.value(uid), u":picture"_qs);
        } else {
            EXPECT_EQ(paths.value(uid), cases[i].savedAs);
            EXPECT_EQ(readAll(dir + u'/' + cases[i].savedAs), contents.value(uid));
        }
    }
    EXPECT_EQ(paths.value(u"att-long"_qs), u":picture"_qs);
    // A rejected download must leave nothing under its final name, not even the first 5 bytes.
    EXPECT_FALSE(QFileInfo::exists(dir + u"/long.png"_qs));
    EXPECT_EQ(paths.value(u"att-unknown"_qs), u":picture"_qs);
    // A missing size, unlike a wrong one, does not stop the download.
    EXPECT_EQ(paths.value(u"att-nosize2"_qs), u"nosize2.png"_qs);
    EXPECT_EQ(readAll(dir + u"/taken.png"_qs), QByteArray("local file"));
    EXPECT_EQ(readAll(outside), QByteArray("outside file"));
    // The link must still be a link: neither followed for writing nor replaced by a regular file.
    EXPECT_TRUE(QFileInfo(dir + u"/link.png"_qs).isSymLink());

    // No downloaded content anywhere in the test's root outside the account folder.
    QSet<QByteArray> downloaded;
    for (const QByteArray &b : contents)
        downloaded.insert(sha(b));
    // Hidden files are included so that a stray temporary file with a leading dot is found too.
    // Links are skipped, as their targets are visited under their own paths.
    QDirIterator it(containerDir(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash matters: without it, a sibling folder whose name merely begins with the
        // account folder's name would be skipped as well.
        if (path.startsWith(dir + u'/'))
            continue;
        EXPECT_FALSE(downloaded.contains(sha(readAll(path)))) << path.toStdString();
    }
    // The failed ones are listed again by the next sync and stay unresolved.
    QStringList lines;
    sync(&lines);
    // "att-3" is the ".." entry of the table, counting from 0.
    EXPECT_EQ(storedPaths().value(u"att-3"_qs), u":picture"_qs);
}

TEST_F(CloudFilesTest, TheSizeAndTheKindComeFromTheBlob)
{
    const QString taskUid = syncedTask(u"Sized"_qs);
    // Ten bytes give the expected size. The upper-case extension and the record's type "1" make
    // sure that the kind follows from the file name, without regard to case.
    putAttachment(u"att-s"_qs, taskUid, cloud->putBlob(u"voice.M4A"_qs, "0123456789"));
    sync();
    // Start values that no correct run gives: if the assertion in the block leaves early, the
    // checks below fail too.
    qint64 size = -1;
    unsigned kind = 99;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto *att = dynamic_cast<KMCalAttachmentInfo *>(
            s->sourceObjectForUIDClassTypeSyncAccount(u"att-s"_qs, u"KMCalAttachmentInfo"_qs, s->objectWithID(account)));
        ASSERT_TRUE(att);
        size = att->value(u"fileSize").toLongLong();
        kind = att->attachmentType();
    });
    EXPECT_EQ(size, 10);
    EXPECT_EQ(kind, unsigned(KMCalAttachmentTypeAudio));
}

TEST_F(CloudFilesTest, AttachmentsLimitedToWifiMoveNothingWithoutIt)
{
    const QString taskUid = syncedTask(u"Offline"_qs);
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // Set after syncedTask, so the task itself has already reached the service and only
        // attachments are left to move.
        s->objectWithID(account)->setValue(u"syncAttachmentsViaWifiOnly", true);
        ASSERT_FALSE(s->saveChanges());
    });
    attachFiles(u"Offline"_qs, {{u"local.png"_qs, "local"}});
    putAttachment(u"att-w"_qs, taskUid, cloud->putBlob(u"remote.png"_qs, "remote"));
    QStringList lines;
    sync(&lines);
    EXPECT_TRUE(cloud->requestsTo(u"/users/getUploadURLs"_qs).isEmpty());
    EXPECT_EQ(cloud->records(u"attachments"_qs).size(), 1); // the service's own
    // The one blob is the remote file put above; a second would mean that "local.png" was
    // uploaded.
    EXPECT_EQ(cloud->blobs().size(), 1);
    EXPECT_FALSE(storedPaths().contains(u"att-w"_qs));
    EXPECT_EQ(lines.filter(u"Not syncing Attachments"_qs).size(), 2);
}

TEST_F(CloudFilesTest, AFailedUploadLeavesItsRecordForTheNextSync)
{
    syncedTask(u"Retry"_qs);
    attachFiles(u"Retry"_qs, {{u"retry.png"_qs, "again"}});
    // The fault is not removed before the second sync, which is expected to succeed, so it must be
    // spent after the first upload.
    cloud->server().setFault("POST", "/upload/*", FakeHttpServer::Fault::withStatus(500, {}, 1));
    // sync() itself expects a run without error, so a refused upload must not fail the whole sync.
    sync();
    // A record sent without its file would point to no blob, so it has to be held back together
    // with the upload.
    EXPECT_TRUE(cloud->records(u"attachments"_qs).isEmpty());
    // The record stayed pending: the next sync uploads the file again and sends the record.
    sync();
    const QList<QJsonObject> records = cloud->records(u"attachments"_qs);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(cloud->blob(records.first().value(u"blobInfo").toObject().value(u"blobKey").toString()), QByteArray("again"));
}

} // namespace
