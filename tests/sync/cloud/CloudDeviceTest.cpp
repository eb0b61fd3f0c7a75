// Two devices of one cloud account, each a run of km_cloud_device on its own container, keep
// their calendars, contexts, tags, projects and tasks equal through one FakeCloud.
#include "CloudTestSupport.h"

#include "support/LineDifference.h"
#include "support/SpawnPeer.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace km::test;

namespace {

// Plays two devices against one fake service and compares the text dumps of their stores line by
// line. Each step, such as create, sync or dump, is a separate process started on the device's own
// directory, so a device carries its state from step to step in that directory and shares it with
// the other through the service. A test changes one store with a command, uploads it with that
// device's sync, downloads it with the other's, and then dumps both. The order of the syncs
// therefore matters: a device sees a change only after the one that made it has synced.
class CloudDeviceTest : public CloudTest {
protected:
    // A run of the device program; its output lines.
    QStringList device(const QString &name, const QString &command)
    {
        // The same name gives the same directory, so each run for a device opens what its earlier
        // runs left there.
        const QString dir = containerPath(QStringLiteral("device-") + name);
        // The child is another process and does not share the skew set here, so it is handed the
        // service's present time, cut to whole seconds.
        const PeerResult r = spawnPeer(QStringLiteral(KM_CLOUD_DEVICE_EXE),
                                       {dir, QString::fromUtf8(cloud->base()),
                                        QString::number(qint64(cloud->server().serverNow())), command});
        // WEXITSTATUS has a meaning only after WIFEXITED, hence the order: a child killed by a
        // signal fails at the second condition. The check does not end the test, so the lines
        // printed so far are still returned.
        EXPECT_TRUE(r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
            << name.toStdString() << " " << command.toStdString() << ": " << r.out.toStdString()
            << r.err.right(4000).toStdString();
        return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    }
    void sync(const QString &name)
    {
        const QStringList lines = device(name, QStringLiteral("sync"));
        // For a run that printed nothing the index is -1, and value() then gives an empty string,
        // which fails the comparison instead of reading out of range.
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("SYNCED")) << lines.join(u'\n').toStdString();
        // Later edits and records fall in a later second of the service's clock.
        skew += 5;
        // The skew is set as a running total, not as a step: after three syncs the service's clock
        // is 15 s ahead.
        cloud->server().setClockSkew(skew);
    }
    // The requests since `from`, by method and path.
    QStringList requestsSince(qsizetype from) const
    {
        QStringList out;
        // `from` is a length of the log taken earlier, so mid() leaves out just the requests made
        // before it.
        for (const HttpExchange &x : cloud->server().requests().mid(from))
            out << QString::fromUtf8(x.method + ' ' + x.path());
        return out;
    }
    static QStringList withPrefix(const QStringList &lines, const QString &prefix)
    {
        // Callers end the prefix with a space; without it "task" would also count the
        // "taskTemplate" lines.
        QStringList out;
        for (const QString &l : lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    double skew = 0;
};

TEST_F(CloudDeviceTest, TwoDevicesConvergeEditsAndDeletionsTravelAndAThirdSyncIsQuiet)
{
    device(QStringLiteral("A"), QStringLiteral("create"));
    // A uploads first, so that B finds something to download in its own first sync.
    sync(QStringLiteral("A"));
    sync(QStringLiteral("B"));
    const QStringList a1 = device(QStringLiteral("A"), QStringLiteral("dump"));
    const QStringList b1 = device(QStringLiteral("B"), QStringLiteral("dump"));
    EXPECT_EQ(withPrefix(a1, QStringLiteral("task ")).size(), 60);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("project ")).size(), 3);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("note ")).size(), 3);
    EXPECT_EQ(cloud->records(QStringLiteral("voiceNotes")).size(), 1);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("event ")).size(), 3);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("exception ")).size(), 2);
    EXPECT_EQ(cloud->records(QStringLiteral("exceptions")).size(), 2);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("alarm ")).size(), 3);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("KMCalOrganizer ")).size(), 1);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("KMCalAttendee ")).size(), 2);
    EXPECT_EQ(withPrefix(a1, QStringLiteral("KMCalDelegatedPerson ")).size(), 1);
    const QStringList groups = withPrefix(a1, QStringLiteral("smartGroup "));
    // This has to stop the test, because first() below may not be called on an empty list.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.first().contains(QStringLiteral("\"rightExpr\":[\"{{-7day}}\",\"{{+2wek}}\"]"))) << groups.first().toStdString();
    // filter() matches anywhere in a line, and chaining two keeps just the lines that hold both
    // texts.
    EXPECT_EQ(a1.filter(QStringLiteral("taskTemplate ")).filter(QStringLiteral("Weekly report Report complete=100 menu=1")).size(), 1);
    // Two empty dumps would be equal too; the counts above rule that out.
    EXPECT_TRUE(a1 == b1) << km::test::lineDifference(a1, b1);
    // 60 tasks went up as 25, 25 and 10.
    EXPECT_EQ(cloud->records(QStringLiteral("tasks")).size(), 60);

    device(QStringLiteral("B"), QStringLiteral("edit"));
    // Now B holds the change, so it syncs before A.
    sync(QStringLiteral("B"));
    sync(QStringLiteral("A"));
    const QStringList a2 = device(QStringLiteral("A"), QStringLiteral("dump"));
    const QStringList b2 = device(QStringLiteral("B"), QStringLiteral("dump"));
    EXPECT_TRUE(a2 == b2) << km::test::lineDifference(a2, b2);
    // Two of the 60 tasks were deleted on B, and their absence from A's dump shows that the
    // deletions travelled.
    EXPECT_EQ(withPrefix(a2, QStringLiteral("task ")).size(), 58);
    EXPECT_EQ(a2.filter(QStringLiteral("\"Task 1 edited\" pri=1")).size(), 1);
    // The search covers the whole dump, so a line of another object that still named the tag would
    // fail it as well.
    EXPECT_TRUE(a2.filter(QStringLiteral("Tag 1")).isEmpty());
    EXPECT_EQ(a2.filter(QStringLiteral("Context 0 renamed")).size(), 1);
    EXPECT_EQ(a2.filter(QStringLiteral("Soon in Project 1 renamed KMCalTask")).size(), 1);
    EXPECT_EQ(a2.filter(QStringLiteral("Monthly report Report")).size(), 1);
    EXPECT_EQ(a2.filter(QStringLiteral("\"Note 0 edited\"")).size(), 1);
    EXPECT_EQ(withPrefix(a2, QStringLiteral("note ")).size(), 2);
    EXPECT_EQ(a2.filter(QStringLiteral("\"Dentist moved\"")).size(), 1);
    EXPECT_EQ(a2.filter(QStringLiteral("\"Weekly moved again\"")).size(), 1);
    EXPECT_EQ(cloud->tombstones(QStringLiteral("voiceNotes")).size(), 1);

    // Nothing changed since: each sync is sign-in and session only.
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B")}) {
        const qsizetype mark = cloud->server().requests().size();
        sync(name);
        // Comparing the full list rules out any fetch or upload, not just those of one record
        // type.
        EXPECT_EQ(requestsSince(mark),
                  (QStringList{"GET /users/auth", "GET /session/start", "GET /session/end"}))
            << name.toStdString();
    }
}

TEST_F(CloudDeviceTest, ATaskDeletedOnADeviceStaysDeletedThoughTheOtherEditedIt)
{
    device(QStringLiteral("A"), QStringLiteral("create"));
    sync(QStringLiteral("A"));
    sync(QStringLiteral("B"));
    device(QStringLiteral("A"), QStringLiteral("delete-shared"));
    device(QStringLiteral("B"), QStringLiteral("edit-shared"));
    // B's edit reaches the service before A's deletion does. A's sync then meets a task that it
    // has deleted and the service has just updated, and must still send the deletion. B needs the
    // second sync to learn of it.
    sync(QStringLiteral("B"));
    sync(QStringLiteral("A"));
    sync(QStringLiteral("B"));
    const QStringList a = device(QStringLiteral("A"), QStringLiteral("dump"));
    const QStringList b = device(QStringLiteral("B"), QStringLiteral("dump"));
    // The pattern has no closing quote, so an edited title that begins with "Task 7" is caught
    // too.
    EXPECT_TRUE(a.filter(QStringLiteral("\"Task 7")).isEmpty());
    EXPECT_TRUE(a == b) << km::test::lineDifference(a, b);
    EXPECT_TRUE(cloud->tombstones(QStringLiteral("tasks")).size() == 1);
}

TEST_F(CloudDeviceTest, AttachedFilesAndContactsTravelBothWays)
{
    device(QStringLiteral("A"), QStringLiteral("create"));
    device(QStringLiteral("A"), QStringLiteral("attach"));
    sync(QStringLiteral("A"));
    // Three attachment records need just two blobs: the third refers to a contact card, with
    // kind=0 and no sum, and the card goes up as a contact.
    EXPECT_EQ(cloud->blobs().size(), 2);
    EXPECT_EQ(cloud->contacts().size(), 1);
    EXPECT_EQ(cloud->records(QStringLiteral("attachments")).size(), 3);
    sync(QStringLiteral("B"));
    const QStringList a = device(QStringLiteral("A"), QStringLiteral("dump"));
    const QStringList b = device(QStringLiteral("B"), QStringLiteral("dump"));
    const QStringList attachments = withPrefix(a, QStringLiteral("attachment "));
    ASSERT_EQ(attachments.size(), 3) << a.join(u'\n').toStdString();
    EXPECT_EQ(attachments.filter(QStringLiteral(" teeth.png on Dentist kind=1 sha=")).size(), 1);
    EXPECT_EQ(attachments.filter(QStringLiteral(" memo.m4a on Task 3 kind=2 sha=")).size(), 1);
    EXPECT_EQ(attachments.filter(QStringLiteral(" abPerson:ann-card on Note 1 kind=0 sha=-")).size(), 1);
    const QStringList cards = withPrefix(a, QStringLiteral("card "));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards.first().startsWith(QStringLiteral("card ann-card Ann Example Tavrosa="))) << cards.first().toStdString();
    // The lines include the sha= values, so this compares the sums of the files and not just their
    // names.
    EXPECT_EQ(withPrefix(b, QStringLiteral("attachment ")), attachments);
    EXPECT_EQ(withPrefix(b, QStringLiteral("card ")), cards);
    EXPECT_TRUE(a == b) << km::test::lineDifference(a, b);

    device(QStringLiteral("B"), QStringLiteral("attach-back"));
    sync(QStringLiteral("B"));
    sync(QStringLiteral("A"));
    const QStringList a2 = device(QStringLiteral("A"), QStringLiteral("dump"));
    EXPECT_EQ(a2.filter(QStringLiteral(" from-b.png on Task 1 kind=1 sha=")).size(), 1) << a2.join(u'\n').toStdString();
    EXPECT_TRUE(a2 == device(QStringLiteral("B"), QStringLiteral("dump")));
    // Nothing changed since: no file moves.
    const qsizetype mark = cloud->server().requests().size();
    sync(QStringLiteral("A"));
    EXPECT_EQ(requestsSince(mark), (QStringList{"GET /users/auth", "GET /session/start", "GET /session/end"}));
}

} // namespace
