// The routine of the data updates: which steps a recorded version runs, the predicate rewrite, the
// conversions of single steps, and what a failing step leaves behind.
#include "DataUpdatesTest.h"

#include "platform/base/Log.h"
#include "store/KMCalCalendarStoreLVDataUpdatesRun.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/FakeSyncAccount.h"

#include <QFile>
#include <QPoint>

namespace dataupdates {
namespace {

using km::pred::Predicate;

// Both ends are included, so range(1, 30) has thirty entries; a start above the end gives an empty
// list.
QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

// A step is due while the recorded version is below its threshold. The comparison is strict: 25106
// no longer runs step 1, but 25105.99 does.
TEST(DataUpdatesTable, StepsDueFollowTheThresholdsAsFloats)
{
    // Versions are floats, so the values just below a threshold must not round up to it. Floats
    // near 50420 are about 0.004 apart, which keeps 50419.99 distinct and step 30 due.
    const struct {
        float version;
        QList<int> due;
    } cases[] = {
        {25000, range(1, 30)},
        {25106, range(2, 30)},
        {25105.99f, range(1, 30)},
        {26016, range(5, 30)}, // step 5 logs 26016 but its threshold is 26113
        {30000, range(7, 30)},
        {40000, range(14, 30)},
        {50300, range(24, 30)},
        {50357, range(27, 30)}, // step 27 logs 50357 but its threshold is 50358
        {50358, range(28, 30)},
        {50419.99f, {30}},      // 50419.99 is a float below 50420
        {50420, {}},
        {0, range(1, 30)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Updates::stepsDueForVersion(c.version), c.due) << c.version;
}

// The rewrite turns the value compared with percentComplete into a whole number, on whichever side
// it stands and inside AND, OR and NOT. Comparisons of other keys keep their values.
TEST(DataUpdatesTable, PredicateRewriteComparesPercentCompleteWithNumbers)
{
    // Text is read as a leading number: ' 12abc' gives 12 and 'none' gives 0. A fraction is cut,
    // 12.7 to 12, and a value too large stops at 2147483647. A [c] option is dropped while [cd]
    // stays. TRUEPREDICATE alone gives no result, but is kept as part of an AND.
    const struct {
        const char *in;
        const char *out; // empty: no result
    } cases[] = {
        {"percentComplete == '50'", "percentComplete == 50"},
        {"'30' < percentComplete", "30 < percentComplete"},
        {"percentComplete >= ' 12abc'", "percentComplete >= 12"},
        {"percentComplete == 'none'", "percentComplete == 0"},
        {"percentComplete == 12.7", "percentComplete == 12"},
        {"percentComplete == '99999999999'", "percentComplete == 2147483647"},
        {"title CONTAINS[cd] 'x' AND percentComplete == '5'", "title CONTAINS[cd] 'x' AND percentComplete == 5"},
        {"notes CONTAINS[c] 'x' OR NOT (percentComplete != '7')", "notes CONTAINS 'x' OR NOT percentComplete != 7"},
        {"ANY tags.title ==[c] 'x'", "ANY tags.title == 'x'"},
        {"percentComplete == otherPercent", "percentComplete == otherPercent"},
        {"percentComplete == '5' AND TRUEPREDICATE", "percentComplete == 5 AND TRUEPREDICATE"},
        {"TRUEPREDICATE", ""},
    };
    for (const auto &c : cases) {
        km::Error error;
        const Predicate in = Predicate::parse(QString::fromLatin1(c.in), {}, &error);
        // Stops at an input that does not parse, since the rewrite would then be tested on a null
        // predicate.
        ASSERT_FALSE(in.isNull()) << c.in << error.toString().toStdString();
        const Predicate out =
            Updates::_predicateByReplacingStringValueWithNumberForKeyPathForPredicate(QStringLiteral("percentComplete"), in);
        // The expected text is parsed and formatted as well, so differences in spacing or brackets
        // do not count. An empty entry stands for a null predicate, which is compared as an empty
        // string.
        const QString expected = *c.out ? Predicate::parse(QString::fromLatin1(c.out)).format() : QString();
        EXPECT_EQ(out.isNull() ? QString() : out.format(), expected) << c.in;
    }
}

// Mode 1 gives type 1 and mode 2 gives type 0; everything else, including 0, 7 and no value, gives
// 2. The text "1" counts as the number 1.
TEST(DataUpdatesTable, ProjectTypeForTaskMode)
{
    const struct {
        QVariant mode;
        qint64 type;
    } cases[] = {{1, 1}, {2, 0}, {0, 2}, {QVariant(), 2}, {7, 2}, {QStringLiteral("1"), 1}};
    for (const auto &c : cases)
        EXPECT_EQ(Updates::projectTypeForTaskMode(c.mode), c.type) << c.mode.toString().toStdString();
}

// The addition is a rule, the marker and then the pieces in the order given, with nothing between
// them. It goes before the first closing body tag, as the text with two of them shows, or at the
// end if there is none.
TEST(DataUpdatesTable, AttachmentMarkupGoesBeforeTheBodyEndOrAtTheEnd)
{
    const QString m = Updates::kAttachmentMarker;
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("<html><body>x</body></html>"),
         QStringLiteral("<html><body>x<HR>") + m + QStringLiteral("<img src=\"a.png\">http://h</body></html>")},
        {QStringLiteral("plain"), QStringLiteral("plain<HR>") + m + QStringLiteral("<img src=\"a.png\">http://h")},
        {QStringLiteral("a</body>b</body>"),
         QStringLiteral("a<HR>") + m + QStringLiteral("<img src=\"a.png\">http://h</body>b</body>")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Updates::noteTextWithAttachmentMarkup(
                      c.text, {QStringLiteral("<img src=\"a.png\">"), QStringLiteral("http://h")}),
                  c.expected);
}

// The calendar form is the decoded last part of a web address. The event form puts the decoded
// account before that part. No value means that no identifier could be formed, which differs from
// returning the input unchanged.
TEST(DataUpdatesTable, GoogleIdentifiersBecomeShortOnlyFromTheirPatterns)
{
    // A trailing slash leaves no last part, so the calendar form is empty there. Text that does
    // not start with http, or has no slash, is returned as it is for calendars. The event form
    // looks for the encoded account instead, in either letter case, and so also shortens the last
    // row, which is no web address.
    const struct {
        const char *in;
        std::optional<QString> calendar;
        std::optional<QString> event;
    } cases[] = {
        {"https://www.google.com/calendar/feeds/jo%40example.com/private/full",
         QStringLiteral("full"), QStringLiteral("jo@example.com/full")},
        {"https://www.google.com/calendar/feeds/jo%40example.com/a/b/c/evt123",
         QStringLiteral("evt123"), QStringLiteral("jo@example.com/evt123")},
        {"http://host/cals/team%20room", QStringLiteral("team room"), QStringLiteral("http://host/cals/team%20room")},
        {"https://host/cals/", std::nullopt, QStringLiteral("https://host/cals/")},
        {"https://host/feeds/jo%40example.com/private/", std::nullopt, std::nullopt},
        {"local-uid-1", QStringLiteral("local-uid-1"), QStringLiteral("local-uid-1")},
        {"httpnoslash", QStringLiteral("httpnoslash"), QStringLiteral("httpnoslash")},
        {"ftp://host/x", QStringLiteral("ftp://host/x"), QStringLiteral("ftp://host/x")},
        {"x/JO%40EXAMPLE.COM/m/e", QStringLiteral("x/JO%40EXAMPLE.COM/m/e"), QStringLiteral("JO@EXAMPLE.COM/e")},
    };
    for (const auto &c : cases) {
        const QString in = QString::fromLatin1(c.in);
        EXPECT_EQ(Updates::shortCalendarIdentifier(in), c.calendar) << c.in;
        EXPECT_EQ(Updates::shortEventIdentifier(in), c.event) << c.in;
    }
}

// The map must be applied only once to a stored value: 5 becomes 0, and a second pass would make
// that 1. Nor can it be undone, since 0 and 3 both become 1. Types it does not list, such as 2 and
// 9, stay.
TEST(DataUpdatesTable, AlarmTypesMap)
{
    const std::pair<qint64, qint64> cases[] = {{5, 0}, {0, 1}, {3, 1}, {1, 2}, {4, 3}, {6, 4}, {2, 2}, {9, 9}};
    for (const auto &[from, to] : cases)
        EXPECT_EQ(Updates::mappedAlarmType(from), to) << from;
    EXPECT_EQ(Updates::serverDateStateKeys().size(), 37);
    // A copy, because removeDuplicates changes the list it is called on; it returns the number
    // removed, so 0 means that all keys differ.
    QStringList keys = Updates::serverDateStateKeys();
    EXPECT_EQ(keys.removeDuplicates(), 0);
}

// The begin or end line of a step shows whether it ran.
TEST_F(DataUpdatesTest, RecordedVersionDecidesWhichStepsRun)
{
    // The ran and skipped entries are pieces of log lines. Together they mark the border for each
    // version: at 25106 the line of the first step is gone while the next step's is there, and at
    // 50420 nothing runs.
    const struct {
        float version;
        QStringList ran, skipped;
    } cases[] = {
        {25000, {"version 25106.0", "Beginning 3.0 data", "Finished 50420"}, {}},
        {25106, {"version 25115.0", "Beginning 3.0 data"}, {"version 25106.0"}},
        {30000, {"Beginning 3.01 data", "Finished 50420"}, {"Beginning 3.0 data", "version 26016.0"}},
        {40000, {"Beginning 4.0 data", "Finished 50420"}, {"Beginning 3.51 data"}},
        {50300, {"Beginning 50303 (iOS 5.1)", "Finished 50420"}, {"Finished 50275"}},
        {50420, {}, {"Finished 50420", "version 25106.0"}},
    };
    for (const auto &c : cases) {
        // The lines are joined into one text so that a piece can be looked for anywhere in the
        // log.
        const QString log = linesLoggedBy([&] { runFromRecordedVersion(c.version); }).join(u'\n');
        for (const QString &line : c.ran)
            EXPECT_TRUE(log.contains(line)) << c.version << " " << line.toStdString();
        for (const QString &line : c.skipped)
            EXPECT_FALSE(log.contains(line)) << c.version << " " << line.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("ERROR"))) << c.version << log.toStdString();
    }
    // An archive is made only when the routine fails, so none of these runs may have asked for
    // one.
    EXPECT_TRUE(backup.calls.isEmpty());
}

// One object per sentinel step, made fresh for each recorded version: what each step would change
// shows whether it ran.
TEST_F(DataUpdatesTest, RecordedVersionDecidesWhichObjectsAreRepaired)
{
    // Each flag says whether that step must have changed its object. As the version rises the
    // flags turn false from the left, because a higher version skips the earlier steps and still
    // runs the later ones.
    const struct {
        float version;
        bool step1, step6, step7, step14, step24, step29;
    } cases[] = {
        {25000, true, true, true, true, true, true},     {25106, false, true, true, true, true, true},
        {30000, false, false, true, true, true, true},   {40000, false, false, false, true, true, true},
        {50300, false, false, false, false, true, true}, {50420, false, false, false, false, false, false},
    };
    for (const auto &c : cases) {
        ObjectRef<> cloud = make(QStringLiteral("KMSyncAccountCloud"));
        ObjectRef<> withAttachment = make(QStringLiteral("KMCalNote"));
        attachment(withAttachment.get(), QStringLiteral("file.pdf"));
        record(withAttachment.get(), cloud.get());
        ObjectRef<> project = make(QStringLiteral("KMProject"), {{"title", "P"}});
        ObjectRef<> readOnly = note(QStringLiteral("<en-todo/>milk"), {{"readOnly", true}});
        // The version is part of the title because the rounds share a database. A tag left by a
        // round that skipped step 14 would otherwise be counted in a later one.
        const QString tagTitle = QStringLiteral("iOS_%1").arg(double(c.version));
        make(QStringLiteral("KMTag"), {{"title", tagTitle}});
        ObjectRef<> attendee = make(QStringLiteral("KMCalAttendee"), {{"uid", QString()}});
        ObjectRef<> busy = make(QStringLiteral("KMCalEvent"), {{"busyStatusInteger", -1}});
        attendee->setToOne(u"event", busy.get()); // not an orphan
        save();
        // Written after the first save and stored by a second, so that step 6 finds a 7 in the
        // database; it must turn it into 2.
        project->setValue(u"typeInteger", 7);
        save();

        runFromRecordedVersion(c.version);
        // The orphan step resets the store: read the objects again.
        const auto fresh = [&](const ObjectRef<> &o) { return ObjectRef<>(store()->objectWithID(o->objectID())); };
        project = fresh(project);
        readOnly = fresh(readOnly);
        attendee = fresh(attendee);
        busy = fresh(busy);
        // Read from the object the test already holds, since recordsAsked is a member of the fake
        // account and not one of its stored properties.
        EXPECT_EQ(dynamic_cast<km::test::FakeSyncAccount *>(cloud.get())->recordsAsked > 0, c.step1) << c.version;
        // Both sides are truth values here and below, so a step that should be skipped fails the
        // test if it changed the object anyway.
        EXPECT_EQ(project->value(u"typeInteger").toLongLong() == 2, c.step6) << c.version;
        EXPECT_EQ(!readOnly->value(u"readOnly").toBool(), c.step7) << c.version;
        EXPECT_EQ(countOf(QStringLiteral("KMTag"), QStringLiteral("title == '%1'").arg(tagTitle)) == 0, c.step14) << c.version;
        EXPECT_EQ(!attendee->value(u"uid").toString().isEmpty(), c.step24) << c.version;
        EXPECT_EQ(busy->value(u"busyStatusInteger").toLongLong() == 0, c.step29) << c.version;
    }
    EXPECT_TRUE(backup.calls.isEmpty());
}

// A change no save can store (the keyed transformer refuses a point) makes the first save of
// the first step that saves fail: the routine ends there with an error line and an archive,
// the database stays, and what earlier steps saved is kept.
TEST_F(DataUpdatesTest, FailingSaveEndsTheRoutineWithAnArchiveBesideTheDatabase)
{
    // Each row begins at a different step, so the refused save is met in three places: the orphan
    // loop, a plain save and the uid loop.
    const struct {
        float version;
        const char *failingStep; // its begin or end line appears, the next step's never
        const char *nextStep;
    } cases[] = {
        {25200, "orphaned locations", "version 25307.0"},       // step 3, the orphan loop
        {30100, "Beginning 3.01", "Fixed ReadOnly notes"},      // step 7, its first save
        {50300, "[Batch: 1]", "50311.0"},                       // step 24, the uid loop
    };
    for (const auto &c : cases) {
        // The recorded calls and the archive of the round before are cleared, or the checks for
        // one call and an existing file could pass on old results.
        backup.calls.clear();
        QFile::remove(backup.destination);
        make(QStringLiteral("KMLocation"));            // an orphan for step 3
        make(QStringLiteral("KMCalAttendee"), {{"uid", QString()}}); // without uid for step 24
        ObjectRef<> account = make(QStringLiteral("KMSyncAccount"), {{"title", "kept"}});
        save();
        // Set after the save, so the objects above are safely stored and this is the one pending
        // change. It fails in the first save the routine makes, not in the test's own.
        account->setValue(u"serverState", QVariant(QPoint(1, 2)));

        const QString log = linesLoggedBy([&] { runFromRecordedVersion(c.version); }).join(u'\n');
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.failingStep))) << c.version << log.toStdString();
        EXPECT_FALSE(log.contains(QString::fromLatin1(c.nextStep))) << c.version;
        EXPECT_TRUE(log.contains(QStringLiteral("hit an error attempting to perform data updates"))) << c.version;
        EXPECT_TRUE(log.contains(QStringLiteral("Archiving database"))) << c.version;
        // One failure means one archive: the routine must stop there, as going on to further steps
        // could fail and archive again.
        ASSERT_EQ(backup.calls.size(), 1) << c.version;
        EXPECT_EQ(backup.calls.first(), (QList<bool>{false, false, false}));
        EXPECT_TRUE(QFile::exists(backup.destination));
        EXPECT_TRUE(QFile::exists(KMCalCalendarStore::coreDataStoreURL()));
        // The refused change must be dropped with the failure. If it stayed pending, each later
        // save on this store would fail too, beginning with the one that ends this round.
        EXPECT_FALSE(store()->hasChanges()) << c.version;
        EXPECT_EQ(countOf(QStringLiteral("KMSyncAccount"), QStringLiteral("title == 'kept'")), 1);
        // The accounts are deleted so that the next round again finds exactly one titled "kept".
        for (const auto &o : all(QStringLiteral("KMSyncAccount")))
            KMCalCalendarStoreLookups::deleteObject(store(), o.get());
        save();
    }
}

// The end lines of the first steps repeat at info level with any logging topic on; debug lines
// need the debug topic.
TEST_F(DataUpdatesTest, LogLevelsFollowTheLoggingSetting)
{
    make(QStringLiteral("KMSyncAccountCloud"));
    save();
    // The topic mask is shared by the whole process, so the old value is kept and put back at the
    // end. The checks between are EXPECTs, which do not return early, so the last line is reached.
    const int saved = km::log::topicMask();
    // With no topic on there is only the warning. Any topic adds the same line at info level, and
    // only the debug topic also brings the two count lines.
    const struct {
        int topics;
        int warnings, infos, debugLines;
    } cases[] = {{0, 1, 0, 0}, {km::log::Sync, 1, 1, 0}, {km::log::DebugOnly, 1, 1, 2}};
    for (const auto &c : cases) {
        km::log::setTopicMask(c.topics);
        int warnings = 0, infos = 0, debugLines = 0;
        for (const QString &line : linesLoggedBy([&] {
                 runStep(1);
                 runStep(4);
             })) {
            // Matched by its end because the level stands in front of the text; that prefix then
            // tells the warning from its repeat at info level.
            if (line.endsWith(QStringLiteral("Done with data fixes for version 25307.0"))) {
                warnings += line.startsWith(QStringLiteral("WRN: ")) ? 1 : 0;
                infos += line.startsWith(QStringLiteral("INF: ")) ? 1 : 0;
            }
            // Counted over both steps, so the 2 expected with the debug topic is the sum for steps
            // 1 and 4.
            debugLines += line.contains(QStringLiteral("_performDataUpdatesStartingAtVersion: count of")) ? 1 : 0;
        }
        EXPECT_EQ(warnings, c.warnings) << c.topics;
        EXPECT_EQ(infos, c.infos) << c.topics;
        EXPECT_EQ(debugLines, c.debugLines) << c.topics;
    }
    km::log::setTopicMask(saved);
}

// Saves that succeed but do not take (the objects come back) still end the loop.
TEST_F(DataUpdatesTest, BatchLoopEndsWhenTheSameObjectsComeBack)
{
    make(QStringLiteral("KMLocation"));
    make(QStringLiteral("KMLocation"));
    save();
    KMCalCalendarStoreLVDataUpdatesRun run(store(), std::source_location::current());
    int worked = 0;
    // The callback only counts and changes nothing, so the request finds the same two locations
    // every time. A loop that waited for an empty result would never end; this one has to notice
    // the repeat.
    const int rounds = run.repeatUntilEmpty(KMCalCalendarStoreLVDataUpdatesRun::request(QStringLiteral("KMLocation")),
                                            QStringLiteral("locations"), [&](const ObjectList &found) {
                                                worked += int(found.size());
                                            });
    // One round with two objects: the callback must not be called again for objects it has already
    // been given.
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(worked, 2);
}

} // namespace
} // namespace dataupdates
