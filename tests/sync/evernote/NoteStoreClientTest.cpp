// NoteStoreClient against FakeEvernote on loopback: order, one call in flight, the error codes,
// the rate limit, cancelling and the token kept out of logs.
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/NoteStoreClient.h"
#include "platform/web/HttpClient.h"

#include "peers/FakeEvernote.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"

#include "platform/web/WebAddressRule.h"
#include "platform/base/SerialQueue.h"

#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace note_store_client_test {

using namespace km::evernote;
using km::test::FakeEvernote;
using km::test::FakeHttpServer;

// The log test also searches for this text as a literal. Change both together, or that search
// would pass without looking for the token in use.
const QString kToken = QStringLiteral("tok-s3cr3t");

// Completions as they arrive, with what the fake had logged by then.
struct Recorder {
    // Guards entries, which completions append to while the test thread waits. Tests index entries
    // without it once waitFor has seen the completions they expect.
    std::mutex mutex;
    std::condition_variable changed;
    struct Entry {
        int index;
        km::Error error;
        int callsLogged;
    };
    QList<Entry> entries;
    // Optional: while it is null, callsLogged is recorded as 0.
    FakeEvernote *fake = nullptr;

    // The index is given at issue time and the list grows in order of arrival, so comparing the
    // two shows whether answers came in issue order. The completion keeps a pointer to this
    // recorder, which must outlive the calls.
    template <typename T> NoteStoreClient::Completion<T> at(int index)
    {
        return [this, index](const T &, const km::Error &error) {
            // Counted at the start of the completion, before the recorder's lock is taken, so the
            // figure is what the fake had seen when the answer came.
            const int logged = fake ? int(fake->calls().size()) : 0;
            std::lock_guard lock(mutex);
            entries.append({index, error, logged});
            changed.notify_all();
        };
    }
    // Returns at once if n entries are already there, and false if they do not arrive in time.
    // More than n also satisfies it, so an exact count needs its own check.
    bool waitFor(int n, int seconds = 60)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return entries.size() >= n; });
    }
};

template <typename T> struct Outcome {
    // Value-initialised, so a number reads 0 when no answer was stored.
    T value{};
    km::Error error;
};

class NoteStoreClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared and kept by the fixture, so tests that replace the client go on with the same
        // HttpClient.
        http = std::make_shared<km::web::HttpClient>();
        client = std::make_unique<NoteStoreClient>(fake.noteStoreUrl(), kToken, queue, http);
    }
    // Ends the client while the queue, the HTTP client and the fake it works with still exist.
    void TearDown() override { client.reset(); }

    // Runs one call and waits for its completion.
    template <typename T> Outcome<T> await(const std::function<void(NoteStoreClient::Completion<T>)> &issue)
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        Outcome<T> out;
        issue([&](const T &v, const km::Error &e) {
            std::lock_guard lock(m);
            out.value = v;
            out.error = e;
            done = true;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        // The test goes on after a time-out, with the default value and error in out.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
        return out;
    }
    Outcome<SyncState> syncState()
    {
        return await<SyncState>([&](auto c) { client->getSyncState(std::move(c)); });
    }

    FakeEvernote fake;
    km::SerialQueue queue{QStringLiteral("notestore-test")};
    std::shared_ptr<km::web::HttpClient> http;
    // Held by pointer so that a test can swap in a new client, which has no rate limit pending and
    // numbers its calls from 1 again.
    std::unique_ptr<NoteStoreClient> client;
};

TEST_F(NoteStoreClientTest, TenCallsAnswerInIssueOrderWithOneInFlight)
{
    // Holding back the first answer gives the other nine calls time to queue up behind it, so a
    // client that sent them early would be caught.
    fake.server().setFault("POST", FakeEvernote::kPath, FakeHttpServer::Fault::delayed(300, 1));
    Recorder rec;
    rec.fake = &fake;
    for (int i = 0; i < 10; ++i) {
        // Alternating two methods means an answer handed to the wrong call would not go unnoticed
        // in the method check below.
        if (i % 2)
            client->listTags(rec.at<QList<Tag>>(i));
        else
            client->getSyncState(rec.at<SyncState>(i));
    }
    ASSERT_TRUE(rec.waitFor(10));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rec.entries[i].index, i);
        EXPECT_TRUE(rec.entries[i].error.isNull()) << rec.entries[i].error.toString().toStdString();
        // No later call reached the fake before this one was answered.
        EXPECT_EQ(rec.entries[i].callsLogged, i + 1);
    }
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // Sequence ids start at 1 and follow issue order: the call with index 4 goes out as number
        // 5, a getSyncState.
        EXPECT_EQ(calls[i].sequenceId, i + 1);
        EXPECT_EQ(calls[i].method, i % 2 ? "listTags" : "getSyncState");
        EXPECT_EQ(calls[i].token, kToken);
    }
    EXPECT_EQ(client->outstandingCount(), 0);
}

TEST_F(NoteStoreClientTest, DroppedConnectionFailsOnlyTheCallInFlight)
{
    fake.server().setFault("POST", FakeEvernote::kPath, FakeHttpServer::Fault::dropped());
    Recorder rec;
    // The fault stays in place until cleared. Clearing it here works because the client sends the
    // next call after this completion has run; if it sent sooner, the second call would fail too.
    client->getSyncState([&](const SyncState &s, const km::Error &e) {
        fake.server().clearFaults(); // before the next call goes out
        rec.at<SyncState>(0)(s, e);
    });
    client->getSyncState(rec.at<SyncState>(1));
    client->listNotebooks(rec.at<QList<Notebook>>(2));
    ASSERT_TRUE(rec.waitFor(3));
    EXPECT_TRUE(rec.entries[0].error.is(kEvernoteClientErrorDomain, EvernoteErrorConnectionFailed))
        << rec.entries[0].error.toString().toStdString();
    EXPECT_TRUE(rec.entries[1].error.isNull());
    EXPECT_TRUE(rec.entries[2].error.isNull());
}

TEST_F(NoteStoreClientTest, ServiceErrorsMapToTheClientCodes)
{
    // EDAM code to client code; a code not listed is expected as 0. For example 8 and 9 both give
    // 2, the expired sign-in, while 1 gives 0.
    const QMap<int, int> userCodes{{2, 3}, {3, 5}, {5, 3}, {6, 6}, {7, 7}, {8, 2}, {9, 2}, {10, 8}, {11, 9}};
    for (int edam = 1; edam <= kLastEDAMErrorCode; ++edam) {
        for (bool system : {false, true}) {
            if (system)
                fake.injectSystemException("getSyncState", edam, 30);
            else
                fake.injectUserException("getSyncState", edam, QStringLiteral("Note.title"));
            const auto out = syncState();
            // Code 19 means 10 only when it comes as a system exception. As a user exception it is
            // not in the table and gives 0.
            const int expected = system && edam == 19 ? 10 : userCodes.value(edam, 0);
            EXPECT_TRUE(out.error.is(kEvernoteClientErrorDomain, expected))
                << "EDAM " << edam << (system ? " system: " : " user: ") << out.error.toString().toStdString();
            EXPECT_EQ(out.error.userInfo().value(kEDAMErrorCodeKey).toInt(), edam);
            if (!system) {
                EXPECT_EQ(out.error.userInfo().value(kEDAMParameterKey).toString(), QStringLiteral("Note.title"));
            }
            if (expected == 2) {
                EXPECT_EQ(out.error.localizedDescription(), evernoteAuthenticationExpiredText());
            }
            if (expected == 10) {
                EXPECT_EQ(out.error.userInfo().value(kEDAMRateLimitDurationKey).toInt(), 30);
                // After a rate limit the client answers by itself until the 30 seconds are over.
                // Without a new client the remaining codes would not reach the fake.
                client = std::make_unique<NoteStoreClient>(fake.noteStoreUrl(), kToken, queue, http);
            }
        }
    }

    fake.injectNotFound("getSyncState", QStringLiteral("Note.guid"));
    EXPECT_TRUE(syncState().error.is(kEvernoteClientErrorDomain, EvernoteErrorNotFound));

    fake.injectRawReply("getSyncState", encodeApplicationException("getSyncState", 1, {QStringLiteral("boom"), 6}));
    // The raw reply carries the fixed sequence id 1, which matches only the first call of a new
    // client.
    client = std::make_unique<NoteStoreClient>(fake.noteStoreUrl(), kToken, queue, http);
    auto out = syncState();
    EXPECT_TRUE(out.error.is(kEvernoteClientErrorDomain, EvernoteErrorUnknown));
    EXPECT_EQ(out.error.userInfo().value(kEDAMMessageKey).toString(), QStringLiteral("boom"));

    struct StatusCase {
        int status;
        int code;
    };
    // Plain HTTP failures go by status: 500, 503 and 429 give 1, the others 0. A bare 429 is not
    // the service's rate limit, so the next call is still sent, and a 401 is not reported as an
    // expired sign-in.
    for (const StatusCase c : {StatusCase{404, 0}, StatusCase{503, 1}, StatusCase{500, 1}, StatusCase{429, 1},
                               StatusCase{302, 0}, StatusCase{401, 0}}) {
        // The fault serves one request, which is why the call after the loop succeeds without
        // clearing anything.
        fake.server().setFault("POST", FakeEvernote::kPath, FakeHttpServer::Fault::withStatus(c.status, {}, 1));
        out = syncState();
        EXPECT_TRUE(out.error.is(kEvernoteClientErrorDomain, c.code)) << c.status << ": " << out.error.toString().toStdString();
        EXPECT_TRUE(out.error.userInfo().contains(km::Error::kUnderlyingErrorKey));
    }
    out = syncState();
    EXPECT_TRUE(out.error.isNull());
}

TEST_F(NoteStoreClientTest, MalformedOrMismatchedRepliesAreCodeZero)
{
    // A well-formed reply to a first call: the result struct sits in field 0, where Thrift puts a
    // return value. The truncated case is cut from it.
    const QByteArray good = encodeReply("getSyncState", 1, [](km::thrift::BinaryWriter &w) {
        w.fieldBegin(km::thrift::Type::Struct, 0);
        write(w, SyncState{1, 2, 3});
    });
    const QList<QByteArray> bad{
        good.left(good.size() - 3),
        encodeReply("listTags", 1, {}),
        QByteArray("not thrift at all"),
        QByteArray(),
    };
    for (const QByteArray &b : bad)
        fake.injectRawReply("getSyncState", b);
    // Injected replies are used up in order. The four bad ones answer calls 1 to 4, so this one
    // meets call 5 and fails on its id alone.
    fake.injectRawReply("getSyncState", good); // sequence id 1 where 5 is due
    for (int i = 0; i < bad.size() + 1; ++i) {
        const auto out = syncState();
        EXPECT_TRUE(out.error.is(kEvernoteClientErrorDomain, EvernoteErrorUnknown)) << i;
    }
    // The sixth call finds no injected reply left. It shows that a bad answer fails its own call
    // and leaves the client usable.
    const auto out = syncState();
    EXPECT_TRUE(out.error.isNull());
    EXPECT_EQ(out.value.updateCount, fake.updateCount());
}

TEST_F(NoteStoreClientTest, RateLimitAnswersAtOnceUntilItsDurationHasPassed)
{
    // Must be in place before the limit arrives, since the time left is worked out on this clock.
    km::test::TestClock clock(800000000.0);
    fake.injectSystemException("listTags", EDAM_RATE_LIMIT_REACHED, 60);
    auto tags = await<QList<Tag>>([&](auto c) { client->listTags(std::move(c)); });
    ASSERT_TRUE(tags.error.is(kEvernoteClientErrorDomain, EvernoteErrorRateLimitReached));
    EXPECT_EQ(tags.error.userInfo().value(kEDAMRateLimitDurationKey).toInt(), 60);
    const auto sent = fake.calls().size();

    clock.advance(59);
    // A limit met by listTags holds back getSyncState too. With 59 of 60 seconds gone the error
    // reports 1 left, and the unchanged call count proves nothing was sent.
    auto out = syncState();
    EXPECT_TRUE(out.error.is(kEvernoteClientErrorDomain, EvernoteErrorRateLimitReached));
    EXPECT_EQ(out.error.userInfo().value(kEDAMRateLimitDurationKey).toInt(), 1);
    EXPECT_EQ(fake.calls().size(), sent);

    // Now 61 seconds in, just past the limit, so one more call goes out.
    clock.advance(2);
    out = syncState();
    EXPECT_TRUE(out.error.isNull()) << out.error.toString().toStdString();
    EXPECT_EQ(fake.calls().size(), sent + 1);
}

TEST_F(NoteStoreClientTest, CancelAllEndsEveryCallOnceInOrder)
{
    // The first call hangs at the server with the other two waiting behind it, so cancelAll has to
    // end both a sent call and unsent ones.
    fake.server().setFault("POST", FakeEvernote::kPath, FakeHttpServer::Fault::hang());
    Recorder rec;
    client->getSyncState(rec.at<SyncState>(0));
    client->listTags(rec.at<QList<Tag>>(1));
    client->deleteNote(QStringLiteral("g"), rec.at<qint32>(2));
    client->cancelAll();
    ASSERT_TRUE(rec.waitFor(3));
    // The fault goes first so that the next call does not hang as well; then the request still
    // held is let go.
    fake.server().clearFaults();
    fake.server().releaseHeld();
    client->getSyncState(rec.at<SyncState>(3));
    // Kept in a variable so the client can be destroyed before an assertion leaves the test. The
    // recorder is a local and would be gone by the time TearDown runs.
    const bool fourth = rec.waitFor(4);
    client.reset(); // before rec goes
    ASSERT_TRUE(fourth);
    // Exactly four entries: a cancelled call that completed a second time would show up here.
    ASSERT_EQ(rec.entries.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.entries[i].index, i);
        EXPECT_TRUE(rec.entries[i].error.is(kEvernoteClientErrorDomain, EvernoteErrorConnectionFailed));
    }
    EXPECT_TRUE(rec.entries[3].error.isNull());
}

TEST_F(NoteStoreClientTest, TheTokenIsInNoLogLineOrError)
{
    QTemporaryDir logs;
    km::Error wrongToken;
    // A newer client of the same token replaces the first (made before the old one goes).
    client = std::make_unique<NoteStoreClient>(fake.noteStoreUrl(), kToken, queue, http);
    const QStringList lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("notestore"), [&] {
        EXPECT_TRUE(syncState().error.isNull());
        // The token is sent back as the body of a 500 answer, one way it could slip into a log
        // line.
        fake.server().setFault("POST", FakeEvernote::kPath, FakeHttpServer::Fault::withStatus(500, kToken.toUtf8(), 1));
        EXPECT_TRUE(syncState().error);
        fake.setToken(QStringLiteral("another"));
        // The injected exception is answered ahead of the token check, so this call gives invalid
        // data although the fake now expects another token. The call after it meets the token
        // check.
        fake.injectUserException("getSyncState", EDAM_BAD_DATA_FORMAT, kToken);
        const km::Error echoed = syncState().error;
        EXPECT_TRUE(echoed.is(kEvernoteClientErrorDomain, EvernoteErrorInvalidData));
        EXPECT_FALSE(echoed.userInfo().value(kEDAMParameterKey).toString().contains(kToken));
        // The parameter must survive without the token in it; dropping it altogether would not
        // pass.
        EXPECT_FALSE(echoed.userInfo().value(kEDAMParameterKey).toString().isEmpty());
        wrongToken = syncState().error;
    });
    EXPECT_TRUE(wrongToken.is(kEvernoteClientErrorDomain, EvernoteErrorAuthenticationExpired));
    // Finding this line shows that logging was captured, without which the empty search below
    // would prove nothing. The filter matches substrings, so a tenth call would add "seq 10" and
    // break the count.
    EXPECT_TRUE(lines.filter(QStringLiteral("NoteStore getSyncState seq 1")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("tok-s3cr3t")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_FALSE(wrongToken.toString().contains(kToken));
}

TEST(NoteStoreAddress, OnlyTheServiceHostOverHttps)
{
    struct Case {
        const char *url;
        bool accepted;
    };
    const bool loopback = km::loopbackHttpBuildAllowance();
    // The host must match in full, ignoring case: a longer name that merely starts with it is
    // refused. So are a user name and password, a query, and schemes other than https apart from
    // the loopback case.
    for (const Case c : {Case{"https://www.notes.example/shard/s1/notestore", true},
                         Case{"https://WWW.NOTES.EXAMPLE/shard/s1/notestore", true},
                         Case{"https://evil.example/shard/s1/notestore", false},
                         Case{"https://www.notes.example.evil.example/notestore", false},
                         Case{"http://www.notes.example/shard/s1/notestore", false},
                         Case{"https://user:pw@www.notes.example/notestore", false},
                         Case{"https://www.notes.example/notestore?x=1", false},
                         Case{"ftp://www.notes.example/notestore", false},
                         Case{"http://127.0.0.1:8080/shard/s1/notestore", loopback},
                         Case{"http://10.0.0.1/shard/s1/notestore", false}}) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(NoteStoreClient::isAcceptedNoteStoreAddress(url, QStringLiteral("www.notes.example")), c.accepted)
            << c.url;
        km::SerialQueue q;
        // make has to agree with the check above, returning null for each address it refuses.
        EXPECT_EQ(NoteStoreClient::make(url, QStringLiteral("www.notes.example"), kToken, q, nullptr) != nullptr,
                  c.accepted) << c.url;
    }
}

// Contract mode: against a real note store when ALMANDER_CONTRACT_EVERNOTE_NOTESTORE (the full
// address) and ALMANDER_CONTRACT_EVERNOTE_TOKEN are set. Reads only.
TEST(NoteStoreContract, SyncStateAndOneChunk)
{
    const QByteArray address = FakeHttpServer::contractBase("ALMANDER_CONTRACT_EVERNOTE_NOTESTORE");
    const QString token = qEnvironmentVariable("ALMANDER_CONTRACT_EVERNOTE_TOKEN");
    if (address.isEmpty() || token.isEmpty())
        GTEST_SKIP() << "no contract address";
    km::SerialQueue queue;
    NoteStoreClient client(QUrl::fromEncoded(address), token, queue, nullptr);
    std::mutex m;
    std::condition_variable cv;
    // Both calls are issued without waiting in between, so completions are counted and the wait
    // ends at two.
    int done = 0;
    km::Error first, second;
    SyncState state;
    SyncChunk chunk;
    client.getSyncState([&](const SyncState &s, const km::Error &e) {
        std::lock_guard lock(m);
        state = s;
        first = e;
        ++done;
        cv.notify_all();
    });
    SyncChunkFilter filter;
    filter.includeNotebooks = true;
    filter.includeTags = true;
    client.getFilteredSyncChunk(0, 10, filter, [&](const SyncChunk &c, const km::Error &e) {
        std::lock_guard lock(m);
        chunk = c;
        second = e;
        ++done;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done == 2; }));
    EXPECT_TRUE(first.isNull()) << first.toString().toStdString();
    EXPECT_TRUE(second.isNull()) << second.toString().toStdString();
    EXPECT_GT(state.currentTime, 0);
    // A chunk without entries has no high number and counts as 0, so an empty account passes.
    EXPECT_LE(chunk.chunkHighUSN.value_or(0), state.updateCount);
}

} // namespace note_store_client_test
