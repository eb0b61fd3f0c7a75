/*
 * Exercises KMCalCalendar against a test store: how built-in calendars are made and found again,
 * how a stored colour is repaired, what a save fills in, and how calendars are grouped and offered
 * for sync. The tests insert calendars through the base fixture, call the static functions with
 * the store, and then look at the returned objects and their IDs. Whether an ID is still temporary
 * tells if creation saved, and that depends on changes already pending in the store. The colour
 * test also works through the shared defaults, which creation both reads and rewrites.
 */
#include "ItemStoreTest.h"

#include "model/KMCalCalendar.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/FakeSyncAccount.h"

namespace km::model::test
{
namespace
{

class CalendarTest : public ItemStoreTest
{
protected:
    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    qsizetype countOf(const QString &entity) { return ctx()->fetch(km::ostore::FetchRequest(entity)).size(); }
};

// Each list makes its built-in calendar once, saved, in an empty store.
TEST_F(CalendarTest, InternalListsCreateTheirCalendarOnce)
{
    using List = km::ostore::ObjectList (*)(KMCalCalendarStore *);
    // Pairs each list function with the internal ID and title its calendar must have.
    struct Case {
        List list;
        qint64 id;
        const char *title;
    } cases[] = {
        {&KMCalCalendar::internalTaskCalendarsUsingStore, 0, "Default Task Calendar"},
        {&KMCalCalendar::internalNotesCalendarsUsingStore, 1, "Default Notes Calendar"},
        {&KMCalCalendar::internalTravelCalendarsUsingStore, 2, "Default Travel Calendar"},
        {&KMCalCalendar::internalSampleCalendarsUsingStore, 3, "Default Sample Calendar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const ObjectList first = c.list(store());
        ASSERT_EQ(first.size(), 1);
        auto *cal = dynamic_cast<KMCalCalendar *>(first.first().get());
        ASSERT_TRUE(cal);
        EXPECT_EQ(cal->title(), QString::fromLatin1(c.title));
        EXPECT_EQ(cal->internalID(), c.id);
        EXPECT_EQ(cal->type(), CalCalendarTypeInternal);
        EXPECT_EQ(cal->color(), km::Color::blackColor());
        EXPECT_FALSE(cal->readOnly());
        // Nothing else was pending, so creating the calendar also saved it and its ID is
        // permanent.
        EXPECT_FALSE(cal->objectID().isTemporary());
        // A second call must hand back the very same object instead of adding another calendar.
        EXPECT_EQ(c.list(store()), first);
        EXPECT_EQ(cal->isTravelCalendar(), c.id == 2);
        EXPECT_EQ(cal->isLocalTaskCalendar(), c.id == 0);
        // Without a clean store here, the next pass would find a pending change, its calendar
        // would be created unsaved, and the check for a permanent ID would fail.
        save(); // the travel calendar's zone is set after its own save
    }
    // Each list was asked twice, yet there is only one calendar per list.
    EXPECT_EQ(countOf(QStringLiteral("KMInternalCalendar")), 4);
    EXPECT_FALSE(
        KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store())->value(u"allowConflictChecking").toBool());
}

TEST_F(CalendarTest, PendingChangesAreNotSavedByBuiltInCreation)
{
    // This unsaved insert is what makes the difference: creating a built-in calendar now must not
    // save, or it would commit the caller's unfinished work as well.
    calendar();
    KMCalCalendar *notes = KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store());
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->objectID().isTemporary());
    EXPECT_TRUE(store()->hasChanges());
}

TEST_F(CalendarTest, ReminderCalendarIsInsertedNotSaved)
{
    // The store is empty here, as it was for the lists above, yet this calendar stays unsaved: the
    // caller has to save it.
    KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store());
    ASSERT_TRUE(reminders);
    EXPECT_TRUE(reminders->isBuiltInReminderCalendar());
    EXPECT_TRUE(reminders->objectID().isTemporary());
    // The second call finds the calendar even though it has not been saved.
    EXPECT_EQ(KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store()), reminders);
    // The task list holds the reminder calendar and the default task calendar, which this call
    // adds.
    EXPECT_EQ(KMCalCalendar::internalTaskCalendarsUsingStore(store()).size(), 2);
    EXPECT_TRUE(KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store())->isLocalTaskCalendar());
}

// The task calendar's colour setting is outside input: old and clear forms are repaired.
TEST_F(CalendarTest, TaskColourSettingIsRepaired)
{
    const QString key = QStringLiteral("KMTaskBuiltInCalendarColor");
    // Each case gives the stored text, the text expected in the setting afterwards, and the
    // calendar's colour. "0.1~0.2~0.3~1" is rewritten to "{0.1, 0.2, 0.3, 1}", clear becomes
    // black, and a well-formed value stays as it is.
    struct Case {
        QString stored;
        QString rewritten;
        km::Color color;
    } cases[] = {
        {QStringLiteral("0.1~0.2~0.3~1"), QStringLiteral("{0.1, 0.2, 0.3, 1}"),
         km::Color::colorWithString(QStringLiteral("{0.1, 0.2, 0.3, 1}"))},
        {km::Color::clearColor().stringFromColor(), km::Color::blackColor().stringFromColor(),
         km::Color::blackColor()},
        {QStringLiteral("{0, 0, 1, 1}"), QStringLiteral("{0, 0, 1, 1}"),
         km::Color::colorWithString(QStringLiteral("{0, 0, 1, 1}"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The setting has to be written first, since creation reads it for the colour and puts the
        // repaired text back.
        defaults()->setObjectForKey(c.stored, key);
        // Calls the creation function directly, so that each pass reads the setting afresh.
        KMCalCalendar *cal = KMCalCalendar::createKMBuiltInCalendarUsingStore(
            store(), QStringLiteral("Default Task Calendar"), 0, key);
        ASSERT_TRUE(cal);
        EXPECT_EQ(defaults()->stringForKey(key), c.rewritten);
        EXPECT_EQ(cal->color(), c.color);
    }
    // Text that is no colour at all must not stop the calendar from being created; which colour
    // results is left open.
    defaults()->setObjectForKey(QStringLiteral("}{not a colour~"), key);
    EXPECT_TRUE(KMCalCalendar::createKMBuiltInCalendarUsingStore(store(), QStringLiteral("x"), 0, key));
}

TEST_F(CalendarTest, SaveFillsColourAndUidAndSyncIgnoresItemLinks)
{
    auto *cal = dynamic_cast<KMCalCalendar *>(calendar().get());
    ASSERT_TRUE(cal);
    // Removes the colour so that the save has a gap to fill; the filler for an ordinary calendar
    // is white, where the built-in ones above are black.
    cal->setValue(u"color", QVariant());
    save();
    EXPECT_EQ(cal->color(), km::Color::whiteColor());
    EXPECT_FALSE(cal->uid().isEmpty());
    // Linking an item and setting the type are both pending when the question is asked, and
    // neither counts as a reason to sync; the title change that follows does.
    task(kNow)->setToOne(u"calendar", cal);
    cal->setValue(u"type", CalCalendarTypeLocal);
    EXPECT_FALSE(cal->shouldUpdateSyncInfoRecordsOnSave());
    cal->setValue(u"title", QStringLiteral("Renamed"));
    EXPECT_TRUE(cal->shouldUpdateSyncInfoRecordsOnSave());
    EXPECT_FALSE(dynamic_cast<KMCalCalendar *>(calendar().get())->calendarItems());
}

TEST_F(CalendarTest, PickerGroupsAndEligibleCalendars)
{
    ObjectRef<km::test::FakeSyncAccount> acc = account().as<km::test::FakeSyncAccount>();
    acc->setValue(u"title", QStringLiteral("Work"));
    // Without a type argument the calendar keeps whatever type the fixture's helper gives it.
    const auto named = [&](const char *title, const QString &type = {}) {
        ObjectRef<> c = calendar();
        c->setValue(u"title", QString::fromLatin1(title));
        if (!type.isEmpty())
            c->setValue(u"type", type);
        return c;
    };
    // "b" is inserted before "A" so that the sorted result cannot come from insertion order.
    ObjectRef<> b = named("b"), a = named("A"), feed = named("Feed", CalCalendarTypeSubscription);
    ObjectRef<> synced = named("Synced"), syncedFeed = named("Synced feed", CalCalendarTypeSubscription);
    // Membership of the account alone moves a calendar into the account's groups; no sync record
    // is needed for that, as the synced feed shows.
    synced->addToMany(u"syncAccounts", acc.get());
    syncedFeed->addToMany(u"syncAccounts", acc.get());
    // Made only to prove that an internal calendar shows up neither in the groups nor among the
    // eligible calendars.
    KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store());
    // Only this calendar gets a record, so it alone can be reported as selected.
    syncRecord(synced.get(), acc.get(), QStringLiteral("remote-1"));

    const auto groups = KMCalCalendar::AllCalendarsGroupedBySyncAccountUsingStore(store());
    const auto titlesOf = [&](const QString &group) {
        QStringList t;
        for (const ObjectRef<> &c : groups.value(group))
            t << c->value(u"title").toString();
        return t;
    };
    // Plain and subscribed calendars without an account, and the same two for the account. A fifth
    // group would mean that the notes calendar had slipped in.
    EXPECT_EQ(groups.size(), 4);
    EXPECT_EQ(titlesOf(QStringLiteral("Calendars")), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
    EXPECT_EQ(titlesOf(QStringLiteral("Subscribed Calendars")), QStringList{QStringLiteral("Feed")});
    // Account groups are named by the account's titleWithAccountName.
    const QString work = acc->titleWithAccountName();
    EXPECT_TRUE(work.endsWith(QStringLiteral(": Work"))) << work.toStdString();
    EXPECT_EQ(titlesOf(work), QStringList{QStringLiteral("Synced")});
    EXPECT_EQ(titlesOf(work + QStringLiteral(" - Subscribed Calendars")), QStringList{QStringLiteral("Synced feed")});

    int selected = 0;
    const QVariantList eligible = KMCalCalendar::eligibleCalendarsToSyncWithAccount(acc.get(), store());
    // Of the six calendars, the notes calendar and "Feed" drop out, which leaves A, b, Synced and
    // Synced feed.
    EXPECT_EQ(eligible.size(), 4) << "internal calendars are never offered, nor a subscription of no account";
    for (const QVariant &e : eligible)
        if (e.toMap().value(QStringLiteral("selected")).toBool()) {
            // Counted so that the loop cannot pass unnoticed when no entry is selected; the uid is
            // the remote one from the sync record.
            ++selected;
            EXPECT_EQ(e.toMap().value(QStringLiteral("uid")).toString(), QStringLiteral("remote-1"));
        }
    EXPECT_EQ(selected, 1);
}

} // namespace
} // namespace km::model::test
