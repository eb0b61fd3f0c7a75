/*
 * Exercises notes in an item store, from pin dates, alarms and sync records to body text, remote
 * fetches, colours, sorting, copying and default placement. The fixture builds a small graph of an
 * account, a calendar linked to it and a note in that calendar, and which account stands behind
 * the calendar decides much of what is expected. Alarms and sync records are looked at after
 * save(), so those tests change a value, save and then compare. Remote fetches end in a recording
 * fetcher that a test registers for the process and TearDown removes again.
 */
#include "ItemStoreTest.h"

#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "model/KMTag.h"
#include "platform/base/MainQueue.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/FakeSyncAccount.h"
#include "support/TimeZonePin.h"

#include <thread>

namespace km::model::test {
namespace {

// Notes who asked for what and answers with the reply set by the test. The accounts are kept as
// plain pointers, so the test has to hold them itself.
class RecordingNoteFetcher : public IRemoteNoteFetcher {
public:
    void fetchNoteWithIDAccountCompletionBlock(const AlmanderID &identifier, ManagedObject *account,
                                               std::function<void(const km::Error &)> completion) override
    {
        asked.append(identifier.stringValue());
        accounts.append(account);
        // The answer comes before this call returns. Any delay a test sees in its own completion
        // is therefore added by the note.
        completion(reply);
    }
    QStringList asked;
    QList<ManagedObject *> accounts;
    km::Error reply;
};

class NoteTest : public ItemStoreTest {
protected:
    void TearDown() override
    {
        // The registered fetcher is a local of the test body and is already destroyed here. Its
        // pointer is cleared before the base class takes the store down, so nothing can call it
        // meanwhile.
        IRemoteNoteFetcher::setRegistered(nullptr);
        ItemStoreTest::TearDown();
    }
    ObjectRef<km::test::FakeSyncAccount> noteAccount(const QString &entity, const QString &storageUID)
    {
        ObjectRef<km::test::FakeSyncAccount> a = ctx()->insertAs<km::test::FakeSyncAccount>(entity);
        a->storageUID = storageUID;
        // The account accepts notes only. The entity passed in decides which kind of account it
        // is, and the storage UID tells accounts apart in expectations.
        a->supported = QStringList{QStringLiteral("KMCalNote")};
        return a;
    }
    ObjectRef<> calendarOf(ManagedObject *account)
    {
        ObjectRef<> c = calendar();
        // A null account leaves the calendar without any link, which the tests use for a purely
        // local note.
        if (account)
            c->setToMany(u"syncAccounts", {ObjectRef<>(account)});
        return c;
    }
    ObjectRef<KMCalNote> newNote(ManagedObject *cal)
    {
        ObjectRef<KMCalNote> n = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        // Later expectations such as "Memo (Copy)" and "* Memo" are built on this title.
        n->setTitle(QStringLiteral("Memo"));
        n->setToOne(u"calendar", cal);
        return n;
    }
    // The note's alarms as their absolute trigger times and its notifications as their fire times.
    static std::pair<QList<double>, QList<double>> reminder(const KMCalNote *n)
    {
        // Deleted objects can still be listed by a relationship, so they are skipped. The expected
        // lists hold at most one time each, so the order of the relationship doesn't matter.
        QList<double> alarms, firings;
        for (const ObjectRef<> &a : n->toMany(u"alarms"))
            if (!a->isDeleted())
                alarms << a->value(u"absoluteTriggerDate").value<km::Date>().seconds();
        for (const ObjectRef<> &f : n->toMany(u"notifications"))
            if (!f->isDeleted())
                firings << f->value(u"dateToFire").value<km::Date>().seconds();
        return {alarms, firings};
    }
};

TEST_F(NoteTest, PinDateKeepsOneAlarmAndOneRecordForRemoteNotes)
{
    ObjectRef<> remote = noteAccount(QStringLiteral("KMSyncAccountEvernote"), QStringLiteral("en"));
    ObjectRef<KMCalNote> n = newNote(calendarOf(remote.get()).get());
    // The two dates differ by a day, so an alarm left over from the first would show up as a
    // second entry.
    const double d1 = kNow + 86400, d2 = kNow + 2 * 86400;
    save();
    n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(d1)));
    save();
    EXPECT_TRUE(n->value(u"isDateToPinForTask").toBool());
    EXPECT_EQ(reminder(n.get()), (std::pair<QList<double>, QList<double>>{{d1}, {d1}}));
    // Moving the date must move the reminder: {d2} alone is expected, not {d1, d2}.
    n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(d2)));
    save();
    EXPECT_EQ(reminder(n.get()), (std::pair<QList<double>, QList<double>>{{d2}, {d2}}));
    // A title change leaves the reminder of this account's note alone, unlike that of the local
    // note in the next test.
    n->setTitle(QStringLiteral("Renamed"));
    save();
    EXPECT_EQ(reminder(n.get()), (std::pair<QList<double>, QList<double>>{{d2}, {d2}}));
    // An empty variant removes the pin date, and the flag, the alarm and the notification have to
    // go with it.
    n->setValue(u"dateToPinOnCalendar", QVariant());
    save();
    EXPECT_FALSE(n->value(u"isDateToPinForTask").toBool());
    EXPECT_EQ(reminder(n.get()), (std::pair<QList<double>, QList<double>>{}));
}

TEST_F(NoteTest, OtherNotesLoseTheirAlarmsOnATitleChange)
{
    ObjectRef<KMCalNote> n = newNote(calendarOf(nullptr).get());
    n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(kNow + 3600)));
    save();
    ObjectRef<> alarm = ctx()->insert(QStringLiteral("KMCalAlarm"));
    alarm->setValue(u"relativeTrigger", 0.0);
    alarm->setToOne(u"note", n.get());
    save();
    // The one alarm is the one added by hand; a second would mean that the pin date had made its
    // own. Without this check the test could pass with no alarm to lose.
    ASSERT_EQ(n->countOf(u"alarms"), 1);
    n->setTitle(QStringLiteral("Renamed"));
    save();
    EXPECT_FALSE(n->hasAlarm());
    // The flag is cleared although the test never removed the pin date itself.
    EXPECT_FALSE(n->value(u"isDateToPinForTask").toBool());
}

TEST_F(NoteTest, CalendarMoveCarriesSyncRecords)
{
    ObjectRef<> first = noteAccount(QStringLiteral("KMSyncAccount"), QStringLiteral("a1"));
    ObjectRef<> second = noteAccount(QStringLiteral("KMSyncAccount"), QStringLiteral("a2"));
    ObjectRef<> firstCalendar = calendarOf(first.get());
    ObjectRef<> sameAccountCalendar = calendarOf(first.get());
    ObjectRef<> secondCalendar = calendarOf(second.get());
    ObjectRef<KMCalNote> n = newNote(firstCalendar.get());
    save();
    // The save above created the record. Giving it a uid makes the note one that the account
    // already knows, so that leaving the account has something to report.
    for (const ObjectRef<> &record : n->syncInfo())
        record->setValue(u"uid", QStringLiteral("remote-1"));
    save();
    // Reads the records anew at each call. The cast relies on each account coming from
    // noteAccount, which inserts a FakeSyncAccount.
    const auto accounts = [&n] {
        QStringList out;
        for (const ObjectRef<> &record : n->syncInfo())
            if (!record->isDeleted())
                out << static_cast<km::test::FakeSyncAccount *>(record->toOne(u"account"))->storageUID;
        return out;
    };
    ASSERT_EQ(accounts(), QStringList{"a1"});
    // Both calendars belong to a1, so the record stays and no deletion is logged.
    n->setToOne(u"calendar", sameAccountCalendar.get());
    save();
    EXPECT_EQ(accounts(), QStringList{"a1"});
    EXPECT_TRUE(deletedItems().isEmpty());
    // Across accounts the a1 record gives way to one for a2, and the deletion is logged with
    // entity, old uid and old account: "KMCalNote remote-1 a1".
    n->setToOne(u"calendar", secondCalendar.get());
    save();
    EXPECT_EQ(accounts(), QStringList{"a2"});
    EXPECT_EQ(deletedItems(), QStringList{"KMCalNote remote-1 a1"});
}

TEST_F(NoteTest, BodyContainerAndLoadedState)
{
    ObjectRef<KMCalNote> n = newNote(calendarOf(nullptr).get());
    n->setNotes(QStringLiteral("plain"));
    // The reference keeps the first container at hand, so it can still be asked whether it was
    // deleted once the note has let go of it.
    ObjectRef<> firstContainer(n->notesInfo());
    n->setNotes(QStringLiteral("<br>rich"));
    EXPECT_NE(ObjectRef<>(n->notesInfo()), firstContainer);
    EXPECT_TRUE(firstContainer->isDeleted());
    EXPECT_TRUE(n->hasHTMLNotes());
    // A null text removes the container altogether and doesn't leave an empty one behind.
    n->setNotes(QString());
    EXPECT_FALSE(n->notesInfo());
    EXPECT_FALSE(n->hasNotes());

    // Just the first case counts as not loaded: that kind of account together with a uid. With an
    // empty uid there is no remote text to wait for, and the other account kind doesn't load
    // bodies separately.
    struct Case {
        const char *entity;
        const char *uid;
        bool loaded;
    } cases[] = {
        {"KMSyncAccountEvernote", "remote", false},
        {"KMSyncAccountEvernote", "", true},
        {"KMSyncAccountCloud", "remote", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        // The note has no calendar, so the record made below is its only link to an account.
        ObjectRef<KMCalNote> note = newNote(nullptr);
        syncRecord(note.get(), noteAccount(QString::fromLatin1(c.entity), QStringLiteral("x")).get(),
                   QString::fromLatin1(c.uid));
        EXPECT_EQ(note->notesHaveBeenLoaded(), c.loaded);
        // Setting a text counts as loading, whatever the account.
        note->setNotes(QStringLiteral("body"));
        EXPECT_TRUE(note->notesHaveBeenLoaded());
    }
}

TEST_F(NoteTest, RemoteFetch)
{
    RecordingNoteFetcher fetcher;
    IRemoteNoteFetcher::setRegistered(&fetcher);
    ObjectRef<> remote = noteAccount(QStringLiteral("KMSyncAccountEvernote"), QStringLiteral("en"));
    ObjectRef<KMCalNote> n = newNote(calendarOf(remote.get()).get());
    syncRecord(n.get(), remote.get(), QStringLiteral("guid-1"));
    save();

    km::Error offMain;
    // join() makes offMain readable here. The main queue has not been drained, so the refusal must
    // arrive without it, and the fetcher must not have been asked.
    std::thread([&] { n->fetchRemoteNoteWithCompletion([&](const km::Error &e) { offMain = e; }); }).join();
    EXPECT_EQ(offMain.domain(), KMCalNote::kFetchRemoteNoteErrorDomain);
    EXPECT_EQ(offMain.code(), KMCalNote::NotOnMainThreadError);
    EXPECT_TRUE(fetcher.asked.isEmpty());

    fetcher.reply = km::Error::make(QStringLiteral("Remote"), 7, QStringLiteral("quota"));
    // The optional tells a completion that was not called from one called with a null error, which
    // means success.
    std::optional<km::Error> reported;
    n->fetchRemoteNoteWithCompletion([&](const km::Error &e) { reported = e; });
    EXPECT_FALSE(reported) << "the completion comes on the main queue";
    // The fetcher has already answered; the note's completion runs only when the queue is drained.
    drainMainQueue();
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->code(), 7);
    EXPECT_EQ(fetcher.asked, QStringList{AlmanderID::AlmanderIDFromObject(n.get()).stringValue()});
    EXPECT_EQ(fetcher.accounts, QList<ManagedObject *>{remote.get()});

    // With a body set the note counts as loaded. The second fetch reports success without asking,
    // so the number of requests stays at one.
    n->setNotes(QStringLiteral("downloaded"));
    reported.reset();
    n->fetchRemoteNoteWithCompletion([&](const km::Error &e) { reported = e; });
    drainMainQueue();
    ASSERT_TRUE(reported);
    EXPECT_TRUE(reported->isNull());
    EXPECT_EQ(fetcher.asked.size(), 1);
}

TEST_F(NoteTest, TitleColourAndIcons)
{
    ObjectRef<KMCalNote> blank = newNote(calendarOf(nullptr).get());
    // A null title is replaced on save, while one of spaces counts as a title and is kept.
    blank->setTitle(QString());
    ObjectRef<KMCalNote> spaces = newNote(calendarOf(nullptr).get());
    spaces->setTitle(QStringLiteral("  "));
    save();
    EXPECT_EQ(blank->title(), QStringLiteral("New Note"));
    EXPECT_EQ(spaces->title(), QStringLiteral("  "));

    const km::Color own = km::Color::calibratedRGB(1, 0, 0), faint = km::Color::calibratedRGB(0, 1, 0, 0.01),
                    tagColor = km::Color::calibratedRGB(0, 1, 0, 0.5), projectColor = km::Color::calibratedRGB(0, 0, 1),
                    calendarColor = km::Color::calibratedRGB(1, 1, 0);
    // The order is own colour, tag, project, calendar, then black. A tag colour with alpha 0.01 is
    // passed over as good as invisible, while one with 0.5 is used.
    struct Case {
        std::optional<km::Color> own, tag, project, calendar;
        km::Color expected;
    } cases[] = {
        {own, tagColor, projectColor, calendarColor, own},
        {std::nullopt, tagColor, projectColor, calendarColor, tagColor},
        {std::nullopt, faint, projectColor, calendarColor, projectColor},
        {std::nullopt, faint, std::nullopt, calendarColor, calendarColor},
        {std::nullopt, faint, std::nullopt, std::nullopt, km::Color::blackColor()},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalCalendar> cal = calendar().as<KMCalCalendar>();
        cal->setValue(u"color", c.calendar ? QVariant::fromValue(*c.calendar) : QVariant());
        ObjectRef<KMCalNote> n = newNote(cal.get());
        if (c.own)
            n->setValue(u"itemColor", QVariant::fromValue(*c.own));
        // The case's index goes into the name, so each case gets its own tag and no colour is
        // carried over from the one before.
        KMTag *tag = KMTag::tagNamed(QStringLiteral("tag %1").arg(&c - cases), true, store());
        // Each case must give a tag colour, because it is read here without a check.
        tag->setColor(*c.tag);
        n->setToMany(u"tags", {ObjectRef<>(tag)});
        if (c.project) {
            ObjectRef<> project = ctx()->insert(QStringLiteral("KMProject"));
            project->setValue(u"itemColor", QVariant::fromValue(*c.project));
            n->setToOne(u"project", project.get());
        }
        EXPECT_EQ(n->color(), c.expected) << (&c - cases);
    }

    ObjectRef<KMCalNote> iconic = newNote(calendarOf(nullptr).get());
    iconic->setValue(u"icon", QStringLiteral("*"));
    // The save builds the icon string from the icon; the title is then joined to it in front or
    // behind.
    save();
    EXPECT_EQ(iconic->iconString(), QStringLiteral("*"));
    EXPECT_EQ(iconic->titleAndIconString(), QStringLiteral("* Memo"));
    EXPECT_EQ(iconic->titleStringWithIconInFront(false), QStringLiteral("Memo *"));
}

TEST_F(NoteTest, SortFunctions)
{
    const auto make = [this](std::optional<double> pin, const QString &title) {
        ObjectRef<KMCalNote> n = newNote(nullptr);
        n->setTitle(title);
        n->setValue(u"dateToPinOnCalendar", pin ? QVariant::fromValue(km::Date(*pin)) : QVariant());
        // All notes get the same modification date, so it can't decide a tie.
        n->setValue(u"lastModifiedDate", QVariant::fromValue(km::Date(kNow)));
        return ObjectRef<>(n.get());
    };
    const ObjectRef<> early = make(kNow, QStringLiteral("b")), late = make(kNow + 60, QStringLiteral("a")),
                      unpinned = make(std::nullopt, QStringLiteral("c")), untitledEarly = make(kNow, QString());
    // untitledEarly shares its pin date with early, so the title has to decide between them, and
    // an empty title goes last.
    ObjectList notes{unpinned, late, untitledEarly, early};
    sortTasks(notes, compareNotesForDisplay, KMTaskOrderTag::None);
    EXPECT_EQ(notes, (ObjectList{early, untitledEarly, late, unpinned}));
    // Descending turns round the pin dates only. Equal dates keep their title order, and the
    // unpinned note stays at the end.
    sortTasks(notes, compareNotesForDisplay, KMTaskOrderTag::Descending);
    EXPECT_EQ(notes, (ObjectList{late, early, untitledEarly, unpinned}));
    EXPECT_GT(compareNotesByCreationDate(early.get(), late.get(), KMTaskOrderTag::None), 0) << "same creation time, by title";
}

TEST_F(NoteTest, CopyAndDefaults)
{
    ObjectRef<KMCalNote> source = newNote(calendarOf(nullptr).get());
    source->setNotes(QStringLiteral("body"));
    ObjectRef<> alarm = ctx()->insert(QStringLiteral("KMCalAlarm"));
    alarm->setToOne(u"note", source.get());
    ObjectRef<KMCalNote> copy = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    copy->copyNoteDataFromNote(source.get());
    EXPECT_EQ(copy->title(), QStringLiteral("Memo (Copy)"));
    EXPECT_EQ(copy->notes(), QStringLiteral("body"));
    // The copy has its own body container and, below, its own alarm. Sharing them would let a
    // change to one note reach the other. The calendar is shared.
    EXPECT_NE(copy->notesInfo(), source->notesInfo());
    EXPECT_EQ(copy->calendar(), source->calendar());
    EXPECT_EQ(copy->countOf(u"alarms"), 1);
    EXPECT_NE(copy->toMany(u"alarms").first(), alarm);
    EXPECT_NE(copy->uid(), source->uid());

    ObjectRef<> remote = noteAccount(QStringLiteral("KMSyncAccountEvernote"), QStringLiteral("en"));
    ObjectRef<> notebookB = ctx()->insert(QStringLiteral("KMProject"));
    notebookB->setValue(u"title", QStringLiteral("B"));
    ObjectRef<> notebookA = ctx()->insert(QStringLiteral("KMProject"));
    notebookA->setValue(u"title", QStringLiteral("A"));
    notebookA->setValue(u"readOnly", true);
    remote->setToMany(u"projects", {notebookB, notebookA});
    ObjectRef<> notesCalendar = calendarOf(remote.get());
    remote->setToOne(u"defaultNotesCalendar", notesCalendar.get());
    KMProject *project = dynamic_cast<KMProject *>(notebookB.get());
    ASSERT_TRUE(project);
    ObjectRef<KMCalNote> placed = newNote(nullptr);
    project->setToMany(u"syncAccounts", {remote});
    // The project leads to its account and that to the account's default notes calendar. Without a
    // project the note goes back to the built-in one.
    placed->setProjectAndUpdateSyncAccountForProject(project);
    EXPECT_EQ(placed->calendar(), notesCalendar.get());
    placed->setProjectAndUpdateSyncAccountForProject(nullptr);
    EXPECT_EQ(placed->calendar(), KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store()));
}

TEST_F(NoteTest, NewNotesGoToTheRemoteAccountsDefaultNotebook)
{
    ObjectRef<> remote = noteAccount(QStringLiteral("KMSyncAccountEvernote"), QStringLiteral("en"));
    ObjectRef<> writable = ctx()->insert(QStringLiteral("KMProject"));
    writable->setValue(u"title", QStringLiteral("B"));
    ObjectRef<> readOnly = ctx()->insert(QStringLiteral("KMProject"));
    // "A" sorts before "B", so choosing "B" shows that the read-only notebook was skipped and not
    // just sorted behind.
    readOnly->setValue(u"title", QStringLiteral("A"));
    readOnly->setValue(u"readOnly", true);
    remote->setToMany(u"projects", {writable, readOnly});
    ObjectRef<> notesCalendar = calendarOf(remote.get());
    save();
    KMCalCalendarStoreDefaultCalendars::setDefaultNotesCalendar(store(), notesCalendar.get());

    ObjectRef<KMCalNote> first = KMCalNote::noteWithDefaults();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->calendar(), notesCalendar.get());
    EXPECT_EQ(first->toOne(u"project"), writable.get()) << "the first writable notebook by title";

    ObjectRef<> folder = ctx()->insert(QStringLiteral("KMProject"));
    // A default folder set on the account wins over the search by title, even though it isn't
    // among the account's projects here.
    remote->setToOne(u"defaultFolder", folder.get());
    ObjectRef<KMCalNote> second = KMCalNote::noteWithDefaults();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->toOne(u"project"), folder.get());
}

} // namespace
} // namespace km::model::test
