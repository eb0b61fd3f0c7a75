// The five account types on a temporary store: identity and switches, adding each type (its
// sweeps and the calendars it claims), which calendars they admit, Google Calendar's subscribed
// calendars and exclusions, the cloud's fixed uids and preference marks, Evernote's notebooks and
// folder, Toodledo's session on a password change.
#include "ItemStoreTest.h"

#include "foundation/FileManagerExpanded.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMDataModel.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountCloud.h"
#include "model/KMSyncAccountEvernote.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "model/KMSyncAccountGoogleTask.h"
#include "model/KMSyncAccountToodledo.h"
#include "model/SyncServiceHooks.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/IBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace km::model::test {
namespace {

// Fixture for the tests below. Accounts from make() are bare rows inserted in the context, without
// the sweeps, claimed calendars or initial settings that addAccountUsingStore() brings; a test
// that needs one of those sets it up itself.
class AccountTypesTest : public ItemStoreTest {
protected:
    // make() depends on this: insert() has to hand back an object of the account's own C++ class
    // for the dynamic_cast to succeed.
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }
    void SetUp() override
    {
        // The base set-up comes first, since the lines after it already use store().
        ItemStoreTest::SetUp();
        // Asking for the two built-in calendars here, and saving them, means each test starts with
        // both in the store. A fatal failure in SetUp() makes GoogleTest skip the test body, so no
        // test runs without them.
        ASSERT_NE(KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()), nullptr);
        ASSERT_NE(KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store()), nullptr);
        save();
    }
    // Returns a plain pointer that owns nothing: the reference insert() returned is gone at the
    // end of the statement, and the tests rely on the context to keep the object. EXPECT is used
    // because ASSERT cannot return from a function that yields a value; after a failed cast the
    // caller gets null.
    template <class T> T *make()
    {
        auto *a = dynamic_cast<T *>(ctx()->insert(entityOf<T>()).get());
        EXPECT_NE(a, nullptr);
        return a;
    }
    // Maps the C++ type to its entity name at compile time. The last branch takes whatever is
    // left, so a sixth account type needs a branch of its own here; without one it would be
    // inserted as a Toodledo row and the cast in make() would fail.
    template <class T> static QString entityOf()
    {
        if constexpr (std::is_same_v<T, KMSyncAccountGoogleTask>)
            return u"KMSyncAccountGoogleTask"_s;
        else if constexpr (std::is_same_v<T, KMSyncAccountGoogleCalendar>)
            return u"KMSyncAccountGoogleCalendar"_s;
        else if constexpr (std::is_same_v<T, KMSyncAccountCloud>)
            return u"KMSyncAccountCloud"_s;
        else if constexpr (std::is_same_v<T, KMSyncAccountEvernote>)
            return u"KMSyncAccountEvernote"_s;
        else
            return u"KMSyncAccountToodledo"_s;
    }
    // An unsaved internal calendar. The id decides its role: in the cases below 0 is the task
    // calendar, 1 the notes calendar and 2 the travel calendar, while 3 and 5 stand for ids
    // without a fixed role.
    ObjectRef<> internalCalendar(qint64 id, const QString &type = CalCalendarTypeInternalForSyncAccount)
    {
        ObjectRef<> c = ctx()->insert(u"KMInternalCalendar"_s);
        c->setValue(u"type", type);
        c->setValue(u"internalID", id);
        return c;
    }
    // Counts an account's sync records of one object type straight from the database file, over a
    // second, read-only connection. Only saved rows are seen, so the account and its records must
    // be saved first. A failed open or query leaves -1, which cannot be mistaken for a true count
    // of 0.
    qint64 recordsOf(const ManagedObject *account, const char *objectType)
    {
        sqlite3 *db = nullptr;
        qint64 n = -1;
        if (sqlite3_open_v2(QFile::encodeName(KMCalCalendarStore::coreDataStoreURL()).constData(), &db,
                            SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM KMAbstractSyncInfo WHERE account = ? AND objectType = ?",
                                   -1, &st, nullptr) == SQLITE_OK) {
                // The row key is the number after the last "/p" of the object's URI: one ending in
                // "/p12" gives 12. Searching from the end keeps an earlier "/p" in the URI from
                // being taken for it.
                const QString uri = account->objectID().uriString();
                sqlite3_bind_int64(st, 1, uri.mid(uri.lastIndexOf(u"/p") + 2).toLongLong());
                // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must
                // outlive the step; the callers pass string literals.
                sqlite3_bind_text(st, 2, objectType, -1, SQLITE_STATIC);
                if (sqlite3_step(st) == SQLITE_ROW)
                    n = sqlite3_column_int64(st, 0);
            }
            // The statement goes before the connection, because sqlite3_close() refuses to close
            // while one is still open. Both calls accept null, so the failure paths may run
            // through them too.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
};

// The sync services as the account types see them: stored sign-in items by keyring name, a
// calendar list the "fetch" stores from a worker thread, notebooks, the Evernote session.
struct FakeServiceHooks : km::sync::ServiceHooks {
    // A stored sign-in whose only answer is the flag the test gave it.
    struct Item : km::sync::StoredAuthorization {
        bool can = false;
        bool canAuthorize() const override { return can; }
    };
    // Gives three states: a name not in the map yields no item at all, false an item that cannot
    // authorise, true one that can.
    QMap<QString, bool> items; // keyring name -> can authorise
    QVariantList serverCalendars;
    // Notebook title -> uid, the way NotebooksToOfferMarkTheChosenOnesAndTheirProjects fills it.
    QVariantMap notebooks;
    bool evernoteSignedIn = false;
    int signOuts = 0;
    // Atomic because the detached worker writes it while the main thread may be running; it is set
    // before the completion is called, so a test that has waited for the completion reads the
    // final value.
    std::atomic<bool> completedOnWorker{false};

    // The list is written to the account on the calling thread, so the worker touches no managed
    // object; only the completion runs over there. The worker uses this object too, so a test has
    // to wait for the completion before the fake goes out of scope.
    void fetchCalendarsForAccount(KMSyncAccountGoogleCalendar *account, std::function<void()> completion) override
    {
        account->setValue(u"serverCalendars", serverCalendars);
        std::thread([this, completion] {
            completedOnWorker = !km::MainThreadWait::isMainThread();
            completion();
        }).detach();
    }
    // The worker gets its own copy of the notebooks and does not touch the fake. The map is
    // wrapped under the key "notebooks", the shape in which the account receives it.
    void fetchNotebooks(KMSyncAccountEvernote *, std::function<void(const QVariantMap &)> completion) override
    {
        std::thread([n = notebooks, completion] { completion({{u"notebooks"_s, n}}); }).detach();
    }
    bool evernoteSessionIsAuthenticated() override { return evernoteSignedIn; }
    void evernoteSessionUnauthenticate() override { ++signOuts; }
    std::shared_ptr<km::sync::StoredAuthorization> authorizationFromKeychainForName(const QString &name) override
    {
        if (!items.contains(name))
            return nullptr;
        auto item = std::make_shared<Item>();
        item->can = items.value(name);
        return item;
    }
    // Each provider has different endpoints, so a test can tell from the answer which provider
    // name an account asked for. Any other name has no configuration.
    std::optional<km::sync::OIDServiceConfiguration> oidConfiguration(const QString &provider) override
    {
        if (provider == u"Google")
            return km::sync::OIDServiceConfiguration{"https://g/auth", "https://g/token"};
        if (provider == u"Toodledo")
            return km::sync::OIDServiceConfiguration{"https://t/authorize.php", "https://t/token.php"};
        return std::nullopt;
    }
};

// Registers the fake for one test.
struct HooksRegistered {
    // The pointer is only lent. Declare this after the fake, so that it is destroyed first and the
    // registration is cleared while the fake still exists; this also holds when an ASSERT leaves
    // the test early. Otherwise the next test would call into a dead object.
    explicit HooksRegistered(km::sync::ServiceHooks *hooks) { km::sync::ServiceHooks::setRegistered(hooks); }
    ~HooksRegistered() { km::sync::ServiceHooks::setRegistered(nullptr); }
};

// One row per account type, put through the same checks. The order of the rows counts: the checks
// after the loop pick the cloud account as cases[2] and Evernote as cases[3].
TEST_F(AccountTypesTest, IdentityAndSwitches)
{
    struct Case {
        KMSyncAccount *account;
        const char *serviceTitle, *shortTitle, *image;
        bool nilProject, storageUID, singleContent, deletedItemsOnRemoval;
    } cases[] = {
        {make<KMSyncAccountGoogleTask>(), "Google Tasks", "GTask", "GoogleIcon", false, true, false, true},
        {make<KMSyncAccountGoogleCalendar>(), "Google Calendar", "GCal", "GoogleIcon", false, true, false, false},
        {make<KMSyncAccountCloud>(), "Cloud Sync", "Almander Sync", "cloud-sync", true, false, true, true},
        {make<KMSyncAccountEvernote>(), "Evernote", "Evernote", "Evernote-Sync", false, true, false, true},
        {make<KMSyncAccountToodledo>(), "Toodledo", "Toodledo", "Toodledo", true, false, false, true},
    };
    for (const Case &c : cases) {
        // Added to each message, since all rows fail on the same source lines and could not be
        // told apart otherwise.
        const std::string name = c.serviceTitle;
        EXPECT_EQ(c.account->serviceTitle(), QString::fromLatin1(c.serviceTitle)) << name;
        EXPECT_EQ(c.account->shortTitle(), QString::fromLatin1(c.shortTitle)) << name;
        EXPECT_EQ(c.account->serviceImage(), QString::fromLatin1(c.image)) << name;
        EXPECT_FALSE(c.account->htmlDescription().isEmpty()) << name;
        EXPECT_EQ(c.account->supportsNilProject(), c.nilProject) << name;
        EXPECT_EQ(c.account->storageUIDRequired(), c.storageUID) << name;
        EXPECT_EQ(c.account->supportsSingleContentTypeProjects(), c.singleContent) << name;
        EXPECT_EQ(c.account->_generateDeletedItemOnRemovalOfCalendarFromSync(), c.deletedItemsOnRemoval) << name;
        // With a title the name has two parts, for Google Tasks "GTask: Mine". The title is
        // cleared again afterwards, because the check after the loop needs an account without one.
        c.account->setValue(u"title", u"Mine"_s);
        EXPECT_EQ(c.account->titleWithAccountName(), QString::fromLatin1(c.shortTitle) + u": Mine"_s) << name;
        c.account->setValue(u"title", QString());
    }
    // The loop has cleared this title, so the short title stands alone, without a colon.
    EXPECT_EQ(cases[3].account->titleWithAccountName(), u"Evernote"_s) << "Evernote never shows the user name";
    // The types are the positions in the list of names: five values from 0 to 4 for five names,
    // with 0 being "None". A new type has to be added to both lists.
    EXPECT_EQ(KMSyncAccountGoogleCalendar::alarmTypes(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(KMSyncAccountGoogleCalendar::alarmTypeNames().first(), u"None"_s);
    EXPECT_EQ(KMSyncAccountGoogleCalendar::alarmTypeNames().size(), 5);
    EXPECT_EQ(cases[2].account->supportedClassType().size(), 17);
    // Saved before the limits are asked, so that the accounts made above are in the store by then.
    save();

    // One cloud and one Evernote account at most; Google accounts as many as wanted.
    EXPECT_FALSE(KMSyncAccountCloud::canAddAccountWithStore(store()));
    EXPECT_FALSE(KMSyncAccountEvernote::canAddAccountWithStore(store()));
    EXPECT_TRUE(KMSyncAccountGoogleCalendar::canAddAccountWithStore(store()));
}

// The data is there before any account, since the point is what adding an account does with
// existing objects. The order of the additions matters as well: the cloud account comes first and
// takes the store's defaults, and Toodledo must then leave them alone.
TEST_F(AccountTypesTest, AddingEachTypeSweepsAndClaimsTheDefaultCalendars)
{
    ObjectRef<> work = calendar();
    event(kNow, work.get());
    ObjectRef<> task = ctx()->insert(u"KMCalTask"_s);
    task->setToOne(u"calendar", KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()));
    // Two notes that differ only in the voice flag: a sweep that passed over voice notes would
    // count 1 where 2 is expected.
    ObjectRef<> memo = note(), voice = note();
    memo->setToOne(u"calendar", KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store()));
    voice->setToOne(u"calendar", KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store()));
    voice->setValue(u"isVoiceNote", true);
    ctx()->insert(u"KMContext"_s)->setValue(u"title", u"Home"_s);
    save();

    KMSyncAccount *cloud = KMSyncAccountCloud::addAccountUsingStore(store());
    ASSERT_NE(cloud, nullptr);
    // Also a precondition of the counts that follow: recordsOf() reads the file and would not see
    // records still waiting in the context.
    EXPECT_FALSE(store()->hasChanges()) << "saved";
    EXPECT_EQ(recordsOf(cloud, "KMCalEvent"), 1);
    EXPECT_EQ(recordsOf(cloud, "KMCalTask"), 1);
    EXPECT_EQ(recordsOf(cloud, "KMCalNote"), 2) << "voice notes included";
    EXPECT_EQ(recordsOf(cloud, "KMContext"), 1);
    // Marked from the start, without any preference having changed in this test.
    EXPECT_TRUE(cloud->value(u"preferencesNeedSync").toBool());
    // The only sync-account task calendar: the store's defaults follow it.
    EXPECT_EQ(KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store()), cloud->toOne(u"defaultTaskCalendar"));
    EXPECT_EQ(KMCalCalendarStoreDefaultCalendars::defaultNotesCalendar(store()), cloud->toOne(u"defaultNotesCalendar"));
    // The claimed calendar gets the fixed uid for internal id 0, the same one CloudFixedUIDs
    // expects, and not a generated one.
    EXPECT_EQ(cloud->syncInfoForObject(cloud->toOne(u"defaultTaskCalendar"))->value(u"uid").toString(),
              u"InternalTaskCalendarUID"_s);

    // A second account with a task calendar of its own: the store's default stays.
    KMSyncAccount *toodledo = KMSyncAccountToodledo::addAccountUsingStore(store());
    ASSERT_NE(toodledo, nullptr);
    EXPECT_EQ(KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store()), cloud->toOne(u"defaultTaskCalendar"));
    // The store holds two notes, so 0 means that the sweep left them out; a query that failed
    // would give -1.
    EXPECT_EQ(recordsOf(toodledo, "KMCalNote"), 0) << "notes off for a new Toodledo account";

    KMSyncAccount *gcal = KMSyncAccountGoogleCalendar::addAccountUsingStore(store());
    ASSERT_NE(gcal, nullptr);
    // The second entry of alarmTypes(), so a new account does not start at "None".
    EXPECT_EQ(gcal->value(u"alarmType").toInt(), 1);
    // A Google Calendar account claims no task calendar, unlike the cloud account above.
    EXPECT_EQ(gcal->toOne(u"defaultTaskCalendar"), nullptr);
    EXPECT_EQ(KMSyncAccountGoogleTask::addAccountUsingStore(store()) != nullptr, true);
    EXPECT_NE(KMSyncAccountEvernote::addAccountUsingStore(nullptr), cloud);
}

// Three things decide: the kind of calendar, whether the account already has its defaults, and for
// notes whether syncNotes is on. The notes calendar, for example, is admitted by Toodledo with
// notes on and no default, and refused as soon as either of these changes.
TEST_F(AccountTypesTest, CalendarsTheTaskServicesAdmit)
{
    KMSyncAccountGoogleTask *gtask = make<KMSyncAccountGoogleTask>();
    KMSyncAccountToodledo *toodledo = make<KMSyncAccountToodledo>();
    ObjectRef<> plain = calendar(), tasks = internalCalendar(0), notes = internalCalendar(1), other = internalCalendar(5);
    struct Case {
        const char *what;
        KMSyncAccount *account;
        ManagedObject *calendar;
        bool hasDefaults, syncNotes, admitted;
    } cases[] = {
        {"Google Tasks, a plain calendar", gtask, plain.get(), false, false, false},
        {"Google Tasks, the task calendar", gtask, tasks.get(), false, false, true},
        {"Google Tasks, the task calendar once it has one", gtask, tasks.get(), true, false, false},
        {"Toodledo, a plain calendar", toodledo, plain.get(), false, true, false},
        {"Toodledo, the notes calendar", toodledo, notes.get(), false, true, true},
        {"Toodledo, the notes calendar, notes off", toodledo, notes.get(), false, false, false},
        {"Toodledo, the notes calendar once it has one", toodledo, notes.get(), true, true, false},
        {"Toodledo, another internal calendar", toodledo, other.get(), false, true, true},
        {"Toodledo, another internal calendar with a task default", toodledo, other.get(), true, true, false},
    };
    // A calendar of its own, so that a refusal comes from the account having a default at all and
    // not from the offered calendar being that default.
    ObjectRef<> someDefault = internalCalendar(0);
    for (const Case &c : cases) {
        // Both defaults are written for each row, with null to clear them; otherwise a row would
        // inherit those of the row before it.
        c.account->setToOne(u"defaultTaskCalendar", c.hasDefaults ? someDefault.get() : nullptr);
        c.account->setToOne(u"defaultNotesCalendar", c.hasDefaults ? someDefault.get() : nullptr);
        // Only Toodledo's rows vary this switch; the column has no effect on the Google Tasks
        // rows.
        if (c.account == toodledo)
            toodledo->setValue(u"syncNotes", c.syncNotes);
        EXPECT_EQ(c.account->canAddCalendar(c.calendar), c.admitted) << c.what;
    }
}

// Three conditions meet: the calendar belongs to a Google Calendar account, it is read-only, and
// it is either of the subscription type or has a holiday or import uid. The first row fulfils all
// three; the second fails only by being writable, the fourth only by its ordinary uid, the last
// only by its account.
TEST_F(AccountTypesTest, SubscribedGoogleCalendars)
{
    KMSyncAccountGoogleCalendar *gcal = make<KMSyncAccountGoogleCalendar>();
    KMSyncAccountCloud *cloud = make<KMSyncAccountCloud>();
    struct Case {
        const char *what;
        KMSyncAccount *account;
        QString type, uid;
        bool readOnly, subscribed;
    } cases[] = {
        {"holiday calendar, read-only", gcal, CalCalendarTypeLocal, u"en.usa#holiday@group.v.calendar.google.com"_s, true, true},
        {"holiday calendar, writable", gcal, CalCalendarTypeLocal, u"en.usa#holiday@group.v.calendar.google.com"_s, false, false},
        {"imported calendar", gcal, CalCalendarTypeLocal, u"x@import.calendar.google.com"_s, true, true},
        {"own calendar, read-only", gcal, CalCalendarTypeLocal, u"me@gmail.com"_s, true, false},
        {"subscription, read-only", gcal, CalCalendarTypeSubscription, u"me@gmail.com"_s, true, true},
        {"subscription, writable", gcal, CalCalendarTypeSubscription, u"me@gmail.com"_s, false, false},
        {"another account's holiday calendar", cloud, CalCalendarTypeLocal, u"en.usa#holiday@group.v.calendar.google.com"_s, true, false},
    };
    for (const Case &c : cases) {
        // A new calendar for each row, so that accounts and uids of earlier rows do not count for
        // later ones.
        ObjectRef<> cal = calendar();
        cal->setValue(u"type", c.type);
        cal->setValue(u"readOnly", c.readOnly);
        cal->addToMany(u"syncAccounts", c.account);
        // The remote uid is kept on the account's sync record and not on the calendar, so the
        // record must exist before the question is asked.
        c.account->addSyncInfoForObjectNeedsSync(cal.get(), 0)->setValue(u"uid", c.uid);
        EXPECT_EQ(KMSyncAccountGoogleCalendar::isSubscribedCalendar(cal.get()), c.subscribed) << c.what;
    }
}

// Internal calendars are recognised by id, ordinary calendars by their exact localised title, and
// the inbox by title only when it is an internal project. So "Work" with a space after it has no
// fixed uid, nor has a plain project called Inbox. An id of -1 means that the row sets none.
TEST_F(AccountTypesTest, CloudFixedUIDs)
{
    KMSyncAccountCloud *cloud = make<KMSyncAccountCloud>();
    struct Case {
        const char *entity;
        qint64 internalID;
        QString title, uid;
    } cases[] = {
        {"KMInternalCalendar", 0, {}, u"InternalTaskCalendarUID"_s},
        {"KMInternalCalendar", 1, {}, u"InternalNotesCalendarUID"_s},
        {"KMInternalCalendar", 2, {}, u"InternalTravelCalendarUID"_s},
        {"KMInternalCalendar", 3, {}, {}},
        {"KMCalCalendar", -1, KMLocalizedString(u"Work"_s), u"WorkCalendarUID"_s},
        {"KMCalCalendar", -1, KMLocalizedString(u"Work"_s) + u' ', {}},
        {"KMCalCalendar", -1, KMLocalizedString(u"My Calendar"_s), u"MyCalendarUID"_s},
        {"KMCalCalendar", -1, KMLocalizedString(u"Family"_s), u"FamilyCalendarUID"_s},
        {"KMInternalProject", -1, KMLocalizedString(u"Inbox"_s), u"InternalProjectInboxUID"_s},
        {"KMProject", -1, KMLocalizedString(u"Inbox"_s), {}},
    };
    for (const Case &c : cases) {
        ObjectRef<> o = ctx()->insert(QString::fromLatin1(c.entity));
        if (c.internalID >= 0)
            o->setValue(u"internalID", c.internalID);
        // Tests for null, not empty: a row with {} leaves the title untouched.
        if (!c.title.isNull())
            o->setValue(u"title", c.title);
        EXPECT_EQ(cloud->CustomUIDForObject(o.get()), c.uid) << c.entity << " " << c.title.toStdString();
        // Only rows with a fixed uid get a sync record, which must then bear exactly that uid.
        if (!c.uid.isEmpty()) {
            EXPECT_EQ(cloud->addSyncInfoForObjectNeedsSync(o.get(), 2)->value(u"uid").toString(), c.uid);
        }
    }
    // A second internal task calendar does not take the uid another object of the account bears.
    ObjectRef<> second = internalCalendar(0);
    // The first row's calendar already holds the uid for id 0 in this account. Two objects under
    // one uid could not be told apart, so the second gets another.
    EXPECT_NE(cloud->addSyncInfoForObjectNeedsSync(second.get(), 2)->value(u"uid").toString(),
              u"InternalTaskCalendarUID"_s);
    save();
}

// Two accounts, since one notice has to reach both. They are saved before anything is sent, so
// that the save check at the end concerns the handler's changes alone.
TEST_F(AccountTypesTest, APreferenceNoticeFromAWorkerMarksEveryCloudAccount)
{
    KMSyncAccountCloud *a = make<KMSyncAccountCloud>();
    KMSyncAccountCloud *b = make<KMSyncAccountCloud>();
    save();
    const auto handler = KMSyncAccountCloud::userPreferencesChangedHandler();
    bool onMain = false;
    // Wraps the real handler to record the thread it is called on.
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMSettingToBeSyncedByCloud, nullptr, [&](const km::Notification &n) {
            onMain = km::MainThreadWait::isMainThread();
            handler(n);
        });
    // The main thread is blocked in join() while each worker sends, so sending must not wait for
    // it. The notices are delivered only when drainMainQueue() runs, which is why the results are
    // read after that.
    std::thread([] { KMSyncAccountCloud::sendPreferencesChangedNotification(u"KMCacheSharedCache"_s); }).join();
    std::thread([] { KMSyncAccountCloud::sendPreferencesChangedNotification(u"SomethingElse"_s); }).join();
    drainMainQueue();
    // The observer holds references to locals of this test and must be gone before they are.
    km::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_TRUE(onMain);
    for (KMSyncAccountCloud *account : {a, b}) {
        EXPECT_TRUE(account->value(u"preferencesNeedSync").toBool());
        const QVariantMap keys = account->value(u"serverState").toMap().value(u"updatedPreferenceKeys"_s).toMap();
        // An exact list, so it also shows that "SomethingElse" was ignored.
        EXPECT_EQ(keys.keys(), QStringList{u"KMCacheSharedCache"_s});
        EXPECT_EQ(keys.value(u"KMCacheSharedCache"_s).toDouble(), kNow);
    }
    // The handler saves its marks itself; the sender does not have to.
    EXPECT_FALSE(store()->hasChanges());
}

// First a choice of everything, then one that keeps A, adds a notebook without a local project and
// drops B. The note in B shows that a dropped notebook takes its contents with it.
TEST_F(AccountTypesTest, EvernoteNotebooks)
{
    KMSyncAccountEvernote *evernote = make<KMSyncAccountEvernote>();
    evernote->validateDefaultNotesCalendar();
    ObjectRef<> a = ctx()->insert(u"KMProject"_s), b = ctx()->insert(u"KMProject"_s);
    a->setValue(u"title", u"A"_s);
    b->setValue(u"title", u"B"_s);
    ObjectRef<> inB = note();
    inB->setToOne(u"project", b.get());
    save();
    // The number of choices has to match this: when as many are selected as there are eligible
    // projects, the account stores an empty list, which stands for all.
    const qsizetype eligible = KMProject::eligibleProjectsToSyncWithAccountUsingStore(evernote, store()).size();
    // A null reference gives an invalid objectID, the form of a notebook that has no local project
    // yet.
    auto choice = [](const ObjectRef<> &p, const char *guid, bool selected) {
        return QVariantMap{{u"objectID"_s, p ? QVariant(p->objectID().uriString()) : QVariant()},
                           {u"uid"_s, QString::fromLatin1(guid)},
                           {u"selected"_s, selected}};
    };
    QVariantList all;
    for (qsizetype i = 0; i < eligible; ++i)
        all << choice(ObjectRef<>(), QByteArray("g" + QByteArray::number(i)).constData(), true);
    evernote->saveProjectsToSync(all);
    EXPECT_TRUE(evernote->value(u"notebooksToSync").toStringList().isEmpty()) << "all selected";
    // A known starting point, so that both the new list and the step of the forced sync type from
    // 0 to 1 are seen to come from the next call.
    evernote->setValue(u"notebooksToSync", QStringList{u"ga"_s});
    evernote->setForceNextSyncType(0);
    evernote->saveProjectsToSync({choice(a, "ga", true), choice(ObjectRef<>(), "new", true), choice(b, "gb", false)});
    EXPECT_EQ(evernote->value(u"notebooksToSync").toStringList(), (QStringList{u"ga"_s, u"new"_s}));
    EXPECT_EQ(evernote->forceNextSyncType(), 1u);
    // Either state counts as removed: marked as deleted in the context, or no longer valid once
    // the deletion has been carried out.
    EXPECT_TRUE(b->isDeleted() || !b->isValid()) << "a deselected notebook is removed locally";
    EXPECT_TRUE(inB->isDeleted() || !inB->isValid());
    // No deleted item is left for the account, so the removal stays a local one.
    EXPECT_TRUE(evernote->toMany(u"deletedItems").isEmpty());
}

TEST_F(AccountTypesTest, EvernoteAdoptsAFolderOnlyWithoutAUserName)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    // Resolved to the real path first, so that the folders and the link made below sit in the
    // actual directory even if the way there leads over links.
    const QString docs = QFileInfo(almanderDocumentsDirectory()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(docs + u"/EN-aaa@example.org"_s));
    KMSyncAccountEvernote *named = make<KMSyncAccountEvernote>();
    named->setUsername(u"me@example.org"_s);
    EXPECT_EQ(QFileInfo(named->resourcesDirectory()).fileName(), u"EN-me@example.org"_s);
    EXPECT_EQ(named->username(), u"me@example.org"_s);
    KMSyncAccountEvernote *fresh = make<KMSyncAccountEvernote>();
    EXPECT_EQ(QFileInfo(fresh->resourcesDirectory()).fileName(), u"EN-aaa@example.org"_s);
    EXPECT_EQ(fresh->username(), u"aaa@example.org"_s);

    // Deleting the account removes its own folder; a link in its place is unlinked, not followed.
    const QString outside = containerPath(u"outside"_s);
    ASSERT_TRUE(QDir().mkpath(outside));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(outside + u"/keep.txt"_s).open(QIODevice::WriteOnly);
    KMSyncAccountEvernote *linked = make<KMSyncAccountEvernote>();
    linked->setUsername(u"link"_s);
    // Placed exactly where the folder for the user name "link" would be, pointing to a directory
    // with a file that must survive.
    ASSERT_TRUE(QFile::link(outside, docs + u"/EN-link"_s));
    ctx()->deleteObject(linked);
    ctx()->deleteObject(named);
    // The folders are looked at only after this save, once the deletions are complete.
    save();
    EXPECT_FALSE(QFileInfo(docs + u"/EN-link"_s).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + u"/keep.txt"_s));
    EXPECT_FALSE(QFileInfo::exists(docs + u"/EN-me@example.org"_s));
}

// Of the four entries, token, date and accountID belong to the session and must go; lastEdit has
// to survive the password change.
TEST_F(AccountTypesTest, AToodledoPasswordChangeEndsTheSessionOnly)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    KMSyncAccountToodledo *toodledo = make<KMSyncAccountToodledo>();
    toodledo->setValue(u"serverState", QVariantMap{{u"token"_s, u"tok"_s}, {u"date"_s, 5}, {u"accountID"_s, u"id"_s},
                                                   {u"lastEdit"_s, 7}});
    save();
    // The counter-check: an ordinary change and save leaves all four entries in place, so their
    // loss further down is due to the password.
    toodledo->setValue(u"title", u"renamed"_s);
    save();
    EXPECT_EQ(toodledo->value(u"serverState").toMap().size(), 4);
    toodledo->setPassword(u"new"_s);
    save();
    EXPECT_EQ(toodledo->value(u"serverState").toMap(), (QVariantMap{{u"lastEdit"_s, 7}}));
}

TEST_F(AccountTypesTest, GoogleStepsOfTheStore)
{
    // A Google Tasks calendar chosen as default task calendar brings the account's folder.
    KMSyncAccountGoogleTask *gtask = make<KMSyncAccountGoogleTask>();
    gtask->validateDefaultTaskCalendar();
    ObjectRef<> folder = ctx()->insert(u"KMProject"_s);
    gtask->setToOne(u"defaultFolder", folder.get());
    save();
    KMCalCalendarStoreDefaultCalendars::setDefaultTaskCalendar(store(), gtask->toOne(u"defaultTaskCalendar"));
    // Compared without regard to case, because QUrl lower-cases the host part of a URI and the
    // stored form may differ from uriString() in that.
    EXPECT_EQ(KMDefaultKeys::sharedGroupDefaults()->URLForKey(u"KMDefaultProjectTasks"_s).toString().compare(
                  folder->objectID().uriString(), Qt::CaseInsensitive),
              0);

    // Deleting a synced Google calendar excludes its remote id and leaves no deleted item.
    struct NoBackup : km::store::IBackup {
        // Writes no archive and reports an empty error, so the deletion can go on without a real
        // backup.
        km::Error archiveDatabase(bool, bool, bool) override { return {}; }
    } backup;
    km::store::IBackup::setRegistered(&backup);
    KMSyncAccountGoogleCalendar *gcal = make<KMSyncAccountGoogleCalendar>();
    ObjectRef<> cal = calendar();
    cal->addToMany(u"syncAccounts", gcal);
    gcal->addSyncInfoForObjectNeedsSync(cal.get(), 0)->setValue(u"uid", u"remote-1"_s);
    // The event has a sync record of its own, so the check for deleted items covers the calendar's
    // contents as well as the calendar.
    ObjectRef<KMCalEvent> e = event(kNow, cal.get());
    gcal->addSyncInfoForObjectNeedsSync(e.get(), 0)->setValue(u"uid", u"ev-1"_s);
    save();
    bool done = false;
    // The deletion reports back through its callback, so the test keeps the main thread turning
    // until that has come.
    KMCalCalendarStoreLookups::deleteCalendar(store(), cal.get(), [&](km::Error) { done = true; });
    km::MainThreadWait::until([&] { return done; }, 60);
    // Cleared before the ASSERT, which could leave the test at once and let the registration point
    // to a local object that no longer exists.
    km::store::IBackup::setRegistered(nullptr);
    ASSERT_TRUE(done);
    // What is kept is the remote id, not the local calendar, which is gone. An id on this list is
    // still offered later, but not selected.
    EXPECT_EQ(gcal->value(u"excludedCalendars").toStringList(), QStringList{u"remote-1"_s});
    EXPECT_TRUE(gcal->toMany(u"deletedItems").isEmpty());
    EXPECT_TRUE(gcal->toMany(u"calendarsToSync").isEmpty());
}

// First without hooks, then with the fake. The cloud account is left out of the first loop because
// its sign-in does not depend on the hooks.
TEST_F(AccountTypesTest, SignInTestsAndConfigurationsGoThroughTheServiceHooks)
{
    KMSyncAccountGoogleTask *gtask = make<KMSyncAccountGoogleTask>();
    KMSyncAccountGoogleCalendar *gcal = make<KMSyncAccountGoogleCalendar>();
    KMSyncAccountToodledo *toodledo = make<KMSyncAccountToodledo>();
    KMSyncAccountEvernote *evernote = make<KMSyncAccountEvernote>();
    KMSyncAccountCloud *cloud = make<KMSyncAccountCloud>();
    save();
    // Nothing registered: no one is signed in and no service has a configuration.
    for (KMSyncAccount *a : std::initializer_list<KMSyncAccount *>{gtask, gcal, toodledo, evernote}) {
        EXPECT_FALSE(a->isAuthenticated()) << a->serviceTitle().toStdString();
        EXPECT_FALSE(a->OIDConfiguration()) << a->serviceTitle().toStdString();
    }
    EXPECT_EQ(toodledo->authorization(), nullptr);

    FakeServiceHooks hooks;
    HooksRegistered registered(&hooks);
    struct Case {
        KMSyncAccount *account;
        std::optional<bool> item; // none: no item under its keyring name
        bool authenticated;
    };
    // The three item states for each account; only an item that can authorise counts as signed in.
    const Case cases[] = {
        {gtask, std::nullopt, false}, {gtask, false, false},    {gtask, true, true},
        {gcal, std::nullopt, false},  {gcal, false, false},     {gcal, true, true},
        {toodledo, std::nullopt, false}, {toodledo, false, false}, {toodledo, true, true},
    };
    for (const Case &c : cases) {
        // Emptied for each row, so that an item of the row before cannot answer for this one.
        hooks.items.clear();
        if (c.item)
            hooks.items.insert(c.account->oauthKeychainKey(), *c.item);
        // A usable item under a foreign name in every row: an account that took whatever item it
        // found, instead of asking for its own key, would fail the rows that expect false.
        hooks.items.insert(u"almander-another"_s, true);
        EXPECT_EQ(c.account->isAuthenticated(), c.authenticated)
            << c.account->serviceTitle().toStdString() << " item " << (c.item ? int(*c.item) : -1);
    }
    // Relies on the last row of the table, which leaves a usable Toodledo item in place;
    // reordering the rows would break this.
    EXPECT_NE(toodledo->authorization(), nullptr);
    // Evernote follows the shared session; the cloud service its user name and password.
    EXPECT_FALSE(evernote->isAuthenticated());
    // The same account object gives another answer once the flag changes, so the session is asked
    // each time.
    hooks.evernoteSignedIn = true;
    EXPECT_TRUE(evernote->isAuthenticated());
    // No user name or password has been set for it, and the items and session above make no
    // difference.
    EXPECT_FALSE(cloud->isAuthenticated());

    using Config = km::sync::OIDServiceConfiguration;
    EXPECT_EQ(gtask->OIDConfiguration(), (Config{"https://g/auth", "https://g/token"}));
    EXPECT_EQ(gcal->OIDConfiguration(), (Config{"https://g/auth", "https://g/token"}));
    EXPECT_EQ(toodledo->OIDConfiguration(), (Config{"https://t/authorize.php", "https://t/token.php"}));
    EXPECT_FALSE(evernote->OIDConfiguration());
    EXPECT_FALSE(cloud->OIDConfiguration());

    // Deleting the Evernote account signs the shared session out.
    ctx()->deleteObject(evernote);
    save();
    // Exactly one sign-out, counted after the save that completes the deletion.
    EXPECT_EQ(hooks.signOuts, 1);
}

TEST_F(AccountTypesTest, CalendarsToOfferAreTheLocalOnesThenTheServiceList)
{
    KMSyncAccountGoogleCalendar *gcal = make<KMSyncAccountGoogleCalendar>();
    // Tied to the account in three ways: as a member, as chosen for sync, and by a record with the
    // remote id local-1. That id is what the service's list is matched against further down.
    ObjectRef<> synced = calendar();
    synced->setValue(u"title", u"Synced"_s);
    synced->addToMany(u"syncAccounts", gcal);
    gcal->addToMany(u"calendarsToSync", synced.get());
    gcal->addSyncInfoForObjectNeedsSync(synced.get(), 0)->setValue(u"uid", u"local-1"_s);
    ObjectRef<> plain = calendar();
    plain->setValue(u"title", u"Plain"_s);
    gcal->setValue(u"excludedCalendars", QStringList{u"excluded"_s});
    save();
    // The expected first part of every offer, taken after the save and before any hooks are
    // registered.
    const QVariantList local = KMCalCalendar::eligibleCalendarsToSyncWithAccount(gcal, store());
    ASSERT_FALSE(local.isEmpty());

    // Runs one fetch and waits for its list. A fetch that never reports gives an empty list and
    // also fails the thread check, since onMain stays false.
    auto offered = [&] {
        std::optional<QVariantList> got;
        bool onMain = false;
        gcal->fetchCalendarsToSyncWithCompletionBlock([&](const QVariantList &list) {
            onMain = km::MainThreadWait::isMainThread();
            got = list;
        });
        km::MainThreadWait::until([&] { return got.has_value(); }, 60);
        // The fake completes on a worker thread, so the account has to bring the result back to
        // the main thread before calling its caller.
        EXPECT_TRUE(onMain);
        return got.value_or(QVariantList{});
    };
    // Nothing registered: the local calendars alone.
    EXPECT_EQ(offered(), local);

    FakeServiceHooks hooks;
    HooksRegistered registered(&hooks);
    auto entry = [](const char *uid, const char *title) {
        return QVariantMap{{u"uid"_s, QString::fromLatin1(uid)}, {u"title"_s, QString::fromLatin1(title)},
                           {u"accessLevel"_s, u"owner"_s}};
    };
    // Four entries, of which two remain: local-1 is already covered by the local calendar, and the
    // second remote-2 repeats the first, whose title "Team" is kept. The excluded one is still
    // offered.
    hooks.serverCalendars = {entry("local-1", "Synced on the service"), entry("remote-2", "Team"),
                             entry("excluded", "Holidays"), entry("remote-2", "Team again")};
    const QVariantList list = offered();
    EXPECT_TRUE(hooks.completedOnWorker);
    // Fatal, because the lines below index the list by these sizes.
    ASSERT_EQ(list.size(), local.size() + 2) << "local ones, then each further service calendar once";
    EXPECT_EQ(list.mid(0, local.size()), local);
    const QVariantMap team = list[local.size()].toMap(), holidays = list[local.size() + 1].toMap();
    EXPECT_EQ(team.value(u"title"_s), u"Team"_s);
    // A service calendar nobody has chosen yet starts out selected; only the exclusion list turns
    // this off.
    EXPECT_TRUE(team.value(u"selected"_s).toBool());
    EXPECT_FALSE(team.contains(u"objectID"_s)) << "no local calendar bears remote-2";
    EXPECT_EQ(holidays.value(u"uid"_s), u"excluded"_s);
    EXPECT_FALSE(holidays.value(u"selected"_s).toBool());

    // A local calendar that bears a listed remote id for this account (not an eligible one) is named.
    ObjectRef<> mirror = calendar();
    mirror->setValue(u"title", u"Mirror"_s);
    // This type keeps the calendar out of the eligible local ones. The entry for remote-2
    // therefore still comes from the service's list, now pointing to this calendar.
    mirror->setValue(u"type", CalCalendarTypeInternal);
    gcal->addSyncInfoForObjectNeedsSync(mirror.get(), 0)->setValue(u"uid", u"remote-2"_s);
    save();
    const QVariantList again = offered();
    const auto named = std::find_if(again.cbegin(), again.cend(),
                                    [](const QVariant &v) { return v.toMap().value(u"uid"_s) == u"remote-2"_s; });
    ASSERT_NE(named, again.cend());
    // Here the id is held as an ObjectID value, not as the URI string used in the choices passed
    // to saveProjectsToSync().
    EXPECT_EQ(named->toMap().value(u"objectID"_s).value<km::ostore::ObjectID>(), mirror->objectID());
}

TEST_F(AccountTypesTest, NotebooksToOfferMarkTheChosenOnesAndTheirProjects)
{
    KMSyncAccountEvernote *evernote = make<KMSyncAccountEvernote>();
    ObjectRef<> project = ctx()->insert(u"KMProject"_s);
    project->setValue(u"title", u"Work"_s);
    // This uid links the project to the notebook g-work of the fake.
    evernote->addSyncInfoForObjectNeedsSync(project.get(), 0)->setValue(u"uid", u"g-work"_s);
    save();
    auto offered = [&] {
        std::optional<QVariantList> got;
        evernote->fetchNoteBooksToSyncWithCompletionBlock([&](const QVariantList &list) { got = list; });
        km::MainThreadWait::until([&] { return got.has_value(); }, 60);
        // Keeps a fetch that never reports apart from one that reports nothing: both end in an
        // empty map, and the first check below expects just that.
        EXPECT_TRUE(got.has_value());
        QMap<QString, QVariantMap> byTitle;
        // Keyed by title, so the order of the list is not tested, and two notebooks of the same
        // title would fall into one.
        for (const QVariant &v : got.value_or(QVariantList{}))
            byTitle.insert(v.toMap().value(u"title"_s).toString(), v.toMap());
        return byTitle;
    };
    EXPECT_TRUE(offered().isEmpty()) << "nothing registered: no notebooks";

    FakeServiceHooks hooks;
    HooksRegistered registered(&hooks);
    hooks.notebooks = {{u"Work"_s, u"g-work"_s}, {u"Home"_s, u"g-home"_s}};
    QMap<QString, QVariantMap> list = offered();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[u"Work"_s].value(u"selected"_s).toBool()) << "an empty choice means all";
    EXPECT_TRUE(list[u"Home"_s].value(u"selected"_s).toBool());
    EXPECT_EQ(list[u"Work"_s].value(u"uid"_s), u"g-work"_s);
    EXPECT_EQ(list[u"Work"_s].value(u"serviceImage"_s), u"Evernote-Sync"_s);
    EXPECT_EQ(list[u"Work"_s].value(u"objectID"_s).value<km::ostore::ObjectID>(), project->objectID());
    // No local project bears g-home, so the key is missing altogether.
    EXPECT_FALSE(list[u"Home"_s].contains(u"objectID"_s));

    // Once the choice names a single notebook it no longer means all: Home stays selected and
    // Work, although it has a local project, is not.
    evernote->setValue(u"notebooksToSync", QStringList{u"g-home"_s});
    list = offered();
    EXPECT_FALSE(list[u"Work"_s].value(u"selected"_s).toBool());
    EXPECT_TRUE(list[u"Home"_s].value(u"selected"_s).toBool());
}

} // namespace
} // namespace km::model::test
