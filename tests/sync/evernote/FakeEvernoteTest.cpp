// FakeEvernote through the real client: chunks, names, uploads, trash and the token.
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/NoteStoreClient.h"
#include "platform/web/HttpClient.h"

#include "peers/FakeEvernote.h"

#include "platform/base/SerialQueue.h"

#include <QCryptographicHash>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace km::evernote;
using km::test::FakeEvernote;

namespace fake_evernote_test {

// Seeds and inspects a fake Evernote server directly, then reads the same data back through a real
// NoteStoreClient. The client answers through completions, so await blocks until one has arrived
// and returns its value and error as a pair. GoogleTest builds a new fixture for each test, so
// update numbers and tokens do not carry over from one to the next.
class FakeEvernoteTest : public ::testing::Test {
protected:
    // T must be default constructible, because out exists before the answer does. The completion
    // captures these locals by reference, which is why the function has to block here.
    template <typename T> std::pair<T, km::Error> await(const std::function<void(NoteStoreClient::Completion<T>)> &issue)
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::pair<T, km::Error> out;
        issue([&](const T &v, const km::Error &e) {
            std::lock_guard lock(m);
            out = {v, e};
            done = true;
            // Signalled with the lock held, so the waiting thread cannot return and destroy cv
            // while notify_all is still using it.
            cv.notify_all();
        });
        std::unique_lock lock(m);
        // The predicate also covers a completion that ran before the wait began. A time-out marks
        // the test failed but does not stop it, and the caller then gets the default pair.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
        return out;
    }
    // The after number is exclusive: asking after 3 starts at 4, and asking after 8 when the count
    // is 8 gives an empty chunk.
    std::pair<SyncChunk, km::Error> chunk(qint32 after, qint32 max, const SyncChunkFilter &f)
    {
        return await<SyncChunk>([&](auto c) { client.getFilteredSyncChunk(after, max, f, std::move(c)); });
    }
    std::pair<Note, km::Error> createNote(const Note &n)
    {
        return await<Note>([&](auto c) { client.createNote(n, std::move(c)); });
    }

    FakeEvernote fake;
    km::SerialQueue queue;
    // Built from the fake's address and the queue, so it must stay declared after both; members
    // are initialised in declaration order and destroyed in reverse.
    NoteStoreClient client{fake.noteStoreUrl(), QStringLiteral("tok-s3cr3t"), queue, nullptr};
};

// Sets no notebook, so a note made from it lands in the default notebook unless the caller fills
// in notebookGuid.
Note textNote(const QString &title)
{
    Note n;
    n.title = title;
    n.content = QStringLiteral("<en-note>body</en-note>");
    return n;
}

TEST_F(FakeEvernoteTest, ChunksFollowUsnOrderFilterAndMaxEntries)
{
    const Tag tag = fake.addTag(QStringLiteral("Work"));                    // 2 (the default notebook is 1)
    const Notebook nb = fake.addNotebook(QStringLiteral("Projects"));       // 3
    Note seeded = textNote(QStringLiteral("Plan"));
    seeded.notebookGuid = *nb.guid;
    Resource res;
    // Just the body is given. The hash and size checked further down are therefore not taken from
    // this seed.
    res.data = Data{{}, {}, QByteArray("jpegbytes")};
    res.mime = QStringLiteral("image/jpeg");
    seeded.resources = QList<Resource>{res};
    const Note note = fake.addNote(seeded); // resource 4, note 5
    const Tag gone = fake.addTag(QStringLiteral("Old"));                    // 6
    fake.expungeTag(*gone.guid);                                            // 7
    fake.addLinkedNotebook(QStringLiteral("Shared"));                       // 8
    // The later expectations are written in terms of these numbers, so the count is settled first.
    // An expunge takes a number of its own: the tag made at 6 is gone at 7.
    ASSERT_EQ(fake.updateCount(), 8);

    SyncChunkFilter all;
    all.includeNotes = all.includeNotebooks = all.includeTags = all.includeExpunged = true;
    all.includeNoteResources = true;
    // Three entries after 0 are numbers 1 to 3: default notebook, tag, notebook. That gives two
    // notebooks, one tag and an unset notes list, while updateCount still reports 8 to show that
    // more is waiting.
    auto [c, e] = chunk(0, 3, all);
    ASSERT_TRUE(e.isNull()) << e.toString().toStdString();
    EXPECT_EQ(c.updateCount, 8);
    EXPECT_EQ(c.chunkHighUSN, 3);
    ASSERT_TRUE(c.notebooks && c.tags);
    EXPECT_EQ(c.notebooks->size(), 2);
    EXPECT_EQ(c.tags->value(0).guid, tag.guid);
    EXPECT_FALSE(c.notes);
    EXPECT_GT(c.currentTime, 0);

    // Room for 100 entries, so the chunk ends where the data does. Number 8 is filtered out, and
    // the high number is that of the last entry sent, not the server's count.
    std::tie(c, e) = chunk(3, 100, all);
    ASSERT_TRUE(e.isNull());
    EXPECT_EQ(c.chunkHighUSN, 7); // linked notebooks not asked for
    ASSERT_TRUE(c.notes);
    const Note sent = c.notes->value(0);
    EXPECT_EQ(sent.guid, note.guid);
    EXPECT_FALSE(sent.content); // never content in a chunk
    ASSERT_TRUE(sent.resources && sent.resources->size() == 1);
    const Data data = sent.resources->value(0).data.value_or(Data{});
    EXPECT_FALSE(data.body); // never resource data
    // The hash is the raw MD5 digest, not hex text, and the size is the 9 bytes of the body that
    // was left out.
    EXPECT_EQ(data.bodyHash, QCryptographicHash::hash("jpegbytes", QCryptographicHash::Md5));
    EXPECT_EQ(data.size, 9);
    EXPECT_EQ(c.expungedTags, QStringList{*gone.guid});

    // Copied from the full filter, so notes are still included. Now that linked notebooks are
    // wanted, number 8 counts and the high number moves from 7 to 8.
    SyncChunkFilter plain = all;
    plain.includeExpunged = false;
    plain.includeNoteResources = false;
    plain.includeLinkedNotebooks = true;
    std::tie(c, e) = chunk(3, 100, plain);
    EXPECT_FALSE(c.expungedTags);
    ASSERT_TRUE(c.notes);
    EXPECT_FALSE(c.notes->value(0).resources);
    ASSERT_TRUE(c.linkedNotebooks);
    EXPECT_EQ(c.chunkHighUSN, 8);

    std::tie(c, e) = chunk(8, 100, all);
    ASSERT_TRUE(e.isNull());
    EXPECT_FALSE(c.chunkHighUSN); // none when empty
    EXPECT_EQ(c.updateCount, 8);

    // The first two flags are switched together: both on brings the content and the resource
    // bytes, both off brings neither.
    auto [full, fe] = await<Note>([&](auto cb) { client.getNote(*note.guid, true, true, false, false, std::move(cb)); });
    ASSERT_TRUE(fe.isNull());
    EXPECT_EQ(full.content, seeded.content);
    EXPECT_EQ(full.resources->value(0).data->body, QByteArray("jpegbytes"));
    auto [bare, be] = await<Note>([&](auto cb) { client.getNote(*note.guid, false, false, false, false, std::move(cb)); });
    EXPECT_FALSE(bare.content);
    // The resource is still listed in the bare note; what is missing is its body.
    EXPECT_FALSE(bare.resources->value(0).data->body);
}

TEST_F(FakeEvernoteTest, NamesAndUploadsAreChecked)
{
    fake.addTag(QStringLiteral("Work"));
    struct Case {
        const char *what;
        std::function<km::Error()> run;
        // The expected client error code, or -1 for success. Zero would not do as the success
        // mark, since it is itself an error code.
        int code;
    };
    auto tag = [&](const QString &name) {
        Tag t;
        t.name = name;
        return await<Tag>([&](auto c) { client.createTag(t, std::move(c)); }).second;
    };
    auto notebook = [&](const QString &name) {
        Notebook n;
        n.name = name;
        return await<Notebook>([&](auto c) { client.createNotebook(n, std::move(c)); }).second;
    };
    // The cases run in order against one fake. The first needs the tag added above, and the
    // duplicate notebook clashes with the one the fake starts with, as none is added here.
    const QList<Case> cases{
        {"duplicate tag, other case", [&] { return tag(QStringLiteral("wORK")); }, EvernoteErrorDataConflict},
        {"tag with a comma", [&] { return tag(QStringLiteral("a,b")); }, EvernoteErrorInvalidData},
        {"tag with a leading blank", [&] { return tag(QStringLiteral(" x")); }, EvernoteErrorInvalidData},
        {"new tag", [&] { return tag(QStringLiteral("Home")); }, -1},
        {"duplicate notebook", [&] { return notebook(QStringLiteral("first notebook")); }, EvernoteErrorDataConflict},
        {"notebook name too long", [&] { return notebook(QString(101, QLatin1Char('n'))); }, EvernoteErrorInvalidData},
        {"resource without body",
         [&] {
             Note n = textNote(QStringLiteral("x"));
             n.resources = QList<Resource>{Resource{}};
             return createNote(n).second;
         },
         EvernoteErrorInvalidData},
        {"unknown notebook",
         [&] {
             Note n = textNote(QStringLiteral("x"));
             n.notebookGuid = QStringLiteral("nope");
             return createNote(n).second;
         },
         EvernoteErrorNotFound},
        {"unknown note", [&] { return await<qint32>([&](auto c) { client.deleteNote("nope", std::move(c)); }).second; },
         EvernoteErrorNotFound},
    };
    for (const Case &c : cases) {
        const km::Error e = c.run();
        if (c.code < 0)
            EXPECT_TRUE(e.isNull()) << c.what << ": " << e.toString().toStdString();
        else
            EXPECT_TRUE(e.is(kEvernoteClientErrorDomain, c.code)) << c.what << ": " << e.toString().toStdString();
    }
}

TEST_F(FakeEvernoteTest, UploadTrashAndDefaultNotebook)
{
    auto [nb, ne] = await<Notebook>([&](auto c) { client.getDefaultNotebook(std::move(c)); });
    ASSERT_TRUE(ne.isNull());
    EXPECT_EQ(nb.guid, fake.defaultNotebookGuid());

    Note n = textNote(QStringLiteral("Voice"));
    const QByteArray audio("RIFFaudio");
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(audio, QCryptographicHash::Md5).toHex());
    // In the note text the hash is lower-case hex, unlike the raw digest in bodyHash. The second
    // reference names a hash that no resource has, so it alone must be reported by
    // mediaHashesWithoutResource.
    n.content = QStringLiteral("<en-note><en-media type=\"audio/wav\" hash=\"%1\"/><en-media hash=\"abcd\"/></en-note>").arg(hash);
    Resource r;
    r.data = Data{{}, {}, audio};
    r.mime = QStringLiteral("audio/wav");
    n.resources = QList<Resource>{r};
    n.contentLength = 3; // not checked
    const auto before = fake.updateCount();
    auto [created, ce] = createNote(n);
    ASSERT_TRUE(ce.isNull()) << ce.toString().toStdString();
    EXPECT_EQ(created.notebookGuid, fake.defaultNotebookGuid());
    // The note holds the newest number after the upload. How far the count moved is left open,
    // because a resource takes a number as well.
    EXPECT_EQ(created.updateSequenceNum, fake.updateCount());
    EXPECT_GT(created.updateSequenceNum.value_or(0), before);
    EXPECT_EQ(created.resources->value(0).data->bodyHash, QCryptographicHash::hash(audio, QCryptographicHash::Md5));
    EXPECT_EQ(fake.mediaHashesWithoutResource(*created.guid), QStringList{QStringLiteral("abcd")});

    // Deleting moves the note to the trash: it takes a new update number, which is the returned
    // value, and stays readable in the fake as inactive with a deletion time.
    auto [usn, de] = await<qint32>([&](auto c) { client.deleteNote(*created.guid, std::move(c)); });
    ASSERT_TRUE(de.isNull());
    EXPECT_EQ(usn, fake.updateCount());
    const auto trashed = fake.note(*created.guid);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(trashed->active, false);
    EXPECT_TRUE(trashed->deleted);
}

TEST_F(FakeEvernoteTest, TheTokenIsChecked)
{
    fake.setTokenExpired(true);
    auto [s, e] = await<SyncState>([&](auto c) { client.getSyncState(std::move(c)); });
    EXPECT_TRUE(e.is(kEvernoteClientErrorDomain, EvernoteErrorAuthenticationExpired));
    EXPECT_EQ(e.userInfo().value(kEDAMErrorCodeKey).toInt(), int(EDAM_AUTH_EXPIRED));
    // Expiry is lifted before the token is changed, so the second failure can come only from the
    // mismatch. The two cases differ in their EDAM code, yet the user sees the same expired text
    // for a wrong token.
    fake.setTokenExpired(false);
    fake.setToken(QStringLiteral("other"));
    std::tie(s, e) = await<SyncState>([&](auto c) { client.getSyncState(std::move(c)); });
    EXPECT_EQ(e.userInfo().value(kEDAMErrorCodeKey).toInt(), int(EDAM_INVALID_AUTH));
    EXPECT_EQ(e.localizedDescription(), evernoteAuthenticationExpiredText());
}

} // namespace fake_evernote_test
