// Steps 1 to 13 of the data updates, each on a small database made for it.
#include "DataUpdatesTest.h"

#include "foundation/AESCrypt.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/FakeSyncAccount.h"

namespace dataupdates {
namespace {

using DataUpdatesStepsTest = DataUpdatesTest;

// The accounts are fakes that count how often they are asked for a record, so two counters show
// which items the step picked. An item is picked if it has an attachment or, for a task, an alarm
// count; rows with neither add nothing to the counter of the account that holds their record.
TEST_F(DataUpdatesStepsTest, Step01CloudRecordsForNotesAndTasksWithChildren)
{
    ObjectRef<> cloud = make(QStringLiteral("KMSyncAccountCloud"));
    ObjectRef<> other = make(QStringLiteral("KMSyncAccountCloud"));
    const struct {
        const char *entity;
        bool withChild;       // an attachment (notes, tasks) or an alarm count (tasks)
        bool recordOfAccount; // a record of the first account
    } items[] = {
        {"KMCalNote", true, true}, {"KMCalNote", true, false}, {"KMCalNote", false, true},
        {"KMCalTask", true, true}, {"KMCalTask", false, true},
    };
    for (const auto &i : items) {
        ObjectRef<> item = make(QString::fromLatin1(i.entity));
        if (i.withChild)
            attachment(item.get(), QStringLiteral("file.pdf"));
        record(item.get(), i.recordOfAccount ? cloud.get() : other.get());
    }
    // This task has no attachment, so only its alarm count of 2 can get it picked.
    ObjectRef<> counted = make(QStringLiteral("KMCalTask"), {{"alarmCountInternal", 2}});
    record(counted.get(), cloud.get());
    save();
    runStep(1);
    // The counters exist only on the fake class. The cast gives null if the entity was built as
    // another class, and the assertion below stops the test before either pointer is read.
    auto *first = dynamic_cast<km::test::FakeSyncAccount *>(cloud.get());
    auto *second = dynamic_cast<km::test::FakeSyncAccount *>(other.get());
    ASSERT_TRUE(first && second);
    // The first and fourth rows and the task with alarms make 3. The second row is the one that
    // reaches the other account.
    EXPECT_EQ(first->recordsAsked, 3); // a note and two tasks
    EXPECT_EQ(second->recordsAsked, 1);
}

// Each stored predicate is compared with the one expected after the step, and the needsSync flag
// of two sync records shows whether the change has to be sent. The two results are independent:
// the first case is rewritten without being marked, the third is marked although its text stays
// the same.
TEST_F(DataUpdatesStepsTest, Step02SmartGroupPredicates)
{
    ObjectRef<> cloud = make(QStringLiteral("KMSyncAccountCloud"));
    ObjectRef<> plain = make(QStringLiteral("KMSyncAccount"));
    // Quoted numbers compared with percentComplete lose their quotes, so '50' becomes 50, while
    // the quoted title 'a' in the second case stays text. CONTAINS[c] loses its option. A
    // comparison on an empty key path ends as no predicate, just as a group that had none stays
    // without one.
    const struct {
        QVariant stored;
        QString expected; // format text; empty: no predicate
        bool cloudRecordNeedsSync;
    } cases[] = {
        {QStringLiteral("percentComplete == '50'"), QStringLiteral("percentComplete == 50"), false},
        {QStringLiteral("title ==[c] 'a' AND percentComplete < '9'"), QStringLiteral("title ==[c] 'a' AND percentComplete < 9"), false},
        {QStringLiteral("actionInteger == 2"), QStringLiteral("actionInteger == 2"), true},
        {QStringLiteral("createdDate > 10 OR notes CONTAINS[c] 'x'"), QStringLiteral("createdDate > 10 OR notes CONTAINS 'x'"), true},
        {QVariant::fromValue(km::pred::Predicate::comparison(km::pred::Expression::keyPath(QString()), km::pred::Op::Equal,
                                                             km::pred::Expression::constant(1))),
         QString(), false},
        {QVariant(), QString(), false},
    };
    QList<ObjectRef<>> groups, cloudRecords, plainRecords;
    // Both records start with needsSync false, so a true value after the run can only come from
    // the step.
    for (size_t i = 0; i < std::size(cases); ++i) { // a group for each case
        ObjectRef<> g = make(QStringLiteral("KMSmartGroup"));
        cloudRecords << record(g.get(), cloud.get(), {{"needsSync", false}});
        plainRecords << record(g.get(), plain.get(), {{"needsSync", false}});
        groups << g;
    }
    save();
    // The predicates are set after the save and are still pending when the step starts. The step
    // has to leave nothing pending, which the hasChanges check below confirms.
    for (int i = 0; i < groups.size(); ++i)
        groups[i]->setValue(u"predicateInternal", cases[i].stored); // the tree form cannot be saved
    // The set of ignored accounts is store state that outlives the step. It is filled here so that
    // the check after the run can tell that the step left it with the same single account.
    store()->setSyncAccountsToIgnoreObjectIds(QSet<km::ostore::ObjectID>{plain->objectID()});
    runStep(2);
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_EQ(store()->syncAccountsToIgnoreObjectIds(), QSet<km::ostore::ObjectID>{plain->objectID()});
    for (int i = 0; i < groups.size(); ++i) {
        // Both sides go through parse and format, so differences in spacing or brackets between
        // two spellings of the same predicate do not fail the test. A missing predicate is
        // compared as an empty string.
        const QVariant p = groups[i]->value(u"predicateInternal");
        EXPECT_EQ(p.isValid() ? km::pred::Predicate::parse(p.toString()).format() : QString(),
                  cases[i].expected.isEmpty() ? QString() : km::pred::Predicate::parse(cases[i].expected).format())
            << i;
        EXPECT_EQ(cloudRecords[i]->value(u"needsSync").toBool(), cases[i].cloudRecordNeedsSync) << i;
        EXPECT_FALSE(plainRecords[i]->value(u"needsSync").toBool()) << i;
    }
}

// Locations, attendees and organizers that belong to no item are deleted, and those with an owner
// stay. The log lines show the size of each batch, which the final counts alone could not.
TEST_F(DataUpdatesStepsTest, Step03OrphansGoInBatchesUntilAFetchFindsNothing)
{
    ObjectRef<> event = make(QStringLiteral("KMCalEvent"));
    ObjectRef<> task = make(QStringLiteral("KMCalTask"));
    // 16000 is more than two full batches of 7500, so the step has to fetch again after each
    // delete and finish with a partial batch.
    for (int i = 0; i < 16000; ++i)
        make(QStringLiteral("KMLocation"));
    // One location hangs on an event and one on a task. Either relationship alone must be enough
    // to keep it.
    make(QStringLiteral("KMLocation"))->setToOne(u"event", event.get());
    make(QStringLiteral("KMLocation"))->setToOne(u"task", task.get());
    make(QStringLiteral("KMCalAttendee"));
    make(QStringLiteral("KMCalAttendee"))->setToOne(u"event", event.get());
    make(QStringLiteral("KMCalOrganizer"));
    make(QStringLiteral("KMCalOrganizer"))->setToOne(u"organizerEvent", event.get());
    save(); // one transaction

    const QStringList lines = linesLoggedBy([&] { runStep(3); });
    QStringList found;
    for (const QString &line : lines)
        if (line.contains(QStringLiteral("Data Fix: Found")))
            found << line.mid(line.indexOf(QStringLiteral("Found")));
    // 7500 + 7500 + 1000 accounts for the 16000 loose locations. The list is compared whole, so an
    // extra line for an empty fetch or another order of the three kinds would fail.
    EXPECT_EQ(found, (QStringList{"Found 7500 orphaned locations.  Deleting records.",
                                  "Found 7500 orphaned locations.  Deleting records.",
                                  "Found 1000 orphaned locations.  Deleting records.",
                                  "Found 1 orphaned attendees.  Deleting records.",
                                  "Found 1 orphaned organizers.  Deleting records."}));
    // Of 16002 locations the two with an owner remain; attendees and organizers each go from two
    // to one.
    EXPECT_EQ(countOf(QStringLiteral("KMLocation")), 2);
    EXPECT_EQ(countOf(QStringLiteral("KMCalAttendee")), 1);
    EXPECT_EQ(countOf(QStringLiteral("KMCalOrganizer")), 1);
    EXPECT_GT(KMCalCalendarStore::Metadata().value_or(QVariantMap()).size(), 0);
}

// Steps that mainly reset caches are checked through what they log and through the calls that
// reach the registered bridge. Only step 5 is expected to make a removal call.
TEST_F(DataUpdatesStepsTest, CacheStepsResetTheOccurrenceCacheAndTheBridgeCaches)
{
    const struct {
        int step;
        QStringList lines;
        std::vector<int> removals;
    } cases[] = {
        {4, {"Reset Occurrence Cache", "Done with data fixes for version 25307.0"}, {}},
        {5, {"Deleted EventKit Event Cache", "Deleted EventKit Reminder Cache", "Done with data fixes for version 26016.0"}, {3}},
        {15, {"Beginning 4.01 data updates", "Reset Occurrence Cache", "Finished 4.01 data updates"}, {}},
        {25, {"resetting occurrence cache for 50311.0", "Reset Occurrence Cache", "Done with resetting occurrence cache for 50311.0"}, {}},
    };
    for (const auto &c : cases) {
        // The bridge belongs to the fixture and keeps its calls between passes, so it is emptied
        // to leave only those of the current step.
        bridge.removals.clear();
        QStringList seen;
        // A message may carry the class name in front; that prefix is 20 characters long and is
        // cut before comparing. Messages not in the expected list are skipped, so other logging
        // does not matter, but a missing, repeated or reordered expected line fails.
        for (const QString &message : messagesLoggedBy([&] { runStep(c.step); }))
            if (c.lines.contains(message.startsWith(u"KMCalCalendarStore: ") ? message.mid(20) : message))
                seen << (message.startsWith(u"KMCalCalendarStore: ") ? message.mid(20) : message);
        EXPECT_EQ(seen, c.lines) << c.step;
        EXPECT_EQ(bridge.removals, c.removals) << c.step;
    }
}

// The step runs four times on one database, once for each task mode, and must give the same count
// batches each time. The project starts with type 7, which no mode produces, and then goes through
// 1, 0, 2 and 2.
TEST_F(DataUpdatesStepsTest, Step06ProjectTypesIconsAndCountBatches)
{
    // Modes 1 and 2 map to types 1 and 0. Mode 0 and an unset mode both give type 2.
    const struct {
        QVariant mode;
        qint64 type;
    } modes[] = {{1, 1}, {2, 0}, {0, 2}, {QVariant(), 2}};
    ObjectRef<> project = make(QStringLiteral("KMProject"), {{"typeInteger", 7}});
    ObjectRef<> group = make(QStringLiteral("KMSmartGroup"), {{"icon", "old.png"}});
    // 1600 events need a full batch of 1500 and a second one of 100.
    for (int i = 0; i < 1600; ++i)
        make(QStringLiteral("KMCalEvent"));
    make(QStringLiteral("KMCalTask"));
    save();
    for (const auto &m : modes) {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(m.mode, QStringLiteral("KMTaskMode"));
        const QStringList lines = linesLoggedBy([&] { runStep(6); });
        EXPECT_EQ(project->value(u"typeInteger").toLongLong(), m.type) << m.mode.toString().toStdString();
        QStringList positions;
        // Cutting starts 14 characters after the match, the length of the matched text, so only
        // the entity and the position are left to compare.
        for (const QString &line : lines)
            if (line.contains(QStringLiteral("Count Fields Update")))
                positions << line.mid(line.indexOf(QStringLiteral("Data Update - ")) + 14);
        // The position grows by the number of objects fetched: 0, then 1500, then 1600, where the
        // fetch finds nothing and the loop ends. The single task gives 0 and then 1 in the same
        // way.
        EXPECT_EQ(positions, (QStringList{"Event Count Fields Update (fetchPosition: 0)",
                                          "Event Count Fields Update (fetchPosition: 1500)",
                                          "Event Count Fields Update (fetchPosition: 1600)",
                                          "Task Count Fields Update (fetchPosition: 0)",
                                          "Task Count Fields Update (fetchPosition: 1)"}));
    }
    EXPECT_EQ(group->value(u"icon").toString(), QStringLiteral("Default_Smart_Filter_Icon.png"));
    EXPECT_EQ(group->value(u"groupEntityName").toString(), QStringLiteral("KMCalTask"));
    // One removal call for each of the four runs; the list is not cleared between them.
    EXPECT_EQ(bridge.removals, (std::vector<int>{3, 3, 3, 3}));
}

// Three repairs are checked in one run: which notes stay read-only, how attachments are written
// into the text, and whether the HTML flag follows the text.
TEST_F(DataUpdatesStepsTest, Step07ReadOnlyNotesAttachmentMarkupAndHtmlFlags)
{
    const QString marker = Updates::kAttachmentMarker;
    // A to-do tag clears the read-only flag unless the text also has a table; text without the tag
    // stays locked. Attachment markup goes before the closing body tag, or at the end if there is
    // none. The last case already holds the marker and must stay unchanged, so a repeated run adds
    // nothing twice.
    const struct {
        QString text;
        bool readOnly;
        bool attachments;
        QString text_after;
        bool readOnlyAfter;
    } cases[] = {
        {QStringLiteral("<en-todo checked=\"false\"/>buy"), true, false, QStringLiteral("<en-todo checked=\"false\"/>buy"), false},
        {QStringLiteral("<en-todo/><table></table>"), true, false, QStringLiteral("<en-todo/><table></table>"), true},
        {QStringLiteral("locked"), true, false, QStringLiteral("locked"), true},
        {QStringLiteral("<body>x</body>"), false, true,
         QStringLiteral("<body>x<HR>") + marker + QStringLiteral("<img src=\"pic.png\">https://example.com/x</body>"), false},
        {QStringLiteral("no body"), false, true,
         QStringLiteral("no body<HR>") + marker + QStringLiteral("<img src=\"pic.png\">https://example.com/x"), false},
        {QStringLiteral("done") + marker, false, true, QStringLiteral("done") + marker, false},
    };
    QList<ObjectRef<>> notes;
    for (const auto &c : cases) {
        ObjectRef<> n = note(c.text, {{"readOnly", c.readOnly}});
        if (c.attachments) {
            // A picture becomes an image tag and a web address is written as plain text. The
            // expected text has them in the order in which they are added here.
            attachment(n.get(), QStringLiteral("pic.png"));
            attachment(n.get(), QStringLiteral("https://example.com/x"));
        }
        notes << n;
    }
    // Containers: HTML flag from the text, except for tasks of a calendar synced with a to-do service.
    ObjectRef<> toodledo = make(QStringLiteral("KMSyncAccountToodledo"));
    ObjectRef<> synced = make(QStringLiteral("KMCalCalendar"));
    synced->addToMany(u"syncAccounts", toodledo.get());
    // The text is plain but the flag says HTML, the same mismatch as in the container named wrong
    // below. Only the link through a task to the synced calendar tells them apart, so this flag
    // has to survive and the other has to be cleared.
    ObjectRef<> kept = make(QStringLiteral("NotesContainer"), {{"notes", "plain"}, {"isHTMLInternal", true}});
    ObjectRef<> syncedTask = make(QStringLiteral("KMCalTask"));
    syncedTask->setToOne(u"calendar", synced.get());
    syncedTask->setToOne(u"notesInfo", kept.get());
    ObjectRef<> wrong = make(QStringLiteral("NotesContainer"), {{"notes", "plain"}, {"isHTMLInternal", true}});
    ObjectRef<> html = make(QStringLiteral("NotesContainer"), {{"notes", "<p>rich</p>"}, {"isHTMLInternal", false}});
    save();
    runStep(7);
    for (int i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i]->toOne(u"notesInfo")->value(u"notes").toString(), cases[i].text_after) << i;
        EXPECT_EQ(notes[i]->value(u"readOnly").toBool(), cases[i].readOnlyAfter) << i;
    }
    EXPECT_TRUE(kept->value(u"isHTMLInternal").toBool());
    EXPECT_FALSE(wrong->value(u"isHTMLInternal").toBool());
    EXPECT_TRUE(html->value(u"isHTMLInternal").toBool());
}

TEST_F(DataUpdatesStepsTest, Step08EvernoteAccountsSyncTags)
{
    ObjectRef<> evernote = make(QStringLiteral("KMSyncAccountEvernote"), {{"syncTags", false}});
    save();
    runStep(8);
    EXPECT_TRUE(evernote->value(u"syncTags").toBool());
}

// Every task starts with the recurrence flag on, and the table tells which ones keep it. Type 1
// counts as a checklist item only with a parent, as the last case shows: without one it keeps both
// flag and rule.
TEST_F(DataUpdatesStepsTest, Step09RecurrenceFlagsOfChecklistItemsAndSubtasks)
{
    ObjectRef<> parent = make(QStringLiteral("KMCalTask"));
    const struct {
        qint64 type;
        bool withParent;
        bool withRule;
        qint64 flagAfter;
        bool ruleKept;
    } cases[] = {
        {1, true, true, 0, false},   // checklist item: flag off, rule gone
        {1, true, false, 0, false},  // checklist item without rule
        {0, true, false, 0, false},  // subtask without rule
        {0, true, true, 1, true},    // repeating subtask
        {1, false, true, 1, true},   // top-level task
    };
    QList<ObjectRef<>> tasks;
    for (const auto &c : cases) {
        ObjectRef<> t = make(QStringLiteral("KMCalTask"), {{"typeInteger", c.type}});
        if (c.withParent)
            t->setToOne(u"parentTask", parent.get());
        if (c.withRule)
            t->setToOne(u"recurrenceRule", make(QStringLiteral("KMCalRecurrenceRule"), {{"recurrenceTypeInteger", 1}}).get());
        // The flag is set even where no rule exists, since a flag without a rule is one of the
        // states the step has to clear.
        t->setValue(u"hasRecurrenceInternal", 1);
        tasks << t;
    }
    save();
    runStep(9);
    for (int i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(tasks[i]->value(u"hasRecurrenceInternal").toLongLong(), cases[i].flagAfter) << i;
        EXPECT_EQ(tasks[i]->toOne(u"recurrenceRule") != nullptr, cases[i].ruleKept) << i;
    }
}

// The stored check text decides whether the old credentials can be read. Only if it decrypts to
// the known text are user name and password encrypted again; the log is searched in all three
// cases for either credential.
TEST_F(DataUpdatesStepsTest, Step10CredentialsAreEncryptedAgainAndNeverLogged)
{
    const QString key = KMDefaultKeys::appSpecificIdentifier();
    // Produces values in the older format with the same key that the step uses. The result is
    // dereferenced directly, so the encryption has to succeed.
    const auto legacy = [&](const QString &text) { return *Ex_Broken_AES256EncryptWithKey(text, key); };
    const QString user = QStringLiteral("jo.user@example.com"), secret = QStringLiteral("s3cr3t-pass");
    const struct {
        QString check; // the stored "DefaultEncTest"
        bool reEncrypted;
    } cases[] = {
        {legacy(Updates::kEncryptionCheckText), true},
        {legacy(QStringLiteral("another text")), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        ObjectRef<> account = make(QStringLiteral("KMSyncAccountCloud"),
                                   {{"usernameEncrypted", legacy(user)}, {"passwordEncrypted", legacy(secret)}});
        // An account without credentials must come out without them, not with an encrypted empty
        // text.
        ObjectRef<> empty = make(QStringLiteral("KMSyncAccount"));
        save();
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(c.check.isEmpty() ? QVariant() : QVariant(c.check),
                                                              QStringLiteral("DefaultEncTest"));
        const QString log = linesLoggedBy([&] { runStep(10); }).join(u'\n');
        // Reads back with the current decryption, so the checks compare plain text and not cipher
        // text. A failed decryption counts as empty, which is what the two cases without a
        // matching check expect.
        const auto current = [&](QStringView attribute) {
            return AES256DecryptWithKey(account->value(attribute).toString(), key).value_or(QString());
        };
        EXPECT_EQ(current(u"usernameEncrypted"), c.reEncrypted ? user : QString());
        EXPECT_EQ(current(u"passwordEncrypted"), c.reEncrypted ? secret : QString());
        EXPECT_EQ(account->value(u"lastSyncUserName").toString(), c.reEncrypted ? user : QString());
        EXPECT_EQ(log.contains(QStringLiteral("Fixed Account from 3.20")), c.reEncrypted);
        EXPECT_FALSE(empty->value(u"usernameEncrypted").isValid());
        // Plain and old encrypted forms are both searched for. Empty entries are skipped because
        // every string contains the empty string; the last entry is empty whenever nothing was
        // encrypted again.
        for (const QString &secretText : {user, secret, legacy(user), legacy(secret), current(u"passwordEncrypted")})
            if (!secretText.isEmpty()) {
                EXPECT_FALSE(log.contains(secretText)) << secretText.toStdString();
            }
        EXPECT_FALSE(store()->hasChanges());
    }
}

// Identifiers stored as feed addresses are cut down to their decoded parts. An event keeps the
// feed owner and its own id, joined by a slash; a calendar keeps the last part of its path.
TEST_F(DataUpdatesStepsTest, Step11GoogleIdentifiersAndAlarmTypes)
{
    const QString eventUrl = QStringLiteral("https://www.google.com/calendar/feeds/jo%40example.com/private/full/evt42");
    const QString calendarUrl = QStringLiteral("https://www.google.com/calendar/feeds/team%40group.example.com");
    // Alarm types 5 and 4 become 0 and 3, and 2 stays. In the fourth case the calendar identifier
    // is already short and type 5 is kept, although the event identifier is still converted.
    const struct {
        QString calendarUid;
        qint64 alarmType;
        QString calendarAfter;
        qint64 alarmAfter;
    } cases[] = {
        {calendarUrl, 5, QStringLiteral("team@group.example.com"), 0},
        {calendarUrl, 4, QStringLiteral("team@group.example.com"), 3},
        {calendarUrl, 2, QStringLiteral("team@group.example.com"), 2},
        {QStringLiteral("short-id"), 5, QStringLiteral("short-id"), 5},          // nothing replaced
        {QStringLiteral("https://host/cal/"), 0, QStringLiteral("https://host/cal/"), 0}, // ends in "/"
    };
    for (const auto &c : cases) {
        ObjectRef<> account = make(QStringLiteral("KMSyncAccountGoogleCalendar"), {{"alarmType", c.alarmType}});
        ObjectRef<> event = make(QStringLiteral("KMCalEvent"));
        ObjectRef<> eventRecord = record(event.get(), account.get(), {{"uid", eventUrl}});
        ObjectRef<> calendar = make(QStringLiteral("KMCalCalendar"));
        ObjectRef<> calendarRecord = record(calendar.get(), account.get(), {{"uid", c.calendarUid}});
        // The converted identifier takes the place of the old one, the empty entry is dropped, and
        // the address ending in a slash is kept.
        account->setValue(u"excludedCalendars", QStringList{c.calendarUid, QString(), QStringLiteral("https://h/x/")});
        account->setValue(u"serverCalendars", QVariantList{QStringLiteral("gone")});
        // Here the identifiers are the keys, so the value 12.0 has to move along to the converted
        // key.
        account->setValue(u"serverDateStates", QVariantMap{{c.calendarUid, 12.0}, {QStringLiteral("http://h/"), 1.0}});
        save();
        runStep(11);
        EXPECT_EQ(eventRecord->value(u"uid").toString(), QStringLiteral("jo@example.com/evt42"));
        EXPECT_EQ(calendarRecord->value(u"uid").toString(), c.calendarAfter);
        // An entry the conversion leaves nothing of stays as it was.
        EXPECT_EQ(account->value(u"excludedCalendars").toStringList(), (QStringList{c.calendarAfter, "https://h/x/"}));
        EXPECT_FALSE(account->value(u"serverCalendars").isValid());
        EXPECT_EQ(account->value(u"serverDateStates").toMap(), (QVariantMap{{c.calendarAfter, 12.0}, {"http://h/", 1.0}}));
        EXPECT_EQ(account->value(u"alarmType").toLongLong(), c.alarmAfter) << c.calendarUid.toStdString();
        // Removing the account keeps it from being processed again by the step in the next case.
        KMCalCalendarStoreLookups::deleteObject(store(), account.get());
        save();
    }
}

// A dictionary moves into the cache only if a calendar has the same external identifier. Here that
// is true of ek-1, which has two containers, and not of ek-other.
TEST_F(DataUpdatesStepsTest, Step12ExtraDictionariesMoveIntoTheCache)
{
    const auto ekCalendar = [&](const QString &identifier) {
        // The flag is on while calendars of this kind are made and saved, and goes off again just
        // before the step runs.
        store()->setIsEventKitControllerOperation(true);
        ObjectRef<> c = make(QStringLiteral("KMCalCalendarEK"), {{"externalIdentifier", identifier}});
        return c;
    };
    ekCalendar(QStringLiteral("ek-1"));
    ekCalendar(QString());
    make(QStringLiteral("ExtraDictionaryContainer"), {{"externalIdentifier", "ek-1"}, {"extraDictionary", QVariantMap{{"c", 1}}}});
    // The second container for ek-1 is the one whose dictionary is expected in the cache; the
    // first, with value 1, is left in the store.
    make(QStringLiteral("ExtraDictionaryContainer"), {{"externalIdentifier", "ek-1"}, {"extraDictionary", QVariantMap{{"c", 2}}}});
    make(QStringLiteral("ExtraDictionaryContainer"), {{"externalIdentifier", "ek-other"}, {"extraDictionary", QVariantMap{{"c", 3}}}});
    save();
    store()->setIsEventKitControllerOperation(false);
    runStep(12);
    EXPECT_EQ(KMCache::eventKitExtraDataCache()->objectForKey(QStringLiteral("ek-1")).toMap(), (QVariantMap{{"c", 2}}));
    EXPECT_FALSE(KMCache::eventKitExtraDataCache()->objectForKey(QStringLiteral("ek-other")).isValid());
    // Only the container whose dictionary moved goes.
    QList<int> left;
    for (const auto &container : all(QStringLiteral("ExtraDictionaryContainer")))
        left << container->value(u"extraDictionary").toMap().value(QStringLiteral("c")).toInt();
    // The fetch asks for no order, so the values are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<int>{1, 3}));
}

// In a calendar that an account syncs, the larger of the two numbers wins: 1 and 3 give 3, while 5
// and 3 stay at 5. Outside such a calendar 1 stays 1 even though the sequence is 3.
TEST_F(DataUpdatesStepsTest, Step13MeetingSequenceCatchesUpWithSequence)
{
    ObjectRef<> account = make(QStringLiteral("KMSyncAccountGoogleCalendar"));
    ObjectRef<> synced = make(QStringLiteral("KMCalCalendar"));
    ObjectRef<> other = make(QStringLiteral("KMCalCalendar"));
    account->addToMany(u"calendarsToSync", synced.get());
    const struct {
        bool inSynced;
        qint64 meeting, sequence, after;
    } cases[] = {{true, 1, 3, 3}, {true, 5, 3, 5}, {true, 0, 0, 0}, {false, 1, 3, 1}};
    QList<ObjectRef<>> events;
    for (const auto &c : cases) {
        ObjectRef<> e = make(QStringLiteral("KMCalEvent"), {{"meetingSequence", c.meeting}, {"sequence", c.sequence}});
        e->setToOne(u"calendar", c.inSynced ? synced.get() : other.get());
        events << e;
    }
    save();
    runStep(13);
    for (int i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i]->value(u"meetingSequence").toLongLong(), cases[i].after) << i;
}

} // namespace
} // namespace dataupdates
