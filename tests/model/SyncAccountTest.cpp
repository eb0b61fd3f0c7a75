// The account entity with its real classes: which calendars an account may sync, its default
// calendars, titles, attachment folders, the stored credentials (checked against openssl) and the
// save hook.
#include "TaskBehaviourTest.h"

#include "foundation/AESCrypt.h"
#include "foundation/FileManagerExpanded.h"
#include "model/KMCalCalendar.h"
#include "model/KMDataModel.h"
#include "model/KMSyncAccount.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace km::model::test {
namespace {

// The tests work on accounts and calendars inserted through the context, with the data model's own
// classes behind them, so setters, validation and the save hook run as real code.
class SyncAccountTest : public TaskBehaviourTest {
protected:
    // Replaces the base fixture's registration; account() needs it, as its cast succeeds only when
    // the entity is backed by a KMSyncAccount class.
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }

    // The reference is gone on return, so the raw pointer relies on the context to keep the
    // inserted object alive. A failed cast is only recorded and gives null; a test that cannot go
    // on without the account must assert.
    KMSyncAccount *account(const QString &entity)
    {
        auto *a = dynamic_cast<KMSyncAccount *>(ctx()->insert(entity).get());
        EXPECT_NE(a, nullptr) << entity.toStdString();
        return a;
    }
    // An empty type or a negative id leaves that attribute unset. The default is -1 because 0 is a
    // real id, the one of the task calendar.
    ObjectRef<> calendarOf(const QString &entity, const QString &type, qint64 internalID = -1)
    {
        ObjectRef<> c = ctx()->insert(entity);
        c->setValue(u"title", entity);
        if (!type.isEmpty())
            c->setValue(u"type", type);
        if (internalID >= 0)
            c->setValue(u"internalID", internalID);
        return c;
    }
};

// Rules in order: EventKit calendars, built-in calendars, subscriptions, classes shared with
// another account, the internal task and notes calendars.
TEST_F(SyncAccountTest, CanAddCalendarFollowsTheRulesInOrder)
{
    KMSyncAccount *gcal = account(QStringLiteral("KMSyncAccountGoogleCalendar")); // events
    KMSyncAccount *gcal2 = account(QStringLiteral("KMSyncAccountGoogleCalendar"));
    KMSyncAccount *evernote = account(QStringLiteral("KMSyncAccountEvernote"));   // notes only
    KMSyncAccount *gtask = account(QStringLiteral("KMSyncAccountGoogleTask"));    // tasks
    ASSERT_TRUE(gcal && gcal2 && evernote && gtask);
    save();

    // gcal holds this calendar, so a second account that syncs events is turned away, while
    // Evernote, with notes only, has no class in common with gcal and may join.
    ObjectRef<> shared = calendarOf(QStringLiteral("KMCalCalendar"), CalCalendarTypeLocal);
    shared->addToMany(u"syncAccounts", gcal);
    ObjectRef<> ek = calendarOf(QStringLiteral("KMCalCalendarEK"), CalCalendarTypeLocal);
    // Has id 0 like the task calendar further down, yet the task account is refused: the built-in
    // type decides, not the id.
    ObjectRef<> builtIn = calendarOf(QStringLiteral("KMInternalCalendar"), CalCalendarTypeInternal, 0);
    ObjectRef<> subscribed = calendarOf(QStringLiteral("KMCalCalendar"), CalCalendarTypeSubscription);
    ObjectRef<> subscribedHeld = calendarOf(QStringLiteral("KMCalCalendar"), CalCalendarTypeSubscription);
    subscribedHeld->addToMany(u"syncAccounts", gcal);
    // For this type the id tells the kind: 1 needs an account that syncs notes, 0 one that syncs
    // tasks.
    ObjectRef<> notesOfAccount =
        calendarOf(QStringLiteral("KMInternalCalendar"), CalCalendarTypeInternalForSyncAccount, 1);
    ObjectRef<> tasksOfAccount =
        calendarOf(QStringLiteral("KMInternalCalendar"), CalCalendarTypeInternalForSyncAccount, 0);
    // 5 is neither kind, so no rule refuses it and even the events account is admitted.
    ObjectRef<> otherInternal =
        calendarOf(QStringLiteral("KMInternalCalendar"), CalCalendarTypeInternalForSyncAccount, 5);

    struct Case {
        const char *what;
        KMSyncAccount *account;
        ManagedObject *calendar;
        bool admitted;
    } cases[] = {
        {"shared events calendar, second events account", gcal2, shared.get(), false},
        {"shared events calendar, notes-only account", evernote, shared.get(), true},
        {"shared events calendar, its own account", gcal, shared.get(), true},
        {"EventKit calendar", gcal, ek.get(), false},
        {"built-in calendar", gtask, builtIn.get(), false},
        {"subscription without the account", gcal2, subscribed.get(), false},
        {"subscription holding the account", gcal, subscribedHeld.get(), true},
        {"account notes calendar, no notes", gcal, notesOfAccount.get(), false},
        {"account notes calendar, notes", evernote, notesOfAccount.get(), true},
        {"account task calendar, no tasks", evernote, tasksOfAccount.get(), false},
        {"account task calendar, tasks", gtask, tasksOfAccount.get(), true},
        {"other internal id", gcal, otherInternal.get(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.account->canAddCalendar(c.calendar), c.admitted) << c.what;
}

TEST_F(SyncAccountTest, DefaultTaskCalendarValidation)
{
    // The current default among the synced calendars stays.
    KMSyncAccount *kept = account(QStringLiteral("KMSyncAccountGoogleTask"));
    ObjectRef<> own = calendarOf(QStringLiteral("KMCalCalendar"), CalCalendarTypeLocal);
    kept->addToMany(u"calendarsToSync", own.get());
    kept->setToOne(u"defaultTaskCalendar", own.get());
    kept->validateDefaultTaskCalendar();
    EXPECT_EQ(kept->toOne(u"defaultTaskCalendar"), own.get());

    // Not among them, two internal task calendars are: the last enumerated wins.
    KMSyncAccount *picks = account(QStringLiteral("KMSyncAccountGoogleTask"));
    ObjectRef<> outside = calendarOf(QStringLiteral("KMCalCalendar"), CalCalendarTypeLocal);
    picks->setToOne(u"defaultTaskCalendar", outside.get());
    ObjectRef<> first = calendarOf(QStringLiteral("KMInternalCalendar"), CalCalendarTypeInternalForSyncAccount, 0);
    ObjectRef<> second = calendarOf(QStringLiteral("KMInternalCalendar"), CalCalendarTypeInternalForSyncAccount, 0);
    picks->addToMany(u"calendarsToSync", first.get());
    picks->addToMany(u"calendarsToSync", second.get());
    // The expected winner is read from the relation, so the test does not assume that it
    // enumerates in the order of the two adds.
    const ObjectList order = picks->toMany(u"calendarsToSync");
    picks->validateDefaultTaskCalendar();
    EXPECT_EQ(picks->toOne(u"defaultTaskCalendar"), order.last().get());

    // A default outside the synced calendars with no internal one among them stays.
    KMSyncAccount *stays = account(QStringLiteral("KMSyncAccountGoogleTask"));
    // calendarsToSync is left empty here, so there is no internal calendar to switch to, and the
    // existing default keeps a new one from being made.
    stays->setToOne(u"defaultTaskCalendar", outside.get());
    stays->validateDefaultTaskCalendar();
    EXPECT_EQ(stays->toOne(u"defaultTaskCalendar"), outside.get());

    // None at all: a new internal calendar, synced by this account alone.
    for (const bool notes : {false, true}) {
        // A new account on each pass has neither a default nor synced calendars, which is what
        // makes the method create one. Toodledo serves for both kinds.
        KMSyncAccount *fresh = account(QStringLiteral("KMSyncAccountToodledo"));
        notes ? fresh->validateDefaultNotesCalendar() : fresh->validateDefaultTaskCalendar();
        auto *made = dynamic_cast<KMCalCalendar *>(fresh->toOne(notes ? u"defaultNotesCalendar" : u"defaultTaskCalendar"));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isKindOfEntity(u"KMInternalCalendar"));
        EXPECT_EQ(made->internalID(), notes ? 1 : 0);
        EXPECT_EQ(made->value(u"type").toString(), CalCalendarTypeInternalForSyncAccount);
        EXPECT_TRUE(made->value(u"title").toString().endsWith(QStringLiteral(" (") + fresh->shortTitle() + u')'));
        EXPECT_TRUE(made->value(u"title").toString().startsWith(notes ? u"Default Notes Calendar" : u"Default Task Calendar"));
        ASSERT_EQ(fresh->toMany(u"calendarsToSync").size(), 1);
        EXPECT_EQ(fresh->toMany(u"calendarsToSync").first().get(), made);
    }
    save();
}

TEST_F(SyncAccountTest, TitlesCutTheUserNameAtTwentyUnits)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    const QString twenty(20, u'a');
    // Nineteen letters, then an emoji of two UTF-16 units at places 20 and 21, then x: 22 units. A
    // cut after 20 would split the pair, so the emoji goes as a whole, and 19 letters and the
    // ellipsis remain.
    const QString emojiAtCut = QString(19, u'b') + QStringLiteral("\U0001F600x");
    struct Case {
        QString title, username, shown;
    } cases[] = {
        {QString(), twenty, twenty},
        {QString(), twenty + u'c', twenty + QChar(0x2026)},
        {QString(), emojiAtCut, QString(19, u'b') + QChar(0x2026)},
        {QString(), QString(), QStringLiteral("<account not yet setup>")},
        {QStringLiteral("Work"), twenty + u'c', QStringLiteral("Work")},
    };
    for (const Case &c : cases) {
        KMSyncAccount *a = account(QStringLiteral("KMSyncAccountCalDAViCloud"));
        a->setValue(u"title", c.title);
        a->setUsername(c.username);
        // A title, when set, wins over the user name and is not cut; with neither, a placeholder
        // is shown.
        EXPECT_EQ(a->titleWithAccountName(), a->shortTitle() + QStringLiteral(": ") + c.shown) << c.username.toStdString();
        EXPECT_EQ(a->titleOrType(), c.title.isEmpty() ? QStringLiteral("UNKNOWN ACCOUNT TYPE") : c.title);
    }
}

TEST_F(SyncAccountTest, TaskAccountsOfTheStore)
{
    KMSyncAccount *gtask = account(QStringLiteral("KMSyncAccountGoogleTask"));
    account(QStringLiteral("KMSyncAccountGoogleCalendar"));
    KMSyncAccount *toodledo = account(QStringLiteral("KMSyncAccountToodledo"));
    account(QStringLiteral("KMSyncAccountDesktop"));
    save();
    // The calendar and desktop accounts must be missing from the result. Size and membership are
    // checked, not the order.
    const ObjectList found = KMSyncAccount::AllTaskSyncAccountsUsingStore(s());
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(ObjectRef<>(gtask)));
    EXPECT_TRUE(found.contains(ObjectRef<>(toodledo)));
    EXPECT_EQ(KMSyncAccount::DefaultMailAccountUsingStore(s()), nullptr);
    ManagedObject *mail = ctx()->insert(QStringLiteral("KMSyncAccountMail")).get();
    mail->setValue(u"verifiedLogin", true);
    mail->setValue(u"defaultMail", true);
    save();
    EXPECT_EQ(KMSyncAccount::DefaultMailAccountUsingStore(s()), mail);
}

// Hostile user names stay inside the documents folder; ordinary ones keep "<class>-<name>".
TEST_F(SyncAccountTest, AttachmentFoldersStayInsideTheDocumentsFolder)
{
    // Links in the path are resolved, as the expected folders are compared as plain strings.
    // canonicalFilePath gives an empty string for a folder that does not exist, hence the check.
    const QString root = QFileInfo(almanderDocumentsDirectory()).canonicalFilePath();
    ASSERT_FALSE(root.isEmpty());
    struct Case {
        std::optional<QString> username;
        QString folder;
    } cases[] = {
        {QStringLiteral("me@example.org"), QStringLiteral("KMSyncAccountDesktop-me@example.org")},
        {std::nullopt, QStringLiteral("KMSyncAccountDesktop-(null)")},
        {QString(u""_s), QStringLiteral("KMSyncAccountDesktop-")},
        {QStringLiteral("../../x"), QStringLiteral("KMSyncAccountDesktop-%2E%2E%2F%2E%2E%2Fx")},
        {QStringLiteral("a/b"), QStringLiteral("KMSyncAccountDesktop-a%2Fb")},
        {QStringLiteral(".."), QStringLiteral("KMSyncAccountDesktop-%2E%2E")},
    };
    for (const Case &c : cases) {
        const QString path = KMSyncAccount::ResourcesDirectoryForSyncAccountOfType(QStringLiteral("KMSyncAccountDesktop"), c.username);
        EXPECT_EQ(path, root + u'/' + c.folder);
        // Nothing in the test makes the folder, so the call itself has to.
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    }
    // A folder that is a link out of the documents folder is refused.
    QDir(root).remove(QStringLiteral("KMSyncAccountDesktop-out"));
    // QFile::link fails if the name is taken, hence the removal just before. The target exists, so
    // an empty result means that the place it leads to was refused, not that the link was broken.
    ASSERT_TRUE(QFile::link(QDir::tempPath(), root + QStringLiteral("/KMSyncAccountDesktop-out")));
    EXPECT_TRUE(KMSyncAccount::ResourcesDirectoryForSyncAccountOfType(QStringLiteral("KMSyncAccountDesktop"),
                                                                      QStringLiteral("out"))
                    .isEmpty());
    QFile::remove(root + QStringLiteral("/KMSyncAccountDesktop-out"));

    // The account's folder comes from its class and decrypted user name.
    KMSyncAccount *a = account(QStringLiteral("KMSyncAccountDesktop"));
    a->setUsername(QStringLiteral("../up"));
    EXPECT_EQ(a->resourcesDirectory(), root + QStringLiteral("/KMSyncAccountDesktop-%2E%2E%2Fup"));
    // The cloud service and Evernote keep their own prefixes.
    for (const auto &[entity, folder] : {std::pair{"KMSyncAccountCloud", "/AS-me"}, std::pair{"KMSyncAccountEvernote", "/EN-me"}}) {
        KMSyncAccount *typed = account(QString::fromLatin1(entity));
        typed->setUsername(QStringLiteral("me"));
        EXPECT_EQ(typed->resourcesDirectory(), root + QString::fromLatin1(folder)) << entity;
    }
}

// Passes input to the tool's standard input and returns its output read as UTF-8, whatever ok
// says, so a caller has to look at both.
QString openssl(const QStringList &args, const QByteArray &input, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/openssl"), args);
    p.write(input);
    // The end of input lets the tool finish; without it both sides would wait until
    // waitForFinished runs out.
    p.closeWriteChannel();
    p.waitForFinished();
    *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(SyncAccountTest, StoredCredentialsAgreeWithOpenssl)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    const QString id = KMDefaultKeys::appSpecificIdentifier();
    // The letter outside ASCII makes the check cover the text encoding too: openssl must yield its
    // UTF-8 bytes.
    const std::optional<QString> stored = KMSyncAccount::_simpleEncryptString(QStringLiteral("pa55 w\u00f6rd"));
    ASSERT_TRUE(stored);
    // Decrypts Base64 on a single line (-A) with an IV of 32 hex digits, one 16-byte block. -K
    // stands last so that each call can append its own key.
    const QStringList base{QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"),
                           QStringLiteral("-iv"), QString(32, u'0'), QStringLiteral("-base64"), QStringLiteral("-A"),
                           QStringLiteral("-K")};
    bool ok = false;
    EXPECT_EQ(openssl(base + QStringList{QString::fromLatin1(km::aes::currentKey(id).toHex())}, stored->toLatin1(), &ok),
              QStringLiteral("pa55 w\u00f6rd"));
    EXPECT_TRUE(ok);
    // The identifier's unchanged first 32 bytes do not decrypt it.
    QByteArray unchanged = id.left(32).toUtf8();
    unchanged.resize(32, '\0');
    const QString wrong = openssl(base + QStringList{QString::fromLatin1(unchanged.toHex())}, stored->toLatin1(), &ok);
    // A wrong key mostly fails at the padding check, but garbage can pass it by chance, so a
    // normal exit with other text counts as well.
    EXPECT_TRUE(!ok || wrong != QStringLiteral("pa55 w\u00f6rd"));

    // An empty password is one block and reads back empty; the account is not authenticated.
    KMSyncAccount *a = account(QStringLiteral("KMSyncAccountCalDAViCloud"));
    a->setUsername(QStringLiteral("me"));
    a->setPassword(QString(u""_s));
    // The padding adds at least one byte, so empty text still fills a 16-byte block.
    EXPECT_EQ(QByteArray::fromBase64(a->value(u"passwordEncrypted").toString().toLatin1()).size(), 16);
    EXPECT_EQ(a->password(), QString());
    EXPECT_FALSE(a->isAuthenticated());
    a->setPassword(QStringLiteral("secret"));
    EXPECT_TRUE(a->isAuthenticated());
    EXPECT_EQ(a->username(), QStringLiteral("me"));
    // Not Base64: read as empty.
    EXPECT_EQ(KMSyncAccount::_simpleDecryptString(QStringLiteral("not base64!")), QString(u""_s));
    EXPECT_FALSE(KMSyncAccount::_simpleDecryptString(std::nullopt));
    // The keyring names follow the object URI, which the first save makes permanent.
    const QString before = a->oauthKeychainKey();
    EXPECT_EQ(before, QStringLiteral("almander-") + a->legacyOauth2KeychainKey());
    save();
    // Code that stores a secret has to take the name after the first save, since the one read
    // earlier no longer matches.
    EXPECT_NE(a->oauthKeychainKey(), before);
}

TEST_F(SyncAccountTest, SavingMarksAFirstSyncAndAnnouncesInsertsAndDeletes)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    int posted = 0;
    // The lambda counts through a reference to the local, so the observer has to be removed before
    // the test returns.
    const auto token = km::NotificationCenter::defaultCenter().observe(KMSyncAccountSavedOrDeletedNotification, nullptr,
                                                                        [&posted](const km::Notification &) { ++posted; });
    KMSyncAccount *a = account(QStringLiteral("KMSyncAccountToodledo"));
    save();
    EXPECT_EQ(posted, 1);
    // Clearing the mark and saving gives the first case an unmarked, unchanged account to start
    // from.
    a->setValue(u"firstTimeSync", false);
    save();

    struct Case {
        const char *what;
        std::function<void()> change;
        // When migrating is true, a changed user name must leave the mark alone; otherwise
        // clearing the name counts as a change like any other.
        bool migrating, firstTimeSync;
    } cases[] = {
        {"password only", [a] { a->setPassword(QStringLiteral("pw")); }, false, false},
        {"user name", [a] { a->setUsername(QStringLiteral("me")); }, false, true},
        {"user name cleared", [a] { a->setUsername(QString()); }, false, true},
        {"user name while migrating", [a] { a->setUsername(QStringLiteral("you")); }, true, false},
    };
    for (const Case &c : cases) {
        c.change();
        // The flag is on only around the save, where the hook runs, and goes off at once so that
        // the clean-up save and the next case run normally.
        KMCalCalendarStore::SetMigrationInProgress(c.migrating);
        save();
        KMCalCalendarStore::SetMigrationInProgress(false);
        EXPECT_EQ(a->value(u"firstTimeSync").toBool(), c.firstTimeSync) << c.what;
        a->setValue(u"firstTimeSync", false);
        save();
    }
    // Nine saves of changes lie behind this, one before the loop and two in each of four passes,
    // and the count is still that of the insert.
    EXPECT_EQ(posted, 1) << "updates announce nothing";
    ctx()->deleteObject(a);
    save();
    EXPECT_EQ(posted, 2);
    km::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
} // namespace km::model::test
