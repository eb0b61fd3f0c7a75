/*
 * Checks how an attachment's stored name is classified and restricted, and how its file on disk
 * follows the record. A file starts in the documents directory or in an account's resource folder;
 * saving places it in the folder of the account that syncs the item's calendar, and deletion takes
 * it away. The fixture provides two account folders, A and B, and a folder outside both whose
 * contents must stay as they are. Records and files are checked separately, because removing an
 * item's files keeps its records, while a file shared by several records has to outlive all but
 * the last.
 */
#include "ItemStoreTest.h"

#include "foundation/FileManagerExpanded.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "support/FakeSyncAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace km::model::test {
namespace {

using km::test::FakeSyncAccount;

class AttachmentTest : public ItemStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before the folders are made in its container.
        ItemStoreTest::SetUp();
        for (const char *folder : {"A", "B", "outside"})
            QDir().mkpath(containerPath(QString::fromLatin1(folder)));
        write(containerPath(QStringLiteral("outside/victim")), "keep");
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // A failed open is a fatal failure but returns only from this helper; the calling test
        // runs on. Opening for writing also replaces earlier contents.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // An account syncing attachments into folder A or B, and a calendar it syncs.
    ObjectRef<> accountCalendar(const char *folder, ObjectRef<FakeSyncAccount> *accountOut = nullptr)
    {
        ObjectRef<FakeSyncAccount> a = account().as<FakeSyncAccount>();
        // Account and folder are configured before the calendar joins, so that later saves find an
        // account that takes attachments and has a place for them.
        a->supported = {QStringLiteral("KMCalAttachmentInfo")};
        a->resources = containerPath(QString::fromLatin1(folder));
        ObjectRef<> c = calendar();
        c->addToMany(u"syncAccounts", a.get());
        if (accountOut)
            *accountOut = a;
        return c;
    }
    ObjectRef<KMCalAttachmentInfo> attachment(ManagedObject *item, const QString &path)
    {
        ObjectRef<KMCalAttachmentInfo> a =
            ctx()->insertAs<KMCalAttachmentInfo>(QStringLiteral("KMCalAttachmentInfo"));
        a->setRelationshipPath(path);
        // Without an item the record has no owner, and its path then resolves to the documents
        // directory.
        if (item)
            a->setCalendarItem(item);
        return a;
    }
    QStringList outsideAndFolders()
    {
        // The snapshot holds the outside file's contents and the names in A and B, directories and
        // links included. It does not descend into subfolders or read the files in A and B, so
        // changes there need a check of their own.
        QStringList state{QString::fromLatin1(read(containerPath(QStringLiteral("outside/victim"))))};
        for (const char *folder : {"A", "B"})
            state << QDir(containerPath(QString::fromLatin1(folder)))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        return state;
    }
};

TEST_F(AttachmentTest, ClassificationAndTitles)
{
    // The type alone does not tell whether there is a file: 3 is given both to a web link and to a
    // text file. The scheme goes before the extension, so the link to song.mp3 is not typed like
    // Memo.M4A, yet a name that merely begins with HTTP is still a file. A leading colon marks a
    // name as unresolved and not a file.
    struct Case {
        QString stored;
        unsigned type;
        bool file, unresolved;
        QString title;
    } cases[] = {
        {QStringLiteral("abPerson:1234"), 0, false, false, QStringLiteral("abPerson:1234")},
        {QStringLiteral("x-coredata://S/KMCalEvent/p4"), 4, false, false, QStringLiteral("p4")},
        {QStringLiteral("https://example.com/song.mp3"), 3, false, false, QStringLiteral("song.mp3")},
        {QStringLiteral("HTTP-notes.txt"), 3, true, false, QStringLiteral("HTTP-notes.txt")},
        {QStringLiteral("Memo.M4A"), 2, true, false, QStringLiteral("Memo.M4A")},
        {QStringLiteral("photo.jpg"), 1, true, false, QStringLiteral("photo.jpg")},
        {QStringLiteral(":documentURL"), 6, false, true, QStringLiteral(":documentURL")},
        {QStringLiteral(":contact"), 0, false, true, QStringLiteral(":contact")},
        {QStringLiteral(":something"), 1, false, true, QStringLiteral(":something")},
        {QStringLiteral("a_asset.p"), 1, true, false, QStringLiteral("a_asset.p")},
        {QStringLiteral("IMG_asset_0001.jpg"), 1, true, false, QStringLiteral("set_0001.jpg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        ObjectRef<KMCalAttachmentInfo> a = attachment(nullptr, c.stored);
        EXPECT_EQ(a->attachmentType(), c.type);
        EXPECT_EQ(a->_isFileAttachment(), c.file);
        EXPECT_EQ(a->isUnresolved(), c.unresolved);
        EXPECT_EQ(a->title(), c.title);
    }
}

TEST_F(AttachmentTest, OnlySingleFileNamesAreStored)
{
    // An absolute path is cut down to its last component, while a relative path that climbs with
    // dots is refused as a whole instead of being shortened to x. Names that denote a folder, are
    // empty or contain a null character are refused too.
    struct Case {
        QString given;
        QString stored; // null: refused, the earlier name stays
    } cases[] = {
        {QStringLiteral("/home/user/Pictures/photo.jpg"), QStringLiteral("photo.jpg")},
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("../x"), QString()},
        {QStringLiteral("a/../../x"), QString()},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("/"), QString()},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        ObjectRef<KMCalAttachmentInfo> a = attachment(nullptr, QStringLiteral("earlier.txt"));
        a->setValue(u"relationshipPath", c.given);
        // The test is for null, not for empty, since a null string is the table's mark for a
        // refusal; the name set earlier must then still be there.
        const QString expected = c.stored.isNull() ? QStringLiteral("earlier.txt") : c.stored;
        EXPECT_EQ(a->relativePath(), expected);
        EXPECT_EQ(a->relationshipPath(), almanderDocumentsDirectory() + u'/' + expected);
    }
}

TEST_F(AttachmentTest, FileFollowsItsNoteToAnotherAccountWithoutReplacingAFileThere)
{
    struct Case {
        bool targetExists;
        QStringList inA, inB;
        QByteArray bContents;
    } cases[] = {{false, {}, {QStringLiteral("report.pdf")}, "mine"},
                 {true, {QStringLiteral("report.pdf")}, {QStringLiteral("report.pdf")}, "theirs"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.targetExists);
        // Both passes use the same file name, so whatever the previous one left would distort the
        // listings.
        for (const char *f : {"A/report.pdf", "B/report.pdf"})
            QFile::remove(containerPath(QString::fromLatin1(f)));
        // The file begins in the documents directory; the first save brings it into A.
        write(almanderDocumentsDirectory() + QStringLiteral("/report.pdf"), "mine");
        if (c.targetExists)
            write(containerPath(QStringLiteral("B/report.pdf")), "theirs");
        ObjectRef<> calA = accountCalendar("A");
        ObjectRef<> calB = accountCalendar("B");
        ObjectRef<> n = note();
        n->setToOne(u"calendar", calA.get());
        ObjectRef<KMCalAttachmentInfo> a = attachment(n.get(), QStringLiteral("report.pdf"));
        save();
        ASSERT_EQ(read(containerPath(QStringLiteral("A/report.pdf"))), "mine");

        n->setToOne(u"calendar", calB.get());
        // Moving the note changes the note and not the attachment, so this gives the attachment a
        // change of its own in the same save.
        a->setValue(u"sequence", 1);
        save();
        // With B free, the file leaves A and arrives as "mine". With the name taken, nothing
        // moves: A keeps its copy and B still reads "theirs".
        EXPECT_EQ(QDir(containerPath(QStringLiteral("A"))).entryList(QDir::Files), c.inA);
        EXPECT_EQ(QDir(containerPath(QStringLiteral("B"))).entryList(QDir::Files), c.inB);
        EXPECT_EQ(read(containerPath(QStringLiteral("B/report.pdf"))), c.bContents);
        ctx()->deleteObject(a.get());
        save();
    }
}

// Names already stored (older data, other writers) are checked again before any file is touched.
TEST_F(AttachmentTest, HostileStoredNamesTouchNothingOutsideTheFolder)
{
    // Both link and dir are acceptable as single names, so a check of the name alone would let
    // them through; what they are on disk has to matter as well.
    QFile::link(containerPath(QStringLiteral("outside/victim")), containerPath(QStringLiteral("A/link")));
    QDir().mkpath(containerPath(QStringLiteral("A/dir")));
    write(containerPath(QStringLiteral("A/dir/inner")), "x");
    // Taken after the link and the directory are made, so they too must survive every pass.
    const QStringList before = outsideAndFolders();
    for (const QString &stored :
         {QStringLiteral("../outside/victim"), QStringLiteral("a/../../outside/victim"), QStringLiteral(".."),
          containerPath(QStringLiteral("outside/victim")), QStringLiteral("link"), QStringLiteral("dir")}) {
        SCOPED_TRACE(stored.toStdString());
        ObjectRef<> calA = accountCalendar("A");
        ObjectRef<> calB = accountCalendar("B");
        ObjectRef<> n = note();
        n->setToOne(u"calendar", calA.get());
        ObjectRef<KMCalAttachmentInfo> a =
            ctx()->insertAs<KMCalAttachmentInfo>(QStringLiteral("KMCalAttachmentInfo"));
        // The ordinary setter would refuse or shorten these names; writing the primitive value
        // puts them into the record unchanged.
        a->setPrimitiveValue(u"relationshipPath", stored);
        a->setCalendarItem(n.get());
        save();
        n->setToOne(u"calendar", calB.get());
        a->setValue(u"sequence", 1);
        save();
        // By now the name has been through a first save and a change of account; removing the
        // item's files and deleting the record are the two remaining ways to reach the disk.
        KMCalCalendarItemCommonMethods::deleteAllAttachmentsForItem(n.get());
        ctx()->deleteObject(a.get());
        save();
        EXPECT_EQ(outsideAndFolders(), before);
        // The snapshot lists dir but not what is in it, so the inner file is checked separately.
        EXPECT_TRUE(QFileInfo(containerPath(QStringLiteral("A/dir/inner"))).exists());
    }
}

TEST_F(AttachmentTest, ItemFileRemovalTakesFilesOnlyAndKeepsTheRecords)
{
    ObjectRef<KMCalTask> t = task(kNow);
    write(almanderDocumentsDirectory() + QStringLiteral("/scan.png"), "png");
    // A file whose name equals the contact reference must stay, because that record is not a file
    // attachment even if such a path exists.
    write(almanderDocumentsDirectory() + QStringLiteral("/abPerson:42"), "not mine");
    ObjectRef<KMCalAttachmentInfo> file = attachment(t.get(), QStringLiteral("scan.png"));
    ObjectRef<KMCalAttachmentInfo> contact = attachment(t.get(), QStringLiteral("abPerson:42"));
    // The files go at once, without a save, and both records stay attached to the task.
    t->deleteAllAttachmentFiles();
    EXPECT_FALSE(QFileInfo::exists(almanderDocumentsDirectory() + QStringLiteral("/scan.png")));
    EXPECT_TRUE(QFileInfo::exists(almanderDocumentsDirectory() + QStringLiteral("/abPerson:42")));
    EXPECT_FALSE(file->isDeleted());
    EXPECT_EQ(t->countOf(u"attachments"), 2);
}

// A copied item's attachment records name the same file: the file goes with the last of them.
TEST_F(AttachmentTest, ASharedFileStaysUntilItsLastRecordGoes)
{
    const QString path = almanderDocumentsDirectory() + QStringLiteral("/plan.pdf");
    write(path, "pdf");
    ObjectRef<KMCalTask> original = task(kNow), copy = task(kNow), other = task(kNow);
    attachment(original.get(), QStringLiteral("plan.pdf"));
    attachment(copy.get(), QStringLiteral("plan.pdf"));
    ObjectRef<KMCalAttachmentInfo> alone = attachment(other.get(), QStringLiteral("alone.pdf"));
    write(almanderDocumentsDirectory() + QStringLiteral("/alone.pdf"), "pdf");
    save();
    // Deleting the task releases its attachment record in the save; the copy's record still names
    // plan.pdf, so the file stays until the copy goes as well.
    ctx()->deleteObject(original.get());
    save();
    EXPECT_TRUE(QFileInfo::exists(path));
    ctx()->deleteObject(copy.get());
    save();
    EXPECT_FALSE(QFileInfo::exists(path));
    // The item's own record still names the file but does not hold it back; only another record
    // would.
    other->deleteAllAttachmentFiles();
    EXPECT_FALSE(QFileInfo::exists(almanderDocumentsDirectory() + QStringLiteral("/alone.pdf")));
    EXPECT_FALSE(alone->isDeleted());
}

TEST_F(AttachmentTest, DeletingAFileAttachmentRemovesItsFileAndRecordsItPerAccount)
{
    ObjectRef<FakeSyncAccount> syncing;
    ObjectRef<> cal = accountCalendar("A", &syncing);
    syncing->objectInfo = QStringLiteral("info");
    write(containerPath(QStringLiteral("A/clip.mp3")), "mp3");
    ObjectRef<> n = note();
    n->setToOne(u"calendar", cal.get());
    ObjectRef<KMCalAttachmentInfo> a = attachment(n.get(), QStringLiteral("clip.mp3"));
    save();
    // The save has made one sync record for the one account, and the uid is put on that.
    ASSERT_EQ(a->countOf(u"syncInfo"), 1);
    a->syncInfo().first()->setValue(u"uid", QStringLiteral("U1"));
    save();
    ctx()->deleteObject(a.get());
    save();
    EXPECT_FALSE(QFileInfo::exists(containerPath(QStringLiteral("A/clip.mp3"))));
    // The deletion entry carries the uid from the sync record, so it has to be set and saved
    // before the attachment is deleted.
    EXPECT_EQ(deletedItems(), QStringList{QStringLiteral("KMCalAttachmentInfo U1 storage-1")});
}

} // namespace
} // namespace km::model::test
