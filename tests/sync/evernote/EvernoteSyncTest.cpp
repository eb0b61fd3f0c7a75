// The Evernote operation against the fake note store through the sync queue: the step lists, the
// sync position (first pass, no changes, full sync), the chunk loops, the closing step's stored
// position, and a pass without sign-in.
#include "sync/evernote/EvernoteCredentials.h"
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/KMEvernoteService.h"
#include "sync/evernote/SyncOperationEvernote.h"

#include "EvernoteServiceConfig.h"
#include "SyncRunner.h"
#include "app/ProgramStart.h"
#include "platform/web/URLErrorMapping.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMDataModel.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountEvernote.h"
#include "model/KMTag.h"
#include "peers/FakeEvernote.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "platform/keychain/SecretStore.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/UnreachableService.h"
#include "sync/SyncErrorDomains.h"
#include "sync/SyncOperationQueue.h"
#include "sync/hooks/SyncServiceHooks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <mutex>

namespace evernote_sync_test {

using namespace km::evernote;
using km::test::gcal::SyncRun;
using km::test::gcal::SyncRunner;

namespace {

const QString kToken = QStringLiteral("tok-s3cr3t");

// Runs passes of the operation through the sync queue, with a sign-in record, a keyring entry and
// a local account ready. A test then compares what the pass reported (its SyncRun), what the fake
// was asked (callsOf) and what the local store holds. The queue, the shared session and the
// operation's test settings belong to the whole process, so TearDown() empties or resets them.
class EvernoteSyncTest : public km::test::StoreTest {
public:
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }
    void SetUp() override
    {
        StoreTest::SetUp();
        runner = std::make_unique<SyncRunner>(containerPath(QStringLiteral("Logs")));
        if (!km::keychain::isAvailable())
            GTEST_SKIP() << "no Secret Service: run under scripts/test";
        EXPECT_TRUE(km::app::installProgramTranslations(QLocale(QStringLiteral("en_US"))));
        SyncOperation::setEndSignalDelayForTesting(0);
        // Set to 0 at both ends of a test, so that network errors counted in one, such as the
        // unreachable service's, do not carry over to the next.
        SyncOperation::setNetworkErrorCounterForTesting(0);
        userId = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        signIn();
        auto *context = store()->managedObjectContext();
        account = context->insertAs<KMSyncAccountEvernote>(QStringLiteral("KMSyncAccountEvernote"));
        account->setUsername(QStringLiteral("alice"));
        calendar = context->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
        account->setToOne(u"defaultNotesCalendar", calendar.get());
        ASSERT_TRUE(store()->saveChanges().isNull());
    }
    void TearDown() override
    {
        // The queue is emptied and the main queue drained before anything is taken down: an
        // operation still running would go on using the store, the account and the fake after they
        // are gone.
        SyncRunner::waitUntil([] { return km::sync::syncOperationQueue().operationCount() == 0; }, 60000);
        drainMainQueue();
        km::keychain::deleteGenericPassword(QStringLiteral(ALMANDER_EVERNOTE_HOST), userId);
        KMEvernoteService::sharedSession()->clearSharedSession();
        SyncOperation::setEndSignalDelayForTesting(SyncOperation::kEndSignalDelay);
        SyncOperation::setNetworkErrorCounterForTesting(0);
        km::removeTranslations();
        StoreTest::TearDown();
    }
    // Signed in with the note store at noteStore (the fake's without one).
    void signIn(const QString &noteStore = {})
    {
        auto c = std::make_shared<EvernoteCredentials>();
        c->host = QStringLiteral(ALMANDER_EVERNOTE_HOST);
        c->edamUserId = userId;
        c->noteStoreUrl = noteStore.isEmpty() ? fake.noteStoreUrl().toString() : noteStore;
        EvernoteCredentialStore record;
        record.store.insert(c->host, c);
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(record.archivedData(), kEvernoteCredentialsKey);
        ASSERT_FALSE(km::keychain::storeGenericPassword(c->host, userId, kToken));
        KMEvernoteService::sharedSession()->clearSharedSession();
    }
    SyncRun run(const QString &type = SyncOperation::kFullTwoWay)
    {
        // Clears the fake's calls first, so that callsOf() counts the latest pass alone.
        fake.clearCalls();
        return runner->run(SyncOperation::initWithAccountDelegateOperationType<SyncOperationEvernote>(account.get(), {}, type));
    }
    QVariantMap serverState()
    {
        // The account is refreshed first, so that the state saved by the pass is read and not the
        // copy this context already holds.
        store()->managedObjectContext()->refresh(account.get(), false);
        return account->value(u"serverState").toMap();
    }
    int callsOf(const QByteArray &method) const
    {
        int n = 0;
        for (const auto &c : fake.calls())
            n += c.method == method ? 1 : 0;
        return n;
    }
    // The request has no sort order, which is why callers that expect several objects sort before
    // they compare. Objects that are not a T are left out.
    template <class T> QList<T *> all(const char *entity)
    {
        km::ostore::FetchRequest request(QString::fromLatin1(entity));
        QList<T *> out;
        for (const auto &o : store()->managedObjectContext()->fetch(request))
            if (auto *t = dynamic_cast<T *>(o.get()))
                out.append(t);
        return out;
    }
    // The title is also the body's text, so a test can tell from a stored body which note it came
    // from. The GUID is left unset; the note that addNote() returns has one.
    Note noteIn(const QString &notebook, const QString &title)
    {
        Note n;
        n.title = title;
        n.notebookGuid = notebook;
        n.content = QStringLiteral("<en-note><div>%1</div></en-note>").arg(title);
        return n;
    }

    km::test::FakeEvernote fake;
    std::unique_ptr<SyncRunner> runner;
    km::ostore::ObjectRef<KMSyncAccountEvernote> account;
    km::ostore::ObjectRef<KMCalCalendar> calendar;
    QString userId;
};

// A note store that cannot be reached: each sync (each interval, each start) ends without
// recording a full sync, the user is told once, and the first sync that reaches the service again
// removes the message.
TEST_F(EvernoteSyncTest, AnUnreachableServiceIsToldOnceUntilASyncReachesIt)
{
    account->setValue(u"title", QStringLiteral("Evernote"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Nothing listens at this loopback address, so a connection is refused at once and the error
    // is "cannot connect to host" and not a timeout.
    const QString closed = km::test::closedLoopbackAddress();
    ASSERT_FALSE(closed.isEmpty());
    signIn(closed + QString::fromLatin1(km::test::FakeEvernote::kPath));
    // Kept to compare with the date after the three failed passes: a pass that did not reach the
    // service must leave it alone.
    const QVariant lastFullSync = account->value(u"lastFullSyncDate");
    for (int sync = 0; sync < 3; ++sync) {
        const SyncRun r = run();
        EXPECT_EQ(r.error.code(), km::URLErrorCannotConnectToHost) << r.summary();
        EXPECT_EQ(r.passesOf(QStringLiteral("fullSyncCompletion")), 0) << r.summary();
    }
    store()->managedObjectContext()->refresh(account.get(), false);
    EXPECT_EQ(account->value(u"lastFullSyncDate"), lastFullSync) << "no full sync recorded";
    // Three failed passes, one message: a repeated failure must not add another.
    const QStringList shown = km::test::syncErrorMessages(QStringLiteral("Evernote"));
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    // The message has three parts joined by " | ": the error code, the localised title of the
    // service and the error's text.
    EXPECT_EQ(shown[0], QStringLiteral("-1004 | ") + KMLocalizedString(QStringLiteral("Evernote")) +
                            QStringLiteral(" | Could not connect to the server."));

    // Back to the fake's address. The message has to go by itself with the first pass that
    // succeeds.
    signIn();
    const SyncRun reached = run();
    EXPECT_FALSE(reached.error) << reached.summary();
    EXPECT_TRUE(km::test::syncErrorMessages(QStringLiteral("Evernote")).isEmpty());
}

// Three passes over one account: a full one with nothing stored, one with nothing to do, and an
// incremental one after a single new note. Each depends on the position the pass before it stored.
TEST_F(EvernoteSyncTest, FirstPassFetchesEverythingAndStoresTheServerPosition)
{
    const Notebook work = fake.addNotebook(QStringLiteral("Work"), false, QStringLiteral("Office"));
    const Tag tag = fake.addTag(QStringLiteral("urgent"));
    Note a = noteIn(*work.guid, QStringLiteral("alpha"));
    a.tagGuids = QStringList{*tag.guid};
    fake.addNote(a);
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("beta")));
    // The value stays the same for the three passes, so only the first one, which has nothing
    // stored yet, finds it later than what it knows.
    fake.setFullSyncBefore(fake.serverTime() - 1000);

    const SyncRun r = run();
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    // An exact list: order and repeats both count, so fetchNoteBooks stands here once for each
    // time the step ran. A note refers to its notebook and tags by GUID, and both are dealt with
    // before fetchNotes.
    EXPECT_EQ(r.steps, (QStringList{"resetPendingObjects", "authenticate", "checkServerStateForSyncPosition",
                                    "checkForDefaultNoteBook", "fetchTags", "sendTagsToEvernote",
                                    "sendNotebooksToEvernote", "fetchNoteBooks", "fetchNoteBooks",
                                    "setupValuesForNewFetchStep", "fetchNotes", "sendNotesToEvernote",
                                    "sendDeletedNotesToEvernote", "fullSyncCompletion"}))
        << r.summary();
    EXPECT_EQ(r.linesContaining(QStringLiteral("Evernote requires a expunge sync")), 1);

    QStringList titles;
    for (KMCalNote *n : all<KMCalNote>("KMCalNote"))
        titles << n->title();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"alpha", "beta"}));
    // Written as title/stackTitle, so a notebook without a stack ends in a slash: "First
    // Notebook/" beside "Work/Office".
    QStringList projects;
    for (KMProject *p : all<KMProject>("KMProject"))
        if (p->value(u"externalTypeInteger").toLongLong() == 100)
            projects << p->value(u"title").toString() + u'/' + p->value(u"stackTitle").toString();
    projects.sort();
    EXPECT_EQ(projects, (QStringList{"First Notebook/", "Work/Office"}));
    EXPECT_EQ(all<KMTag>("KMTag").size(), 1);

    // The stored count has to equal the service's own, or the next pass would fetch again what
    // this one has. The check of the size keeps a further key from slipping into the saved state.
    const QVariantMap state = serverState();
    EXPECT_EQ(state.value(SyncOperationEvernote::kUpdateCountUSNKey).toLongLong(), fake.updateCount());
    EXPECT_GT(state.value(SyncOperationEvernote::kServerFullSyncKey).toLongLong(), 0);
    EXPECT_EQ(state.value(kDefaultNotebookGUIDKey).toString(), fake.defaultNotebookGuid());
    EXPECT_EQ(state.value(SyncOperationEvernote::kStacksAreSyncedKey), QVariant(true));
    EXPECT_EQ(state.size(), 4);

    // Nothing changed: no chunk is asked for, tags are still listed.
    const SyncRun again = run();
    EXPECT_EQ(again.linesContaining(QStringLiteral("There are no evernote changes so we are done!")), 1) << again.summary();
    EXPECT_EQ(callsOf("getFilteredSyncChunk"), 0);
    EXPECT_EQ(callsOf("listTags"), 1);

    // A later note: an incremental pass from the stored count, asking for expunged GUIDs.
    fake.addNote(noteIn(*work.guid, QStringLiteral("gamma")));
    const SyncRun third = run();
    EXPECT_EQ(third.linesContaining(QStringLiteral("Evernote requires a expunge sync")), 0) << third.summary();
    EXPECT_EQ(all<KMCalNote>("KMCalNote").size(), 3);
    // After the incremental pass the stored count has moved on to include the note just fetched.
    EXPECT_EQ(serverState().value(SyncOperationEvernote::kUpdateCountUSNKey).toLongLong(), fake.updateCount());
}

// Tag linking reads the local tags once per block: a name matches ignoring case, the first local tag
// of a name wins, and a tag made for one service tag serves a later one of the same name.
TEST_F(EvernoteSyncTest, ServiceTagsLinkToLocalTagsByNameIgnoringCase)
{
    auto *context = store()->managedObjectContext();
    // Makes a local tag without a sync record, so that its name is the one thing by which it can
    // be linked.
    auto makeTag = [&](const QString &title) {
        auto *t = dynamic_cast<KMTag *>(context->insert(QStringLiteral("KMTag")).get());
        t->setTitle(title);
        return t;
    };
    KMTag *urgent = makeTag(QStringLiteral("Urgent"));
    KMTag *home = makeTag(QStringLiteral("Home"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Spelled in another case than the local "Urgent", as "HOME" is beside "Home"; both still have
    // to link to the local tags, which keep their own titles.
    const Tag serviceUrgent = fake.addTag(QStringLiteral("urgent"));
    const Tag serviceHome = fake.addTag(QStringLiteral("HOME"));
    fake.addTag(QStringLiteral("Groceries"));
    fake.addTag(QStringLiteral("GROCERIES"));
    const Tag other = fake.addTag(QStringLiteral("errands"));
    Note n = noteIn(fake.defaultNotebookGuid(), QStringLiteral("tagged"));
    n.tagGuids = QStringList{*serviceUrgent.guid, *other.guid};
    fake.addNote(n);

    const SyncRun r = run();
    ASSERT_TRUE(r.error.isNull()) << r.summary();
    context->refreshAll();
    QStringList titles;
    for (KMTag *t : all<KMTag>("KMTag"))
        titles << t->title();
    titles.sort();
    // One tag for both spellings, titled as the service listed the first of them.
    ASSERT_EQ(titles.size(), 4) << titles.join(u',').toStdString();
    EXPECT_EQ(titles[0].toLower(), QStringLiteral("groceries"));
    // Plain string order puts capitals before small letters: the groceries tag comes first in
    // either spelling, then Home and Urgent, and "errands" last.
    EXPECT_EQ(titles.mid(1), (QStringList{"Home", "Urgent", "errands"}));
    EXPECT_EQ(KMCalCalendarStore::UIDForItemSyncAccount(urgent, account.get()), *serviceUrgent.guid);
    EXPECT_EQ(KMCalCalendarStore::UIDForItemSyncAccount(home, account.get()), *serviceHome.guid);
    KMCalNote *note = all<KMCalNote>("KMCalNote").value(0);
    ASSERT_TRUE(note);
    QStringList noteTags;
    for (const auto &t : note->toMany(u"tags"))
        noteTags << t->value(u"title").toString();
    noteTags.sort();
    // The note came with the GUID of the service's "urgent" and shows the local "Urgent": its tags
    // are resolved through the link and not by making a tag with the service's spelling.
    EXPECT_EQ(noteTags, (QStringList{"Urgent", "errands"}));

    // A second pass (the tags listed again) makes no tag and keeps the links.
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("later")));
    ASSERT_TRUE(run().error.isNull());
    context->refreshAll();
    EXPECT_EQ(all<KMTag>("KMTag").size(), 4);
    EXPECT_EQ(KMCalCalendarStore::UIDForItemSyncAccount(urgent, account.get()), *serviceUrgent.guid);
}

TEST_F(EvernoteSyncTest, ChunkLoopsFollowTheHighUSN)
{
    // More than two chunks' worth and not a multiple of 128, so the loop has to go on past full
    // chunks and to stop after a partial one.
    for (int i = 0; i < 300; ++i)
        fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("n%1").arg(i)));
    const SyncRun r = run();
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    // 128 + 128 + 44 notes, then an empty chunk is not needed: the third reaches the count.
    EXPECT_EQ(r.passesOf(QStringLiteral("fetchNotes")), 3) << r.summary();
    EXPECT_EQ(all<KMCalNote>("KMCalNote").size(), 300);
}

// The first chunk request, the one for notebooks, is refused, and the pass still runs to its
// completion step. The count it stores has to stay 0: with the service's count stored, the next
// pass would take itself for up to date and would not ask for the missed notebook.
TEST_F(EvernoteSyncTest, ARateLimitedChunkLoopStoresOnlyWhatItApplied)
{
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("kept for later")));
    fake.injectSystemException("getFilteredSyncChunk", EDAM_RATE_LIMIT_REACHED, 0, 1);
    const SyncRun r = run();
    // Code 10 ends the notebook loop without an alert; the pass goes on.
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    EXPECT_TRUE(r.reports.isEmpty()) << r.summary();
    EXPECT_EQ(r.passesOf(QStringLiteral("fullSyncCompletion")), 1);
    EXPECT_EQ(serverState().value(SyncOperationEvernote::kUpdateCountUSNKey).toLongLong(), 0);
    // So the next pass fetches the notebooks the first one missed.
    const SyncRun again = run();
    EXPECT_TRUE(again.error.isNull()) << again.summary();
    // The default notebook is what the refused chunk would have brought, so finding it shows that
    // the second pass started again from the beginning.
    bool found = false;
    for (KMProject *p : all<KMProject>("KMProject"))
        found |= p->value(u"title").toString() == u"First Notebook";
    EXPECT_TRUE(found);
    EXPECT_EQ(serverState().value(SyncOperationEvernote::kUpdateCountUSNKey).toLongLong(), fake.updateCount());
}

TEST_F(EvernoteSyncTest, WithoutSignInThePassEndsAtAuthentication)
{
    // Takes away the token alone; the record stays. The session is dropped as well, since one
    // already made would keep its token.
    km::keychain::deleteGenericPassword(QStringLiteral(ALMANDER_EVERNOTE_HOST), userId);
    KMEvernoteService::sharedSession()->clearSharedSession();
    const SyncRun r = run();
    EXPECT_EQ(r.steps, (QStringList{"resetPendingObjects", "authenticate"})) << r.summary();
    EXPECT_TRUE(r.error.is(kEvernoteClientErrorDomain, EvernoteErrorAuthenticationExpired)) << r.summary();
    // The pass ended before it sent anything, and the stored position stayed empty.
    EXPECT_TRUE(fake.calls().isEmpty());
    EXPECT_TRUE(serverState().isEmpty());

    // A failed listing leaves the key out of the results. An empty list in its place would look
    // like an account without notebooks.
    const SyncRun list = run(SyncOperationEvernote::kFetchNotebooks);
    EXPECT_FALSE(list.results.contains(SyncOperationEvernote::kNotebooksKey));
}

TEST_F(EvernoteSyncTest, NotebookListAndFilter)
{
    fake.addNotebook(QStringLiteral("Work"));
    fake.addNotebook(QStringLiteral("Work"));
    // Of two notebooks of one name the list shows the one listed later.
    QString later;
    for (const Notebook &n : fake.notebooks())
        if (n.name == QStringLiteral("Work"))
            later = *n.guid;
    const SyncRun list = run(SyncOperationEvernote::kFetchNotebooks);
    const QVariantMap notebooks = list.results.value(SyncOperationEvernote::kNotebooksKey).toMap();
    // There are three notebooks but two names. The map is keyed by name, so the default notebook
    // and one of the two called "Work" remain.
    EXPECT_EQ(notebooks.size(), 2) << list.summary();
    EXPECT_EQ(notebooks.value(QStringLiteral("Work")).toString(), later);
    const QList<Notebook> served = fake.notebooks();
    const Notebook second = *std::find_if(served.cbegin(), served.cend(), [&](const Notebook &n) { return n.guid == later; });

    // The account settings' chooser reaches the same list through the program's service hooks.
    km::sync::SyncServiceHooks::registerServices();
    // Shared with the completion, which may still run after a timed-out wait has ended the test.
    // The optional tells "no answer yet" from an answer with an empty map.
    auto hooked = std::make_shared<std::optional<QVariantMap>>();
    // The completion comes on any thread; the answer is read on the main thread.
    km::sync::ServiceHooks::registered()->fetchNotebooks(
        account.get(), [hooked](const QVariantMap &r) { km::MainQueue::async([hooked, r] { *hooked = r; }); });
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return hooked->has_value(); }));
    EXPECT_EQ((*hooked)->value(SyncOperationEvernote::kNotebooksKey).toMap(), notebooks);
    // The registration holds for the whole process and is taken back here, so that later tests do
    // not reach this one's hooks.
    km::sync::ServiceHooks::setRegistered(nullptr);

    // Only the chosen notebook's notes arrive.
    Note inSecond = noteIn(*second.guid, QStringLiteral("chosen"));
    fake.addNote(inSecond);
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("not chosen")));
    // The filter takes GUIDs and not names, so it can pick one of two notebooks that share a name.
    account->setValue(u"notebooksToSync", QVariantList{*second.guid});
    ASSERT_TRUE(store()->saveChanges().isNull());
    const SyncRun r = run();
    QStringList titles;
    for (KMCalNote *n : all<KMCalNote>("KMCalNote"))
        titles << n->title();
    EXPECT_EQ(titles, QStringList{"chosen"}) << r.summary();
}

// The reply to createNote is lost after the service made the note: the run logs the error; an
// upload-only run does not send it again, and the next two-way run links the service's copy by
// its title and notebook instead of taking it in as a second note or creating it again.
TEST_F(EvernoteSyncTest, ANoteWhoseCreateReplyIsLostIsNeverMadeTwice)
{
    // Brings both sides into step first, so that the later passes start from a stored position and
    // the lost note is the one difference.
    ASSERT_TRUE(run().error.isNull());
    auto *note = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
    note->setToOne(u"calendar", calendar.get());
    note->setTitle(QStringLiteral("Lost reply"));
    note->setNotes(QStringLiteral("<div>text</div>"));
    // Gives the note a sync record that asks for an upload and has no uid yet, which is what makes
    // the run create the note and not update it.
    account->addSyncInfoForObjectNeedsSync(note, 1);
    ASSERT_TRUE(store()->saveChanges().isNull());
    fake.dropRepliesAfterApplying("createNote", 1);
    // The service has the note after this run, but the local record has no GUID for it, and the
    // run alone cannot tell whether the create arrived.
    const SyncRun failed = run(SyncOperation::kUploadOnly);
    EXPECT_EQ(callsOf("createNote"), 1);
    EXPECT_EQ(failed.linesContaining(QStringLiteral("Sync Error")), 1) << failed.summary();
    EXPECT_EQ(fake.activeNoteTitles().count(QStringLiteral("Lost reply")), 1);
    // An upload-only run fetches nothing and so cannot learn what became of the create; the note
    // has to wait, and the run ends without an error.
    EXPECT_TRUE(run(SyncOperation::kUploadOnly).error.isNull());
    EXPECT_EQ(fake.activeNoteTitles().count(QStringLiteral("Lost reply")), 1) << "not sent again before a fetch";
    const SyncRun next = run();
    EXPECT_TRUE(next.error.isNull()) << next.summary();
    // One more two-way run, to show that the linked state is stable: nothing is sent again and
    // nothing comes in twice.
    EXPECT_TRUE(run().error.isNull());
    EXPECT_EQ(fake.activeNoteTitles().count(QStringLiteral("Lost reply")), 1);
    int local = 0;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const auto &o : s->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalNote"))))
            local += o->value(u"title").toString() == QLatin1String("Lost reply");
    });
    EXPECT_EQ(local, 1);
    store()->managedObjectContext()->refreshAll();
    // The original local note now has the GUID, so the service's copy was linked to it and not put
    // in its place.
    EXPECT_FALSE(KMCalCalendarStore::UIDForItemSyncAccount(note, account.get()).isEmpty());
}

// Two creates whose replies are lost, and a second note of one of their titles made on the
// service: the chunk that brings all three links each waiting note to one copy only, and takes
// the other copy in as a note of its own.
TEST_F(EvernoteSyncTest, WaitingCreatesOfOneChunkEachLinkOneCopy)
{
    ASSERT_TRUE(run().error.isNull());
    QList<KMCalNote *> waiting;
    // One create a run: a run that loses a reply ends there, and a create it had in flight may or
    // may not have reached the service, which would leave the scenario to the scheduler.
    for (const QString &title : {QStringLiteral("Lost one"), QStringLiteral("Lost two")}) {
        auto *note = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
        note->setToOne(u"calendar", calendar.get());
        note->setTitle(title);
        note->setNotes(QStringLiteral("<div>text</div>"));
        // Saved and run inside the loop, so that each run has one new create and the dropped reply
        // is certainly the reply to that note.
        account->addSyncInfoForObjectNeedsSync(note, 1);
        waiting << note;
        ASSERT_TRUE(store()->saveChanges().isNull());
        fake.dropRepliesAfterApplying("createNote", 1);
        run(SyncOperation::kUploadOnly);
        ASSERT_EQ(fake.activeNoteTitles().count(title), 1);
    }
    // The first waiting create was not sent again by the second run.
    ASSERT_EQ(fake.activeNoteTitles().count(QStringLiteral("Lost one")), 1);
    ASSERT_EQ(fake.activeNoteTitles().count(QStringLiteral("Lost two")), 1);
    // The service now has two active notes titled "Lost one", and a single local note waits for
    // that title. A match by title and notebook fits both copies.
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("Lost one")));
    const SyncRun next = run();
    EXPECT_TRUE(next.error.isNull()) << next.summary();
    EXPECT_EQ(fake.activeNoteTitles().count(QStringLiteral("Lost one")), 2) << "nothing sent again";
    EXPECT_EQ(fake.activeNoteTitles().count(QStringLiteral("Lost two")), 1);
    // Two waiting notes take one copy each and the third copy becomes a new local note. That makes
    // two local notes called "Lost one" and one called "Lost two", the same numbers as on the
    // service.
    QMap<QString, int> local;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const auto &o : s->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalNote"))))
            ++local[o->value(u"title").toString()];
    });
    EXPECT_EQ(local.value(QStringLiteral("Lost one")), 2);
    EXPECT_EQ(local.value(QStringLiteral("Lost two")), 1);
    store()->managedObjectContext()->refreshAll();
    for (KMCalNote *note : waiting)
        EXPECT_FALSE(KMCalCalendarStore::UIDForItemSyncAccount(note, account.get()).isEmpty()) << note->title().toStdString();
}

} // namespace

namespace {

// Adds what the tests of the "Fetch-note" operation need. A pass brings notes in without their
// bodies; this operation gets the body and the files of a note when it is opened.
class EvernoteFetchNoteTest : public EvernoteSyncTest {
protected:
    // Digest and size are taken from the body, so the resource is consistent. A test that wants a
    // mismatch replaces the body afterwards and leaves the digest as it was.
    static Resource resource(const QByteArray &body, const QString &mime)
    {
        Resource r;
        r.mime = mime;
        r.data = Data{QCryptographicHash::hash(body, QCryptographicHash::Md5), qint32(body.size()), body};
        return r;
    }
    // The MD5 digest as hex text. The same string serves as the hash of an en-media element and as
    // the local file's name before its extension.
    static QString hex(const QByteArray &body)
    {
        return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    }
    // Answers null when no note has the title, so callers assert before they use it. With equal
    // titles it gives whichever the fetch lists first.
    KMCalNote *localNote(const QString &title)
    {
        for (KMCalNote *n : all<KMCalNote>("KMCalNote"))
            if (n->title() == title)
                return n;
        return nullptr;
    }
    // Runs "Fetch-note" for the note; answers the completion's errors.
    QList<km::Error> fetch(KMCalNote *note, SyncRun *run = nullptr)
    {
        // A list, so that a completion called twice shows up as two entries; shared, so that a
        // late call still has somewhere to write. The parameter named run hides the method of that
        // name in here.
        auto errors = std::make_shared<QList<km::Error>>();
        fake.clearCalls();
        const SyncRun r = runner->run(SyncOperationEvernote::makeFetchNoteOperation(
            AlmanderID::AlmanderIDFromObject(note), account.get(), [errors](const km::Error &e) { errors->append(e); }));
        if (run)
            *run = r;
        return *errors;
    }
    QString folder() { return account->resourcesDirectory(); }
};

TEST_F(EvernoteFetchNoteTest, BodyAndFilesOnDemand)
{
    const QByteArray picture("\xff\xd8 a picture", 11);
    const QByteArray voice("voice bytes");
    Note n = noteIn(fake.defaultNotebookGuid(), QStringLiteral("with files"));
    // Both elements refer to their resource by digest. The picture is to become an image in the
    // body, while the recording becomes an attachment record, and both get a file in the account's
    // folder.
    n.content = QStringLiteral("<en-note><div>look</div><en-media hash=\"%1\" type=\"image/jpeg\"/>"
                               "<en-media hash=\"%2\" type=\"audio/mpeg\"/></en-note>")
                    .arg(hex(picture), hex(voice));
    n.resources = QList<Resource>{resource(picture, QStringLiteral("image/jpeg")), resource(voice, QStringLiteral("audio/mpeg"))};
    fake.addNote(n);
    ASSERT_TRUE(run().error.isNull());
    KMCalNote *note = localNote(QStringLiteral("with files"));
    ASSERT_TRUE(note);
    // The pass linked the note but left its body on the service; the fetch below has to bring it.
    EXPECT_FALSE(note->notesHaveBeenLoaded());

    SyncRun r;
    const QList<km::Error> errors = fetch(note, &r);
    ASSERT_EQ(errors.size(), 1) << r.summary();
    EXPECT_TRUE(errors[0].isNull()) << errors[0].toString().toStdString();
    EXPECT_EQ(r.steps, (QStringList{"authenticate", "fetchIndividualNoteContentAndResources"}));
    store()->managedObjectContext()->refreshAll();
    // Looked up again after the refresh, so the checks read what the operation saved.
    note = localNote(QStringLiteral("with files"));
    ASSERT_TRUE(note && note->notesInfo());
    // The en-media element has turned into an img whose source is the file's name, made of the
    // digest and the extension for its type.
    EXPECT_TRUE(note->notes().contains(QStringLiteral("<img src=\"%1.jpg\" />").arg(hex(picture)))) << note->notes().toStdString();
    const QString jpg = QDir(folder()).filePath(hex(picture) + QStringLiteral(".jpg"));
    QFile file(jpg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), picture);
    file.close();
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(hex(voice) + QStringLiteral(".mp3"))));
    // One record for two resources: the recording has one, the picture shown in the body has none.
    EXPECT_EQ(all<KMCalAttachmentInfo>("KMCalAttachmentInfo").size(), 1);

    // Again: the file stays as written (same inode), no second record for the recording.
    const QFileInfo before(jpg);
    // This is the metadata change time and not an inode number. It moves when a file is rewritten
    // or replaced, even with the same bytes, so equal times mean that the second fetch left the
    // file alone.
    const auto inode = before.fileTime(QFileDevice::FileMetadataChangeTime);
    fetch(note);
    EXPECT_EQ(QFileInfo(jpg).fileTime(QFileDevice::FileMetadataChangeTime), inode);
    store()->managedObjectContext()->refreshAll();
    EXPECT_EQ(all<KMCalAttachmentInfo>("KMCalAttachmentInfo").size(), 1);

    // A note the service never had: code 4, no request.
    auto *local = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
    local->setToOne(u"calendar", calendar.get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QList<km::Error> missing = fetch(local, &r);
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing[0].is(kEvernoteClientErrorDomain, EvernoteErrorNotFound)) << r.summary();
    // The missing link is found locally, so nothing is asked of the service. fetch() cleared the
    // calls, so the count covers this fetch alone.
    EXPECT_EQ(callsOf("getNote"), 0);
}

// The GUID read when the operation is made saves a store block; a link changed before the step
// runs is still seen: the step asks again with the store's GUID.
TEST_F(EvernoteFetchNoteTest, ALinkChangedAfterQueueingIsSeen)
{
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("first")));
    const Note second = fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("second")));
    ASSERT_TRUE(run().error.isNull());
    KMCalNote *note = localNote(QStringLiteral("first"));
    ASSERT_TRUE(note);

    auto errors = std::make_shared<QList<km::Error>>();
    // Made while the note is still linked to the first service note, but not queued yet; the link
    // changes between here and the run.
    auto op = SyncOperationEvernote::makeFetchNoteOperation(AlmanderID::AlmanderIDFromObject(note), account.get(),
                                                            [errors](const km::Error &e) { errors->append(e); });
    // Relinked by a background store after the operation was made.
    const km::ostore::ObjectID noteID = note->objectID();
    // Ids can be handed from one context to another, managed objects cannot. The block therefore
    // looks both objects up again in its own store.
    const km::ostore::ObjectID accountID = account->objectID();
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *s) {
        km::ostore::ManagedObject *there = s->objectWithID(noteID);
        km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(there, s->objectWithID(accountID));
        ASSERT_TRUE(record);
        record->setValue(u"uid", *second.guid);
        ASSERT_TRUE(s->saveChanges().isNull());
    });
    fake.clearCalls();
    const SyncRun r = runner->run(op);
    ASSERT_EQ(errors->size(), 1) << r.summary();
    EXPECT_TRUE(errors->at(0).isNull()) << r.summary();
    store()->managedObjectContext()->refreshAll();
    note = dynamic_cast<KMCalNote *>(store()->objectWithID(noteID));
    ASSERT_TRUE(note);
    // The body's text is its note's title, so "second" shows that the new GUID was used and not
    // the one read when the operation was made.
    EXPECT_TRUE(note->notes().contains(QStringLiteral("second"))) << note->notes().toStdString();

    // A link removed meanwhile: not found, as when the note never had one.
    auto gone = std::make_shared<QList<km::Error>>();
    op = SyncOperationEvernote::makeFetchNoteOperation(AlmanderID::AlmanderIDFromObject(note), account.get(),
                                                       [gone](const km::Error &e) { gone->append(e); });
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *s) {
        km::ostore::ManagedObject *record =
            KMCalCalendarStore::syncInfoForItemWithAccount(s->objectWithID(noteID), s->objectWithID(accountID));
        ASSERT_TRUE(record);
        // The record stays and just its uid is emptied; that already counts as having no link.
        record->setValue(u"uid", QString());
        ASSERT_TRUE(s->saveChanges().isNull());
    });
    runner->run(op);
    ASSERT_EQ(gone->size(), 1);
    EXPECT_TRUE(gone->at(0).is(kEvernoteClientErrorDomain, EvernoteErrorNotFound));
}

TEST_F(EvernoteFetchNoteTest, WithoutSignInTheCompletionStillRunsOnce)
{
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("n")));
    ASSERT_TRUE(run().error.isNull());
    // The note was linked while the sign-in still worked, so the missing token is the one thing
    // that can fail this fetch.
    km::keychain::deleteGenericPassword(QStringLiteral(ALMANDER_EVERNOTE_HOST), userId);
    KMEvernoteService::sharedSession()->clearSharedSession();
    const QList<km::Error> errors = fetch(localNote(QStringLiteral("n")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].is(kEvernoteClientErrorDomain, EvernoteErrorAuthenticationExpired));
}

// Files from the service stay inside the folder and match their hash.
TEST_F(EvernoteFetchNoteTest, ResourceFilesAreConfined)
{
    const QByteArray body("png body");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = QDir(outside.path()).filePath(QStringLiteral("victim"));
    {
        // The inner scope closes the file and so writes its content out before the test goes on.
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("untouched");
    }
    const QString name = hex(body) + QStringLiteral(".png");
    // A link that leads out of the folder waits under the very name the third resource will get. A
    // plain write to that name would follow it and overwrite the file outside.
    ASSERT_TRUE(QFile::link(target, QDir(folder()).filePath(name)));

    auto *note = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
    // The operation is not queued; it is made so that updateLocalResources() can be called on it
    // directly.
    auto op = SyncOperationEvernote::makeFetchNoteOperation(AlmanderID::AlmanderIDFromObject(note), account.get(), {});
    // The digest belongs to "other" while the body is changed on the next line, so the two no
    // longer match and no file may come of it.
    Resource wrongHash = resource(QByteArray("other"), QStringLiteral("image/png"));
    wrongHash.data->body = QByteArray("not the hashed body");
    Resource unknownType = resource(QByteArray("x"), QStringLiteral("application/x-unknown"));
    // The two refused resources come first, so the file written for the third also shows that a
    // refusal does not stop the rest.
    op->updateLocalResources(note, {wrongHash, unknownType, resource(body, QStringLiteral("image/png"))}, store());

    // System and hidden entries are listed too, so a dangling link or a leftover dot file would
    // show up beside the one expected name.
    const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    EXPECT_EQ(files, QStringList{name});
    // The link was replaced by a file of its own and not written through; the content check below
    // shows the same from the other side.
    EXPECT_FALSE(QFileInfo(QDir(folder()).filePath(name)).isSymLink());
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("untouched"));
}

} // namespace

namespace {

class EvernoteSendTagsTest : public EvernoteSyncTest {
protected:
    // Makes a tag whose record asks for an upload and has no uid yet. It is not saved here: the
    // caller makes as many as it needs and saves once.
    KMTag *newTag(const QString &title)
    {
        auto *tag = dynamic_cast<KMTag *>(store()->managedObjectContext()->insert(QStringLiteral("KMTag")).get());
        tag->setTitle(title);
        account->addSyncInfoForObjectNeedsSync(tag, 1);
        return tag;
    }
    // Refreshes first, so that the record shows what the last run saved. The answer is null for an
    // unknown title, so callers assert before reading fields.
    km::ostore::ManagedObject *recordOf(const QString &title)
    {
        store()->managedObjectContext()->refreshAll();
        for (KMTag *t : all<KMTag>("KMTag"))
            if (t->title() == title)
                return KMCalCalendarStore::syncInfoForItemWithAccount(t, account.get());
        return nullptr;
    }
};

TEST_F(EvernoteSendTagsTest, NewTagsTenAtATimeThenChangedOnes)
{
    // The numbers are padded to two digits, "new 00" to "new 24", which are the titles the checks
    // below look for.
    for (int i = 0; i < 25; ++i)
        newTag(QStringLiteral("new %1").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < 3; ++i) {
        const Tag remote = fake.addTag(QStringLiteral("old %1").arg(i));
        KMTag *tag = newTag(QStringLiteral("old %1").arg(i));
        // A uid in the record makes the tag one the service already has. Together with the new
        // title set next, it has to go as an update and not as a create.
        KMCalCalendarStore::syncInfoForItemWithAccount(tag, account.get())->setValue(u"uid", *remote.guid);
        tag->setTitle(QStringLiteral("renamed %1").arg(i));
    }
    ASSERT_TRUE(store()->saveChanges().isNull());

    const SyncRun r = run(SyncOperation::kUploadOnly);
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    // With at most ten new tags a pass, 25 of them need three passes (10, 10 and 5). The changed
    // tags go after them.
    EXPECT_EQ(r.passesOf(QStringLiteral("sendTagsToEvernote")), 5) << r.summary();
    EXPECT_EQ(callsOf("createTag"), 25);
    EXPECT_EQ(callsOf("updateTag"), 3);
    QStringList names;
    for (const Tag &t : fake.tags())
        names << t.name.value_or(QString());
    EXPECT_TRUE(names.contains(QStringLiteral("renamed 2")));
    EXPECT_TRUE(names.contains(QStringLiteral("new 24")));
    for (const QString &title : {QStringLiteral("new 00"), QStringLiteral("new 24"), QStringLiteral("renamed 1")}) {
        SCOPED_TRACE(title.toStdString());
        km::ostore::ManagedObject *record = recordOf(title);
        ASSERT_TRUE(record);
        // A settled record has neither flag set and has a GUID. A leftover needsSync would send
        // the tag again, and an empty uid would make it look new.
        EXPECT_FALSE(record->value(u"needsSync").toBool());
        EXPECT_FALSE(record->value(u"pendingSync").toBool());
        EXPECT_FALSE(record->value(u"uid").toString().isEmpty());
    }
}

TEST_F(EvernoteSendTagsTest, ADataConflictMarksTheTagOtherFailuresStopWithItInFlight)
{
    newTag(QStringLiteral("Clash"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    fake.injectUserException("createTag", EDAM_DATA_CONFLICT, QStringLiteral("Tag.name"));
    const SyncRun r = run(SyncOperation::kUploadOnly);
    // A name conflict concerns one tag, so it does not count as the run's error. The tag gets a
    // mark instead and is no longer in flight.
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    km::ostore::ManagedObject *record = recordOf(QStringLiteral("Clash"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(SyncOperationEvernote::isMarkedDuplicate(record));
    EXPECT_TRUE(record->value(u"uid").toString().isEmpty());
    EXPECT_FALSE(record->value(u"pendingSync").toBool());

    // The next linking finds the service's tag of that name and clears the mark.
    const Tag clash = fake.addTag(QStringLiteral("clash"));
    // Even an upload-only run lists the service's tags and links by name, ignoring case: the local
    // "Clash" takes the GUID of "clash".
    EXPECT_TRUE(run(SyncOperation::kUploadOnly).error.isNull());
    record = recordOf(QStringLiteral("Clash"));
    EXPECT_EQ(record->value(u"uid").toString(), *clash.guid);
    EXPECT_FALSE(SyncOperationEvernote::isMarkedDuplicate(record));
    // The run cleared the fake's calls, so this covers the second run alone: the tag was linked
    // and not sent again.
    EXPECT_EQ(callsOf("createTag"), 0);

    // Refused for another reason: the sync stops, the record stays in flight, unmarked.
    newTag(QStringLiteral("Refused"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    fake.injectUserException("createTag", EDAM_PERMISSION_DENIED, QStringLiteral("Tag"));
    const SyncRun refused = run(SyncOperation::kUploadOnly);
    EXPECT_TRUE(refused.error.is(kEvernoteClientErrorDomain, EvernoteErrorPermissionDenied)) << refused.summary();
    record = recordOf(QStringLiteral("Refused"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->value(u"pendingSync").toBool());
    EXPECT_FALSE(SyncOperationEvernote::isMarkedDuplicate(record));
}

} // namespace

namespace {

class EvernoteSendDeletedTest : public EvernoteSyncTest {
protected:
    // Stands for a note that is already gone locally: the record keeps the GUID, the kind of
    // object and the account, which is enough to delete it on the service. The caller saves.
    void deletedItem(const QString &guid)
    {
        km::ostore::ObjectRef<> item = store()->managedObjectContext()->insert(QStringLiteral("KMDeletedItem"));
        item->setValue(u"uid", guid);
        item->setValue(u"objectType", QStringLiteral("KMCalNote"));
        item->setToOne(u"account", account.get());
    }
    QStringList remainingDeletedItems()
    {
        store()->managedObjectContext()->refreshAll();
        km::ostore::FetchRequest request(QStringLiteral("KMDeletedItem"));
        QStringList out;
        for (const auto &o : store()->managedObjectContext()->fetch(request))
            out << o->value(u"uid").toString();
        out.sort();
        return out;
    }
};

TEST_F(EvernoteSendDeletedTest, EachReplySettlesItsOwnRecord)
{
    // The row {2, true, false, 2, 1} reads: two notes, the first reply fails, both known to the
    // service, still two calls, one record left. The failure of one delete must not hold back the
    // other.
    struct Case {
        int notes;
        bool firstFails;
        bool unknownToTheService;
        int deleteCalls;
        int remaining;
    };
    for (const Case c : {Case{0, false, false, 0, 0}, Case{1, false, false, 1, 0}, Case{2, false, false, 2, 0},
                         Case{2, true, false, 2, 1}, Case{1, false, true, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.notes << " notes, first fails " << c.firstFails);
        QStringList guids;
        // An unknown note gets a random GUID the fake has never given out; a known one is really
        // added to the service first, so its delete finds something.
        for (int i = 0; i < c.notes; ++i)
            guids << (c.unknownToTheService ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                            : *fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("gone %1").arg(i))).guid);
        for (const QString &g : guids)
            deletedItem(g);
        ASSERT_TRUE(store()->saveChanges().isNull());
        // Injected for one call, so the first of the deletes fails and the second goes through.
        // The rerun further down then meets no failure.
        if (c.firstFails)
            fake.injectSystemException("deleteNote", EDAM_INTERNAL_ERROR, std::nullopt, 1);
        const SyncRun r = run(SyncOperation::kUploadOnly);
        // A failed delete does not become the run's error; it shows only in the record that stays
        // behind.
        EXPECT_TRUE(r.error.isNull()) << r.summary();
        EXPECT_EQ(callsOf("deleteNote"), c.deleteCalls) << r.summary();
        // A note the service no longer has (code 4) counts as deleted.
        EXPECT_EQ(remainingDeletedItems().size(), c.remaining) << remainingDeletedItems().join(u',').toStdString();
        if (c.firstFails) {
            // Only the failed one stays, and goes again next time.
            EXPECT_EQ(remainingDeletedItems(), QStringList{guids.first()});
            EXPECT_TRUE(run(SyncOperation::kUploadOnly).error.isNull());
            EXPECT_TRUE(remainingDeletedItems().isEmpty());
        }
    }
}

} // namespace

namespace {

TEST_F(EvernoteSyncTest, NotesAreCreatedThenUpdatedOnTheService)
{
    ASSERT_TRUE(run().error.isNull());
    auto *note = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
    note->setToOne(u"calendar", calendar.get());
    note->setTitle(QStringLiteral("Written here"));
    // The bold element is there so that the check on the service's copy can tell that the markup
    // survived and not just the text.
    note->setNotes(QStringLiteral("<div>local <b>text</b></div>"));
    account->addSyncInfoForObjectNeedsSync(note, 1);
    ASSERT_TRUE(store()->saveChanges().isNull());

    const SyncRun r = run(SyncOperation::kUploadOnly);
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    EXPECT_EQ(callsOf("createNote"), 1);
    store()->managedObjectContext()->refreshAll();
    const QString guid = KMCalCalendarStore::UIDForItemSyncAccount(note, account.get());
    ASSERT_FALSE(guid.isEmpty());
    const std::optional<Note> stored = fake.note(guid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Written here"));
    EXPECT_EQ(stored->notebookGuid, fake.defaultNotebookGuid()); // no project: the default notebook
    EXPECT_TRUE(stored->content && stored->content->contains(QLatin1String("<b>text</b>")));
    // Read after the refresh, so the flags are those the upload saved. The same record is used
    // below to ask for the second upload.
    km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(note, account.get());
    EXPECT_FALSE(record->value(u"pendingSync").toBool());

    note->setTitle(QStringLiteral("Renamed here"));
    // The flag is what makes the run pick the note up. Since the record now has a uid, the note
    // goes as an update of the same service note.
    record->setValue(u"needsSync", true);
    ASSERT_TRUE(store()->saveChanges().isNull());
    EXPECT_TRUE(run(SyncOperation::kUploadOnly).error.isNull());
    EXPECT_EQ(callsOf("updateNote"), 1);
    EXPECT_EQ(fake.note(guid)->title, QStringLiteral("Renamed here"));
}

} // namespace

namespace {

TEST_F(EvernoteSyncTest, LocalFilesGoAsResourcesUnderTheirDigest)
{
    ASSERT_TRUE(run().error.isNull());
    const QString folder = account->resourcesDirectory();
    auto write = [&](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Files that belong to a note carry the "-LV-" prefix, and the body below refers to them by
    // their full names.
    write(QDir(folder).filePath(QStringLiteral("-LV-aaa.pdf")), "pdf bytes");
    write(QDir(folder).filePath(QStringLiteral("-LV-bbb.png")), "png bytes");
    QTemporaryDir outside;
    write(QDir(outside.path()).filePath(QStringLiteral("secret.png")), "secret");
    // The name looks like any other reference, but the link leads to a file outside the account's
    // folder.
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath(QStringLiteral("secret.png")), QDir(folder).filePath(QStringLiteral("-LV-link.png"))));
    write(QDir(folder).filePath(QStringLiteral("x.pdf")), "not a reference");

    auto *note = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
    note->setToOne(u"calendar", calendar.get());
    note->setTitle(QStringLiteral("With files"));
    // Of six references three may go up: the PDF and the picture, which is named twice. The
    // missing file, the name with a path in it and the link out of the folder are left out without
    // failing the note.
    note->setNotes(QStringLiteral("<div>files</div><object src=\"-LV-aaa.pdf\" /><img src=\"-LV-bbb.png\"><img src=\"-LV-bbb.png\">"
                                  "<object src=\"-LV-missing.pdf\" /><object src=\"-LV-../x.pdf\" /><img src=\"-LV-link.png\">"));
    account->addSyncInfoForObjectNeedsSync(note, 1);
    ASSERT_TRUE(store()->saveChanges().isNull());

    const SyncRun r = run(SyncOperation::kUploadOnly);
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    store()->managedObjectContext()->refreshAll();
    const QString guid = KMCalCalendarStore::UIDForItemSyncAccount(note, account.get());
    const std::optional<Note> stored = fake.note(guid);
    ASSERT_TRUE(stored && stored->resources);
    QStringList uploaded;
    for (const Resource &res : *stored->resources)
        uploaded << res.mime.value_or(QString()) + u' ' + QString::fromUtf8(res.data->body.value_or(QByteArray()));
    // The resources stand in the order of the references, and a picture named twice goes as two of
    // them.
    EXPECT_EQ(uploaded, (QStringList{"application/pdf pdf bytes", "image/png png bytes", "image/png png bytes"}));
    const QString pdf = QString::fromLatin1(QCryptographicHash::hash("pdf bytes", QCryptographicHash::Md5).toHex());
    // In the uploaded body the media element carries the file's digest. The local name must not
    // end up there, because the service matches elements to resources by their hash.
    EXPECT_TRUE(stored->content->contains(QStringLiteral("hash=\"%1\"").arg(pdf))) << stored->content->toStdString();
    EXPECT_FALSE(stored->content->contains(QLatin1String("hash=\"-LV-aaa\"")));
    // The local note keeps its own names.
    EXPECT_TRUE(note->notes().contains(QLatin1String("-LV-aaa.pdf")));
}

// The stored note's resources cannot be read: the note fails as its update would, the step ends on
// that reply (not through the watchdog) and the next pass sends the note.
TEST_F(EvernoteSyncTest, AFailedReadOfTheStoredNoteEndsTheStepAtOnce)
{
    const Note remote = fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("Stored")));
    ASSERT_TRUE(run().error.isNull());
    const QString folder = account->resourcesDirectory();
    {
        QFile f(QDir(folder).filePath(QStringLiteral("-LV-ccc.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pdf bytes");
    }
    store()->managedObjectContext()->refreshAll();
    KMCalNote *note = nullptr;
    for (KMCalNote *n : all<KMCalNote>("KMCalNote"))
        note = n->title() == u"Stored" ? n : note;
    ASSERT_TRUE(note);
    // The new file reference is what makes the run read the stored note with getNote before it can
    // send the update.
    note->setNotes(QStringLiteral("<div>edited</div><object src=\"-LV-ccc.pdf\" />"));
    km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(note, account.get());
    ASSERT_TRUE(record);
    // Makes sure that the note is linked. Without a uid it would go as a create, and the read that
    // is meant to fail would not happen.
    ASSERT_EQ(record->value(u"uid").toString(), *remote.guid);
    record->setValue(u"needsSync", true);
    ASSERT_TRUE(store()->saveChanges().isNull());

    // The failure is used up by one call, so the second run further down reads the stored note
    // without trouble.
    fake.injectUserException("getNote", EDAM_PERMISSION_DENIED, QStringLiteral("Note"));
    const SyncRun failed = run(SyncOperation::kUploadOnly);
    EXPECT_TRUE(failed.error.is(kEvernoteClientErrorDomain, EvernoteErrorPermissionDenied)) << failed.summary();
    EXPECT_EQ(callsOf("getNote"), 1);
    EXPECT_EQ(callsOf("updateNote"), 0);
    // The step ran once and the one after it not at all: the error ended the run there, and the
    // service's copy stayed as it was.
    EXPECT_EQ(failed.passesOf(QStringLiteral("sendNotesToEvernote")), 1) << failed.summary();
    EXPECT_EQ(failed.passesOf(QStringLiteral("sendDeletedNotesToEvernote")), 0) << failed.summary();
    EXPECT_EQ(fake.note(*remote.guid)->content->contains(QLatin1String("edited")), false);

    // Nothing is marked again before this run: the failed note was still due, and its update now
    // carries both the edited text and the file.
    const SyncRun again = run(SyncOperation::kUploadOnly);
    EXPECT_TRUE(again.error.isNull()) << again.summary();
    EXPECT_EQ(callsOf("updateNote"), 1);
    const std::optional<Note> sent = fake.note(*remote.guid);
    ASSERT_TRUE(sent && sent->content && sent->resources);
    EXPECT_TRUE(sent->content->contains(QLatin1String("edited"))) << sent->content->toStdString();
    EXPECT_EQ(sent->resources->size(), 1);
}

} // namespace

namespace {

// Registered: the engine makes the operation for the account, and opening a note loads its body.
TEST_F(EvernoteFetchNoteTest, TheRegisteredOperationServesTheEngineAndOpeningANote)
{
    SyncOperationEvernote::registerServices();
    // The engine's factory is asked with the account alone, and the cast shows that it chose this
    // operation's class for it.
    EXPECT_TRUE(std::dynamic_pointer_cast<SyncOperationEvernote>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(account.get(), {}, SyncOperation::kFullTwoWay)));
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("opened")));
    ASSERT_TRUE(run().error.isNull());
    KMCalNote *note = localNote(QStringLiteral("opened"));
    ASSERT_TRUE(note && !note->notesHaveBeenLoaded());
    auto done = std::make_shared<std::optional<km::Error>>();
    // Goes through the note itself, as opening it does, and so tests the registered fetcher and
    // not a direct call to the operation.
    note->fetchRemoteNoteWithCompletion([done](const km::Error &e) { *done = e; });
    EXPECT_TRUE(SyncRunner::waitUntil([&] { return done->has_value(); }));
    EXPECT_TRUE(done->has_value() && (*done)->isNull());
    store()->managedObjectContext()->refreshAll();
    EXPECT_TRUE(localNote(QStringLiteral("opened"))->notes().contains(QLatin1String("opened")));
    // Both registrations hold for the whole process; they are taken back so that later tests start
    // without them.
    IRemoteNoteFetcher::setRegistered(nullptr);
    SyncOperation::unregisterAllOperationClassesForTesting();
}

} // namespace

namespace {

TEST_F(EvernoteSyncTest, SyncPositionTable)
{
    fake.setFullSyncBefore(1000);
    for (int i = 0; i < 3; ++i)
        fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("n%1").arg(i)));
    // The runs below upload nothing, so this count holds for all the rows, and each row states its
    // stored count relative to it.
    const qint64 count = fake.updateCount();
    // full says whether a pass with an expunge sync is expected, fetches whether any chunk is
    // asked for at all.
    struct Case {
        const char *name;
        QVariantMap stored;
        bool full;
        bool fetches;
    };
    // The service's time is 1000. A stored 999 is older and forces a full pass, as do a stored
    // count of 0, a value of the wrong type and no state at all. Otherwise the count decides:
    // count - 1 fetches, while count and count + 5 do not.
    const QList<Case> cases = {
        {"nothing stored", {}, true, true},
        {"stored count at the server's", {{"kEvernoteServerFullSync", qint64(1000)}, {"kEvernoteUpdateCountUSN", count}}, false, false},
        {"stored count above the server's", {{"kEvernoteServerFullSync", qint64(2000)}, {"kEvernoteUpdateCountUSN", count + 5}}, false, false},
        {"stored count below", {{"kEvernoteServerFullSync", qint64(1000)}, {"kEvernoteUpdateCountUSN", count - 1}}, false, true},
        {"full-sync-before later than stored", {{"kEvernoteServerFullSync", qint64(999)}, {"kEvernoteUpdateCountUSN", count}}, true, true},
        {"stored count 0", {{"kEvernoteServerFullSync", qint64(1000)}, {"kEvernoteUpdateCountUSN", qint64(0)}}, true, true},
        {"values of the wrong kind", {{"kEvernoteServerFullSync", QStringLiteral("1000")}, {"kEvernoteUpdateCountUSN", count}}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's pass saved a state of its own; the account is read again before this
        // row's state is put over it.
        store()->managedObjectContext()->refresh(account.get(), false);
        account->setValue(u"serverState", c.stored);
        ASSERT_TRUE(store()->saveChanges().isNull());
        const SyncRun r = run();
        EXPECT_TRUE(r.error.isNull()) << r.summary();
        EXPECT_EQ(r.linesContaining(QStringLiteral("Evernote requires a expunge sync")), c.full ? 1 : 0)
            << r.lines.filter(QStringLiteral("Evernote")).join(u'\n').toStdString();
        EXPECT_EQ(callsOf("getFilteredSyncChunk") > 0, c.fetches);
        // The position stored is the server's, whatever was stored before.
        EXPECT_EQ(serverState().value(SyncOperationEvernote::kUpdateCountUSNKey).toLongLong(), count);
        EXPECT_EQ(serverState().value(SyncOperationEvernote::kServerFullSyncKey).toLongLong(), 1000);
    }
}

} // namespace

namespace {

TEST_F(EvernoteSyncTest, AVoiceNotesRecordingGoesOnceWithItsMediaElement)
{
    ASSERT_TRUE(run().error.isNull());
    const QString folder = account->resourcesDirectory();
    {
        QFile f(QDir(folder).filePath(QStringLiteral("-LV-rec.m4a")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("recorded sound");
    }
    auto *note = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
    note->setToOne(u"calendar", calendar.get());
    note->setTitle(QStringLiteral("Voice"));
    // The body has no reference to the recording. The note's flag and the attachment record below
    // are what connect the two.
    note->setValue(u"isVoiceNote", true);
    note->setNotes(QStringLiteral("<div>said</div>"));
    account->addSyncInfoForObjectNeedsSync(note, 1);
    auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(
        store()->managedObjectContext()->insert(QStringLiteral("KMCalAttachmentInfo")).get());
    attachment->setToOne(u"calNote", note);
    // A path relative to the account's folder; the assertion after the save checks that it leads
    // to the file written above.
    attachment->setRelationshipPath(QStringLiteral("-LV-rec.m4a"));
    account->addSyncInfoForObjectNeedsSync(attachment, 1);
    ASSERT_TRUE(store()->saveChanges().isNull());
    ASSERT_EQ(attachment->filePathURL().toLocalFile(), QDir(folder).filePath(QStringLiteral("-LV-rec.m4a")));

    const SyncRun r = run(SyncOperation::kUploadOnly);
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    store()->managedObjectContext()->refreshAll();
    const std::optional<Note> stored = fake.note(KMCalCalendarStore::UIDForItemSyncAccount(note, account.get()));
    ASSERT_TRUE(stored && stored->resources);
    ASSERT_EQ(stored->resources->size(), 1);
    // The type follows from the file's extension: m4a goes as audio/mp4.
    EXPECT_EQ(stored->resources->first().mime, QStringLiteral("audio/mp4"));
    const QString hash = QString::fromLatin1(QCryptographicHash::hash("recorded sound", QCryptographicHash::Md5).toHex());
    // Exactly one element, though the body had none: it is added for the recording, under the
    // digest of its bytes.
    EXPECT_EQ(stored->content->count(QStringLiteral("<en-media type=\"audio/mp4\" hash=\"%1\"/>").arg(hash)), 1)
        << stored->content->toStdString();
    km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(attachment, account.get());
    EXPECT_FALSE(record->value(u"needsSync").toBool());
    // The attachment's record takes the digest as its uid, and its flag is cleared, so the
    // recording is not due again.
    EXPECT_EQ(record->value(u"uid").toString(), hash);
    // No media element in the uploaded body is left without a resource to go with it.
    EXPECT_TRUE(fake.mediaHashesWithoutResource(*stored->guid).isEmpty());
}

} // namespace

namespace {

// A note moved out of the chosen notebooks leaves only this account; one in the trash was deleted
// by the user, and the note's other accounts delete it too.
TEST_F(EvernoteSyncTest, NotesLeavingTheScopeAndTrashedNotes)
{
    const Notebook chosen = fake.addNotebook(QStringLiteral("Chosen"));
    const Notebook other = fake.addNotebook(QStringLiteral("Other"));
    // Both notes start inside the chosen notebook, so the first pass takes them in and links them
    // to this account.
    Note moved = fake.addNote(noteIn(*chosen.guid, QStringLiteral("moved")));
    Note trashed = fake.addNote(noteIn(*chosen.guid, QStringLiteral("trashed")));
    account->setValue(u"notebooksToSync", QVariantList{*chosen.guid});
    ASSERT_TRUE(store()->saveChanges().isNull());
    ASSERT_TRUE(run().error.isNull());

    // A second account knows both notes.
    auto second = store()->managedObjectContext()->insertAs<KMSyncAccount>(QStringLiteral("KMSyncAccountToodledo"));
    second->setValue(u"syncNotes", true);
    for (const char *title : {"moved", "trashed"})
        for (KMCalNote *n : all<KMCalNote>("KMCalNote"))
            if (n->title() == QLatin1String(title))
                second->addSyncInfoForObjectNeedsSync(n, 0)->setValue(u"uid", QStringLiteral("td-") + QLatin1String(title));
    ASSERT_TRUE(store()->saveChanges().isNull());

    // The note is handed in again with its GUID, so the fake takes it as a change of the same
    // note, now in a notebook that is not synced.
    moved.notebookGuid = *other.guid;
    fake.addNote(moved);
    trashed.deleted = fake.serverTime();
    // A trashed note still exists on the service, with a deletion time and the active flag off; it
    // is not expunged.
    trashed.active = false;
    fake.addNote(trashed);
    const SyncRun r = run();
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    store()->managedObjectContext()->refreshAll();
    EXPECT_TRUE(all<KMCalNote>("KMCalNote").isEmpty());
    QStringList deleted;
    km::ostore::FetchRequest request(QStringLiteral("KMDeletedItem"));
    for (const auto &o : store()->managedObjectContext()->fetch(request))
        deleted << o->value(u"uid").toString();
    // Both notes are gone locally, but just the trashed one leaves a deletion to send, under the
    // second account's uid. A record "td-moved" would delete a note there that the user merely
    // moved.
    EXPECT_EQ(deleted, QStringList{QStringLiteral("td-trashed")});
}

// A chunk's records are read by uid alone: another account's record of the same uid is not ours,
// and a later pass finds the notes the first one linked.
TEST_F(EvernoteSyncTest, AnotherAccountsRecordOfTheSameUidIsNotOurs)
{
    Note remote = fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("shared uid")));
    auto second = store()->managedObjectContext()->insertAs<KMSyncAccount>(QStringLiteral("KMSyncAccountToodledo"));
    second->setValue(u"syncNotes", true);
    auto theirs = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    theirs->setTitle(QStringLiteral("theirs"));
    // The other account's record gets the very GUID of the service's note, so a search by uid
    // alone finds a record that belongs to another note.
    second->addSyncInfoForObjectNeedsSync(theirs.get(), 0)->setValue(u"uid", *remote.guid);
    ASSERT_TRUE(store()->saveChanges().isNull());
    ASSERT_TRUE(run().error.isNull());

    // The second pass has to find the linked note among two records of one uid. The wrong choice
    // would rename "theirs", and no match at all would add a third note.
    remote.title = QStringLiteral("renamed");
    fake.addNote(remote);
    const SyncRun r = run();
    EXPECT_TRUE(r.error.isNull()) << r.summary();
    store()->managedObjectContext()->refreshAll();
    QStringList titles;
    for (KMCalNote *n : all<KMCalNote>("KMCalNote"))
        titles << n->title();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("renamed"), QStringLiteral("theirs")}));
}

} // namespace

namespace {

// A note opened while a pass waits on a slow chunk: the Fetch-note waits its turn, and both end
// normally, each with its own replies.
TEST_F(EvernoteFetchNoteTest, AFetchNoteQueuedBehindASlowChunk)
{
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("opened")));
    ASSERT_TRUE(run().error.isNull());
    KMCalNote *note = localNote(QStringLiteral("opened"));
    ASSERT_TRUE(note && !note->notesHaveBeenLoaded());
    // Gives the pass something to fetch; without a change it would end before its first chunk
    // request.
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("later")));

    // Every reply is held; the pass is let through up to its first chunk request.
    fake.clearCalls();
    // From here on the fake receives requests but keeps its replies until releaseHeld() lets them
    // go.
    fake.server().setFault("POST", km::test::FakeEvernote::kPath, km::test::FakeHttpServer::Fault::hang());
    runner->start(SyncOperation::initWithAccountDelegateOperationType<SyncOperationEvernote>(account.get(), {},
                                                                                           SyncOperation::kFullTwoWay));
    // Counts the replies let go so far. The loop waits for one request beyond them, stops if that
    // is the chunk request, and otherwise releases its reply and waits for the next.
    qsizetype answered = 0;
    for (;;) {
        ASSERT_TRUE(SyncRunner::waitUntil([&] { return fake.calls().size() > answered; }));
        if (fake.calls().last().method == "getFilteredSyncChunk")
            break;
        ASSERT_EQ(fake.server().releaseHeld(), 1);
        ++answered;
    }
    auto errors = std::make_shared<QList<km::Error>>();
    // Added to the queue directly, because the runner is still busy with the pass.
    km::sync::syncOperationQueue().addOperation(SyncOperationEvernote::makeFetchNoteOperation(
        AlmanderID::AlmanderIDFromObject(note), account.get(), [errors](const km::Error &e) { errors->append(e); }));
    // The Fetch-note sends nothing while the chunk is outstanding.
    SyncRunner::waitUntil([] { return false; }, 300);
    EXPECT_EQ(callsOf("getNote"), 0);
    // The calls answered so far plus the one outstanding chunk request, so nothing else has gone
    // out in the meantime.
    EXPECT_EQ(fake.calls().size(), answered + 1);

    // The fault is cleared before the reply is let go; the other way round, the requests that
    // follow would be held again.
    fake.server().clearFaults();
    EXPECT_EQ(fake.server().releaseHeld(), 1);
    const SyncRun pass = runner->finish();
    EXPECT_TRUE(pass.error.isNull()) << pass.summary();
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return !errors->isEmpty(); }));
    ASSERT_EQ(errors->size(), 1);
    EXPECT_TRUE(errors->first().isNull()) << errors->first().toString().toStdString();
    // One request for the one note opened, sent after the pass had ended.
    EXPECT_EQ(callsOf("getNote"), 1);

    store()->managedObjectContext()->refreshAll();
    EXPECT_TRUE(localNote(QStringLiteral("later")));
    note = localNote(QStringLiteral("opened"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->notes().contains(QLatin1String("opened"))) << note->notes().toStdString();
}

// Notes opened together, for the tests of one "Fetch-note" fetching many: the account's notes
// "n0".."n<count-1>" (every tenth with a picture) synced without bodies, then opened through the note
// fetcher's entry point while the sync queue is held, so that all of them are queued together.
class EvernoteFetchNotesTest : public EvernoteFetchNoteTest {
protected:
    void TearDown() override
    {
        // A test may end with the queue still held. The base class waits for the queue to empty,
        // which a suspended one does not do, so it is let go first.
        km::sync::syncOperationQueue().setSuspended(false);
        EvernoteFetchNoteTest::TearDown();
    }
    // Filled by the completions and read by the test, possibly on different threads, hence the
    // mutex. It is shared with the completions, so an answer that comes late still finds it.
    struct Answers {
        std::mutex mutex;
        QList<QList<km::Error>> byNote; // every answer of each opened note, in the order opened
        int count()
        {
            // Takes the lock itself, and std::mutex cannot be locked twice by one thread: a test
            // must not call count() while it holds the lock.
            std::lock_guard lock(mutex);
            int n = 0;
            for (const auto &a : byNote)
                n += int(a.size());
            return n;
        }
    };
    // The number at the end makes the bytes differ from note to note, and with them the digest and
    // the file name.
    static QByteArray picture(int i) { return QByteArray("\xff\xd8 picture ", 11) + QByteArray::number(i); }
    void seed(int count)
    {
        for (int i = 0; i < count; ++i) {
            Note n = noteIn(fake.defaultNotebookGuid(), QStringLiteral("n%1").arg(i));
            n.content = QStringLiteral("<en-note><div>body %1</div></en-note>").arg(i);
            // Notes 0, 10, 20 and so on get a picture, so a batch mixes notes with files and notes
            // without.
            if (i % 10 == 0) {
                n.content = QStringLiteral("<en-note><div>body %1</div><en-media hash=\"%2\" type=\"image/jpeg\"/></en-note>")
                                .arg(i)
                                .arg(hex(picture(i)));
                n.resources = QList<Resource>{resource(picture(i), QStringLiteral("image/jpeg"))};
            }
            // Kept in the order of the titles: guids[7] belongs to "n7".
            guids.append(*fake.addNote(n).guid);
        }
        ASSERT_TRUE(run().error.isNull());
        fake.clearCalls();
    }
    // Opens the notes with the queue held (left held unless resume); the operations the openings
    // went to, in order.
    QList<std::shared_ptr<SyncOperation>> open(const QList<KMCalNote *> &notes, bool resume = true)
    {
        QList<std::shared_ptr<SyncOperation>> ops;
        // The queue is held while the notes are opened. Otherwise an operation could start and
        // finish between two openings, and they would not share one.
        km::sync::syncOperationQueue().setSuspended(true);
        for (KMCalNote *note : notes) {
            const qsizetype index = [&] {
                // The note's slot is made before the opening, so that an answer has its place
                // whenever it comes. The completion keeps the index and not a reference, because
                // the list may move as it grows.
                std::lock_guard lock(answers->mutex);
                answers->byNote.append(QList<km::Error>());
                return answers->byNote.size() - 1;
            }();
            ops << SyncOperationEvernote::fetchNoteWithIDAccountCompletionBlock(
                AlmanderID::AlmanderIDFromObject(note), account.get(), [a = answers, index](const km::Error &e) {
                    std::lock_guard lock(a->mutex);
                    a->byNote[index].append(e);
                });
        }
        if (resume)
            km::sync::syncOperationQueue().setSuspended(false);
        return ops;
    }
    // The range excludes its end: notesNamed(0, 2) gives "n0" and "n1". A missing note leaves a
    // null in the list.
    QList<KMCalNote *> notesNamed(int from, int to)
    {
        QList<KMCalNote *> out;
        for (int i = from; i < to; ++i)
            out << localNote(QStringLiteral("n%1").arg(i));
        return out;
    }
    bool bodyStored(int i)
    {
        store()->managedObjectContext()->refreshAll();
        KMCalNote *note = localNote(QStringLiteral("n%1").arg(i));
        return note && note->notes().contains(QStringLiteral("body %1").arg(i));
    }
    QStringList guids;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

// One operation fetches them all, in rounds; each note is answered once, and a note the service
// no longer has, or one it never had, fails alone.
TEST_F(EvernoteFetchNotesTest, NotesOpenedTogetherAreFetchedByOneOperation)
{
    // Eight more than one round takes, so the operation needs a second round to serve them.
    const int count = SyncOperationEvernote::kNotesPerFetchRound + 8;
    seed(count);
    QList<KMCalNote *> notes = notesNamed(0, count);
    ASSERT_FALSE(notes.contains(nullptr));
    // Removed on the service after the sync, so the local link is still there and the loss shows
    // only in the reply.
    fake.expungeNote(guids[7]);
    auto *unlinked = dynamic_cast<KMCalNote *>(store()->managedObjectContext()->insert(QStringLiteral("KMCalNote")).get());
    unlinked->setToOne(u"calendar", calendar.get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Put in the middle, so that the notes after it have to be served as well. It has no link and
    // fails without a request.
    notes.insert(20, unlinked);

    const QList<std::shared_ptr<SyncOperation>> ops = open(notes);
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return answers->count() >= notes.size(); }));
    ASSERT_TRUE(SyncRunner::waitUntil([] { return km::sync::syncOperationQueue().operationCount() == 0; }));
    // Time for a second answer to arrive by mistake; the checks below ask for exactly one a note.
    SyncRunner::waitUntil([] { return false; }, 300);
    for (const auto &op : ops)
        EXPECT_EQ(op, ops.first());
    // One request for each linked note, the expunged one included; the unlinked note adds none.
    EXPECT_EQ(callsOf("getNote"), count);
    std::lock_guard lock(answers->mutex);
    // The list of openings is one longer than the numbering: position 19 is note 19, position 20
    // is the unlinked note and position 21 is note 20.
    for (qsizetype k = 0; k < notes.size(); ++k) {
        const int i = k < 20 ? int(k) : k == 20 ? -1 : int(k) - 1; // the note's number, -1: the unlinked one
        SCOPED_TRACE(i);
        ASSERT_EQ(answers->byNote[k].size(), 1);
        const km::Error &e = answers->byNote[k].first();
        if (i == 7 || i == -1) {
            EXPECT_TRUE(e.is(kEvernoteClientErrorDomain, EvernoteErrorNotFound)) << e.toString().toStdString();
            continue;
        }
        EXPECT_TRUE(e.isNull()) << e.toString().toStdString();
        EXPECT_TRUE(bodyStored(i));
        if (i % 10 == 0) {
            QFile file(QDir(folder()).filePath(hex(picture(i)) + QStringLiteral(".jpg")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), picture(i));
        }
    }
    EXPECT_FALSE(bodyStored(7));
}

// Once an operation has run out of notes, the next opening queues a new one; a cancelled one
// takes no more and answers each of its notes once, with an error.
TEST_F(EvernoteFetchNotesTest, ANoteOpenedLaterGoesToANewOperation)
{
    seed(4);
    const QList<std::shared_ptr<SyncOperation>> first = open(notesNamed(0, 2));
    // The answers alone are not enough: the operation must also have ended before the next note is
    // opened, for this test to show that a finished one is not used again.
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return answers->count() == 2 && first.first()->isFinished(); }));
    // Leaves the queue held, so the operation is cancelled while it still waits and before it has
    // sent anything.
    const QList<std::shared_ptr<SyncOperation>> cancelled = open(notesNamed(2, 3), false);
    cancelled.first()->cancel();
    // Opened while the cancelled operation is still in the held queue. The new note must not join
    // it; letting the queue go then serves both.
    const QList<std::shared_ptr<SyncOperation>> later = open(notesNamed(3, 4));
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return answers->count() == 4 && later.first()->isFinished(); }));
    SyncRunner::waitUntil([] { return false; }, 300);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_NE(cancelled.first(), first.first());
    EXPECT_NE(later.first(), cancelled.first());
    EXPECT_NE(later.first(), first.first());
    std::lock_guard lock(answers->mutex);
    ASSERT_EQ(answers->byNote.size(), 4);
    for (int i : {0, 1, 3}) {
        ASSERT_EQ(answers->byNote[i].size(), 1) << i;
        EXPECT_TRUE(answers->byNote[i].first().isNull()) << i;
        EXPECT_TRUE(bodyStored(i)) << i;
    }
    ASSERT_EQ(answers->byNote[2].size(), 1);
    EXPECT_FALSE(answers->byNote[2].first().isNull());
    EXPECT_FALSE(bodyStored(2));
    // Requests for notes 0, 1 and 3; the cancelled operation sent none for note 2.
    EXPECT_EQ(callsOf("getNote"), 3);
}

// Each round gets the step's whole watchdog time: a batch slower than one step's time goes on while
// its rounds make progress; a round that hangs ends the operation, whose end answers the notes not
// yet answered once, and their late replies store nothing.
TEST_F(EvernoteFetchNotesTest, EachRoundGetsTheWatchdogTimeAnew)
{
    // One full round and four notes of a second one.
    const int count = SyncOperationEvernote::kNotesPerFetchRound + 4;
    seed(count);
    const QList<KMCalNote *> notes = notesNamed(0, count);
    ASSERT_FALSE(notes.contains(nullptr));
    // Set after seeding and started at the real time. From here on the watchdog's time passes by
    // the advances below.
    km::test::TestClock clock(km::Date::now().seconds());
    fake.server().setFault("POST", km::test::FakeEvernote::kPath, km::test::FakeHttpServer::Fault::hang());
    const QList<std::shared_ptr<SyncOperation>> ops = open(notes);
    // The first round, its first reply late by most of the step's time.
    for (int answered = 0; answered < SyncOperationEvernote::kNotesPerFetchRound; ++answered) {
        // One request waits at a time: the next comes after the last reply was let go, so each
        // release answers exactly one note.
        ASSERT_TRUE(SyncRunner::waitUntil([&] { return callsOf("getNote") > answered; })) << answered;
        if (answered == 0)
            clock.advance(SyncOperation::kDefaultStepTimeout - 40);
        ASSERT_EQ(fake.server().releaseHeld(), 1);
    }
    // The second round's first call: past the step's time since the step began, within the round's.
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return callsOf("getNote") > SyncOperationEvernote::kNotesPerFetchRound; }));
    // Since the step began, the timeout less 40 plus 80 has passed, which is 40 over its limit,
    // but the second round has used just 80. A watchdog set once for the whole step would have
    // ended the operation here.
    clock.advance(80);
    SyncRunner::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(ops.first()->isFinished());
    EXPECT_EQ(answers->count(), SyncOperationEvernote::kNotesPerFetchRound);
    // The round's own time runs out.
    clock.advance(SyncOperation::kDefaultStepTimeout);
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return ops.first()->isFinished(); }));
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return answers->count() == count; }));
    fake.server().clearFaults();
    // Lets go whatever is still held, so that late replies reach an operation that has already
    // ended.
    while (fake.server().releaseHeld() > 0) {
    }
    SyncRunner::waitUntil([] { return false; }, 300);
    std::lock_guard lock(answers->mutex);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(answers->byNote[i].size(), 1);
        const km::Error &e = answers->byNote[i].first();
        if (i < SyncOperationEvernote::kNotesPerFetchRound) {
            EXPECT_TRUE(e.isNull()) << e.toString().toStdString();
            EXPECT_TRUE(bodyStored(i));
        } else {
            // The notes of the round that hung are answered by the operation's end with its
            // timeout error, and the late replies store no body for them.
            EXPECT_TRUE(e.is(km::sync::kSyncErrorDomain, km::sync::SyncErrorStepTimedOut)) << e.toString().toStdString();
            EXPECT_FALSE(bodyStored(i));
        }
    }
}

} // namespace

namespace {

// A chunk that never answers: the step's watchdog (under the test clock) ends the pass without
// storing a position, the late reply changes nothing, and the next pass fetches what it missed.
TEST_F(EvernoteSyncTest, TheWatchdogEndsAPassWhoseChunkNeverAnswers)
{
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("first")));
    ASSERT_TRUE(run().error.isNull());
    // The position after a good pass, to compare with the one after the pass that times out.
    const QVariantMap position = serverState();
    fake.addNote(noteIn(fake.defaultNotebookGuid(), QStringLiteral("later")));
    auto localTitles = [&] {
        store()->managedObjectContext()->refreshAll();
        QStringList titles;
        for (KMCalNote *n : all<KMCalNote>("KMCalNote"))
            titles << n->title();
        titles.sort();
        return titles;
    };

    km::test::TestClock clock(km::Date::now().seconds());
    fake.clearCalls();
    fake.server().setFault("POST", km::test::FakeEvernote::kPath, km::test::FakeHttpServer::Fault::hang());
    auto op = SyncOperation::initWithAccountDelegateOperationType<SyncOperationEvernote>(account.get(), {},
                                                                                       SyncOperation::kFullTwoWay);
    runner->start(op);
    // Lets the replies go one at a time until the chunk request is the one left waiting, so the
    // timeout falls into that step.
    qsizetype answered = 0;
    for (;;) {
        ASSERT_TRUE(SyncRunner::waitUntil([&] { return fake.calls().size() > answered; }));
        if (fake.calls().last().method == "getFilteredSyncChunk")
            break;
        ASSERT_EQ(fake.server().releaseHeld(), 1);
        ++answered;
    }
    // Moves the test clock past the step's limit, so the watchdog acts without the test waiting
    // that long.
    clock.advance(SyncOperation::kDefaultStepTimeout + 3);
    ASSERT_TRUE(SyncRunner::waitUntil([&] { return op->isFinished(); }));
    // The operation has already ended when the chunk's reply is let go; the wait that follows
    // gives it time to do harm if it could.
    fake.server().clearFaults();
    fake.server().releaseHeld();
    SyncRunner::waitUntil([] { return false; }, 300);
    const SyncRun timedOut = runner->finish();
    EXPECT_TRUE(timedOut.error.is(km::sync::kSyncErrorDomain, km::sync::SyncErrorStepTimedOut))
        << timedOut.error.toString().toStdString();
    EXPECT_EQ(timedOut.passesOf(QStringLiteral("fullSyncCompletion")), 0) << timedOut.summary();
    // The unchanged position is what brings the note in later: the next pass still sees a count
    // below the service's and asks for the chunk again.
    EXPECT_EQ(serverState(), position);
    EXPECT_EQ(localTitles(), QStringList{QStringLiteral("first")});

    const SyncRun next = run();
    EXPECT_TRUE(next.error.isNull()) << next.summary();
    EXPECT_EQ(localTitles(), (QStringList{QStringLiteral("first"), QStringLiteral("later")}));
}

} // namespace

} // namespace evernote_sync_test
