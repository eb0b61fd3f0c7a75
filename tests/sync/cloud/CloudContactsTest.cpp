// Contact attachments through FakeCloud and a vCard folder: the sync uid in the card, batches by
// count and bytes, per-contact failures, matching and fetching, and cards read back by vobject.
#include "CloudTestSupport.h"

#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "platform/contacts/VCardFolder.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace km::test;
using km::contacts::VCardFolder;
using km::ostore::ManagedObject;

namespace {

// Builds a small vCard with CRLF line ends. padding adds a NOTE of that many one-byte characters,
// which sets the card's size. extra is inserted as it stands, so it must consist of whole lines
// that end in CRLF.
QByteArray card(const QString &uid, const QString &name, int padding = 0, const QString &extra = {})
{
    QString text = u"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\n"_qs.arg(uid, name) + extra;
    if (padding > 0)
        text += u"NOTE:"_qs + QString(padding, u'x') + u"\r\n"_qs;
    text += u"END:VCARD\r\n"_qs;
    return text.toUtf8();
}

// Each test puts cards in a folder, attaches them to a task by UID, runs a full two-way sync and
// then compares the fake cloud, the store and the folder. The sync finds the folder through the
// KMContactsFolder default.
class CloudContactsTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        folder = containerPath(u"contacts"_qs);
        QDir().mkpath(folder);
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(folder, u"KMContactsFolder"_qs);
        // The cache is static, so cards read in an earlier test could otherwise show up here.
        VCardFolder::clearCache();
    }
    void TearDown() override
    {
        // One test takes read access to the folder away. It has to be back before the base class
        // cleans up.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(u"KMContactsFolder"_qs);
        CloudTest::TearDown();
    }
    // The file name need not match the card's UID, because cards are looked up by the UID inside
    // them. The file is closed on return, so its bytes are written before a sync starts.
    void writeCard(const QString &file, const QByteArray &bytes)
    {
        QFile f(folder + u'/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A synced task with one contact attachment per path ("abPerson:<UID>"), marked changed.
    QString taskWithContacts(const QStringList &paths)
    {
        QString uid;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
            // Repeated calls share one calendar but add another task titled "Call" each time.
            if (!a->toOne(u"defaultTaskCalendar"))
                a->addDefaultTaskCalendar();
            ManagedObject *calendar = a->toOne(u"defaultTaskCalendar");
            auto *t = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalTask"_qs));
            t->setCalendar(calendar);
            t->setTitle(u"Call"_qs);
            ASSERT_FALSE(s->saveChanges());
            a->addSyncInfoForObjectNeedsSync(calendar, 1);
            a->addSyncInfoForObjectNeedsSync(t, 1);
            for (const QString &path : paths) {
                auto *att = dynamic_cast<KMCalAttachmentInfo *>(
                    KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalAttachmentInfo"_qs));
                att->setCalendarItem(t);
                att->setRelationshipPath(path);
                ASSERT_FALSE(s->saveChanges());
                // The save may already have given the attachment its sync info, and a second one
                // must not be added.
                if (!KMCalCalendarStore::syncInfoForItemWithAccount(att, a))
                    a->addSyncInfoForObjectNeedsSync(att, 1);
            }
            ASSERT_FALSE(s->saveChanges());
        });
        return uid;
    }
    // Takes the first task titled "Call", so it suits tests that made just one. Returns an empty
    // string when there is none.
    QString taskUid()
    {
        QString uid;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            const auto found = ItemContainers::fetch(s, u"KMCalTask"_qs, true, u"title == %@"_qs, {u"Call"_qs});
            if (!found.isEmpty())
                uid = KMCalCalendarStore::UIDForItemSyncAccount(found.first().get(), s->objectWithID(account));
        });
        return uid;
    }
    QVariantMap sync(QStringList *lines = nullptr) { return runType(SyncOperation::kFullTwoWay, lines); }
    QStringList storedPaths()
    {
        QStringList out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            for (const auto &o : ItemContainers::fetch(s, u"KMCalAttachmentInfo"_qs, true))
                out << o->value(u"relationshipPath").toString();
        });
        // Sorted so that the result does not depend on fetch order. ":contact" comes before
        // "abPerson:" because a colon sorts before letters. Equal paths stay in the list.
        out.sort();
        return out;
    }
    // The sync uid is the value of the first URL labelled "Tavrosa". Other URLs of the card are
    // ignored, and a card without the label gives an empty string.
    static QString uidOf(const km::contacts::VCard &c)
    {
        for (const auto &url : c.urls)
            if (url.label == u"Tavrosa")
                return url.value;
        return QString();
    }
    QString folder;
};

TEST_F(CloudContactsTest, ChangedContactsGoInRequestsOf25AndByTheirBytes)
{
    struct Case {
        const char *name;
        QList<int> paddings;
        QList<int> batches;
    };
    // 26 small cards split by count into 25 and 1. Of three 200000-byte cards two fit, a little
    // over 400000 bytes, and the third starts a new request. The 600000-byte card shares a request
    // with neither neighbour, and since order is kept the small cards before and after it go
    // separately too.
    const QList<Case> cases = {
        {"26 small", QList<int>(26, 10), {25, 1}},
        {"three of 200000 bytes", {200000, 200000, 200000}, {2, 1}},
        {"one of 600000 bytes goes alone", {10, 600000, 10}, {1, 1, 1}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        for (int i = 0; i < c.paddings.size(); ++i) {
            // The round number keeps UIDs apart (r0-c0, r1-c0), because cards and attachments of
            // earlier cases stay in the folder and the store.
            const QString uid = u"r%1-c%2"_qs.arg(round).arg(i);
            writeCard(uid + u".vcf"_qs, card(uid, u"Person %1"_qs.arg(i), c.paddings[i]));
            paths << u"abPerson:"_qs + uid;
        }
        // The fake cloud keeps its posts across rounds, so only those after this index belong to
        // the current case.
        const qsizetype before = cloud->contactPosts().size();
        taskWithContacts(paths);
        ASSERT_FALSE(errorOf(sync()));
        QList<int> sizes;
        for (const QJsonArray &post : cloud->contactPosts().mid(before))
            sizes << int(post.size());
        EXPECT_EQ(sizes, c.batches);
        for (const QJsonArray &post : cloud->contactPosts().mid(before)) {
            qint64 bytes = 0;
            for (const QJsonValue &v : post)
                bytes += v.toObject().value(u"vCard").toString().toUtf8().size();
            // A request with a single card is exempt from the byte limit, otherwise a larger card
            // could never be sent.
            EXPECT_TRUE(post.size() == 1 || bytes <= SyncOperationKMOnline::kMaximumContactBytesPerRequest);
        }
        ++round;
    }
    // Every sent card carries its uid, and the attachment records name it.
    QSet<QString> sentUids;
    for (const km::contacts::VCard &c : VCardFolder(folder).allCards()) {
        const QString uid = uidOf(c);
        EXPECT_FALSE(uid.isEmpty()) << c.identifier.toStdString();
        sentUids.insert(uid);
    }
    int records = 0;
    for (const QJsonObject &r : cloud->records(u"attachments"_qs)) {
        EXPECT_TRUE(sentUids.contains(r.value(u"contactUid").toString()));
        EXPECT_EQ(r.value(u"type").toString(), u"0"_qs);
        ++records;
    }
    // One record per attachment, summed over the three rounds.
    EXPECT_EQ(records, 26 + 3 + 3);
}

TEST_F(CloudContactsTest, AUidIsWrittenOnceAndKeptAndTheCardReadsBackWithVobject)
{
    writeCard(u"keeps.vcf"_qs, card(u"keeps"_qs, u"Kept Uid"_qs, 0,
                                   u"item1.URL:old-uid\r\nitem1.X-ABLabel:Tavrosa\r\n"_qs));
    writeCard(u"gets.vcf"_qs, card(u"gets"_qs, u"Gets Uid"_qs, 0, u"URL;TYPE=home:https://example.org\r\n"_qs));
    // Two good cards and two bad paths: "0" is no usable record ID, and "nobody" names a card that
    // does not exist. Each bad one is logged once and the sync still ends without an error.
    taskWithContacts({u"abPerson:keeps"_qs, u"abPerson:gets"_qs, u"abPerson:0"_qs, u"abPerson:nobody"_qs});
    QStringList lines;
    ASSERT_FALSE(errorOf(sync(&lines)));
    EXPECT_EQ(lines.filter(u"Missing Address Book record ID"_qs).size(), 1);
    EXPECT_EQ(lines.filter(u"Missing person record"_qs).size(), 1);
    const std::optional<km::contacts::VCard> kept = VCardFolder(folder).cardWithIdentifier(u"keeps"_qs);
    const std::optional<km::contacts::VCard> got = VCardFolder(folder).cardWithIdentifier(u"gets"_qs);
    ASSERT_TRUE(kept && got);
    // A card that already has a uid keeps it, and the contact is stored in the cloud under that
    // uid.
    EXPECT_EQ(uidOf(*kept), u"old-uid"_qs);
    const QString made = uidOf(*got);
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(cloud->contacts().contains(u"old-uid"_qs));
    EXPECT_TRUE(cloud->contacts().contains(made));

    // The card changed only by the two new lines.
    QFile f(folder + u"/gets.vcf"_qs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Compares whole files, so the home URL, the line order and the CRLF ends must survive, with
    // the new pair placed just before END:VCARD.
    EXPECT_EQ(text, card(u"gets"_qs, u"Gets Uid"_qs, 0,
                         u"URL;TYPE=home:https://example.org\r\nitem1.URL:%1\r\nitem1.X-ABLabel:Tavrosa\r\n"_qs.arg(made)));

    QProcess python;
    // A second, independent parser reads the file, which needs python3 with the vobject module.
    // The script prints the UID and then only grouped URLs, so the ungrouped home URL does not
    // appear in the output.
    python.start(u"/usr/bin/python3"_qs,
                 {u"-c"_qs, u"import sys, vobject\n"
                            "c = vobject.readOne(open(sys.argv[1]).read())\n"
                            "print(c.uid.value)\n"
                            "for u in c.contents.get('url', []):\n"
                            "    if u.group:\n"
                            "        label = [l.value for l in c.contents.get('x-ablabel', []) if l.group == u.group]\n"
                            "        print(u.group, u.value, label[0] if label else '')\n"_qs,
                  folder + u"/gets.vcf"_qs});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), u"gets\nitem1 %1 Tavrosa"_qs.arg(made));

}

TEST_F(CloudContactsTest, UnresolvedContactsAreMatchedOrFetchedAndBadCardsAreRefused)
{
    // The first sync gives the task a UID, which the attachment records below need for their
    // "item" field.
    taskWithContacts({});
    ASSERT_FALSE(errorOf(sync()));
    const QString task = taskUid();
    ASSERT_FALSE(task.isEmpty());
    // This card is already in the folder with the uid "known", so its attachment can be resolved
    // locally.
    writeCard(u"local.vcf"_qs, card(u"local-card"_qs, u"Local"_qs, 0, u"item1.URL:known\r\nitem1.X-ABLabel:Tavrosa\r\n"_qs));
    cloud->putContact(u"remote"_qs, QString::fromUtf8(card(u"remote-card"_qs, u"Remote"_qs, 0,
                                                          u"item1.URL:remote\r\nitem1.X-ABLabel:Tavrosa\r\n"_qs)));
    // Two contacts that must be refused: one holds two cards in a single text, the next has no
    // END:VCARD. "absent" further down has an attachment but no contact at all.
    cloud->putContact(u"two"_qs, QString::fromUtf8(card(u"a"_qs, u"A"_qs) + card(u"b"_qs, u"B"_qs)));
    cloud->putContact(u"broken"_qs, u"BEGIN:VCARD\r\nFN:No end\r\n"_qs);
    const QList<QPair<QString, QString>> attachments = {
        {u"a-known"_qs, u"known"_qs}, {u"a-remote"_qs, u"remote"_qs}, {u"a-remote2"_qs, u"remote"_qs},
        {u"a-two"_qs, u"two"_qs},     {u"a-broken"_qs, u"broken"_qs}, {u"a-absent"_qs, u"absent"_qs},
    };
    for (const auto &[uid, contact] : attachments)
        cloud->putRecord(u"attachments"_qs,
                         QJsonObject{{"uid", uid}, {"item", task}, {"type", "0"}, {"contactUid", contact}});
    cloud->server().setClockSkew(5);
    ASSERT_FALSE(errorOf(sync()));
    // "known" matched with no request; "remote" fetched once for both attachments.
    int fetches = 0;
    for (const HttpExchange &x : cloud->requestsTo(u"/contacts"_qs))
        fetches += x.method == "GET";
    // One request each for "remote", "two", "broken" and "absent".
    EXPECT_EQ(fetches, 4);
    // Six attachments: the three unresolved ones keep the placeholder ":contact", one points to
    // the local card and two share the fetched card.
    EXPECT_EQ(storedPaths(), (QStringList{u":contact"_qs, u":contact"_qs, u":contact"_qs, u"abPerson:local-card"_qs,
                                          u"abPerson:remote-card"_qs, u"abPerson:remote-card"_qs}));
    // The fetched card is in a file named by us.
    const std::optional<km::contacts::VCard> added = VCardFolder(folder).cardWithIdentifier(u"remote-card"_qs);
    ASSERT_TRUE(added);
    // The pattern rules out a file name built from the card's own UID, "remote-card".
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f-]{36}\\.vcf$"_qs).match(added->file).hasMatch()) << added->file.toStdString();
    // Only the local and the fetched card are there, so the refused contacts left no files behind.
    EXPECT_EQ(VCardFolder(folder).allCards().size(), 2);
}

TEST_F(CloudContactsTest, AnUnreadableAddressBookSendsAndAddsNothing)
{
    writeCard(u"p.vcf"_qs, card(u"p"_qs, u"P"_qs));
    taskWithContacts({u"abPerson:p"_qs});
    // Without read permission the folder cannot be listed. TearDown restores the permissions.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::WriteOwner));
    // Where permissions do not hold (root), a folder that is not there stands for one not readable.
    if (VCardFolder(folder).isAuthorized())
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(containerPath(u"no-contacts"_qs), u"KMContactsFolder"_qs);
    // Asks for the folder the way the sync code does, so the test stops here if the sync would
    // still find a readable one.
    ASSERT_FALSE(VCardFolder(SyncOperationKMOnline::contactsFolder()).isAuthorized());
    QStringList lines;
    // The result is left unchecked. What matters is that nothing was sent and that the reason was
    // logged once.
    sync(&lines);
    EXPECT_TRUE(cloud->contactPosts().isEmpty());
    EXPECT_EQ(lines.filter(u"No Address Book, cannot send Contacts"_qs).size(), 1);
    // The attachment record is held back as well, so no record in the cloud names a contact that
    // was never uploaded.
    EXPECT_TRUE(cloud->records(u"attachments"_qs).isEmpty());
}

} // namespace
