// The live summary over a temporary store: the task marker, the lines of task and event summaries
// (title, value, font, colour), the conflict search, and the Starts line against what saving makes.
#include "EnglishFixture.h"

#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/TimeZone.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/base/MainQueue.h"
#include "quickentry/NLParserAttributedStringGenerator.h"
#include "quickentry/NLParserRegistry.h"
#include "quickentry/NLParsersService.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "support/StoreTest.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using km::Date;
using km::ostore::ObjectRef;
using km::quickentry::NLParserAttributedStringGenerator;
using namespace qe_en;

namespace {

// One block of the summary document, split for checking. The font and colour are those of the
// block's leading text, so they describe the title and not the value.
struct Line {
    QString title; // the text before ": " (whole line when there is none)
    QString value;
    QFont titleFont;
    QColor titleColor;
    bool hasImage = false;
};

QList<Line> linesOf(const QTextDocument &doc)
{
    QList<Line> lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Line line;
        // An inline image appears in a block's text as an object replacement character. It is
        // dropped before trimming, so a line that opens with an icon still yields a bare title.
        const QString text = b.text().remove(QChar::ObjectReplacementCharacter).trimmed();
        // The split is at the first colon followed by a space: "Location: Luigi's" gives
        // "Location" and "Luigi's". Trimming has already removed a trailing space, so a block that
        // is just "Location:" has no split and keeps its colon in the title.
        const qsizetype colon = text.indexOf(QStringLiteral(": "));
        line.title = colon < 0 ? text.trimmed() : text.left(colon);
        line.value = colon < 0 ? QString() : text.mid(colon + 2).trimmed();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat()) {
                line.hasImage = true;
                continue;
            }
            // A font equal to a default QFont counts as not yet set. Once a text fragment has
            // supplied another font, later fragments, such as a value in a lighter face, no longer
            // change it.
            if (line.titleFont == QFont()) {
                line.titleFont = f.charFormat().font();
                line.titleColor = f.charFormat().foreground().color();
            }
        }
        lines.append(line);
    }
    return lines;
}

QString valueOf(const QList<Line> &lines, const QString &title)
{
    for (const Line &l : lines)
        if (l.title == title)
            return l.value;
    return QStringLiteral("<none>");
}

// Expected values go through the shared formatter cache, so the tests compare dates without
// spelling out any display format.
QString fmt(unsigned type, Date d)
{
    return KMDateFormatterCacheController::sharedController()->formatterForType(type)->stringFromDate(d);
}

// Fixture with a fixed zone, clock, language and event duration over the store of StoreTest. The
// parsers and the language source are registered globally, so TearDown has to undo what SetUp
// does.
class Summary : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        // With this time, "tomorrow" is 23 December 2026, and the next full hour is 11:00, which
        // the tests of undated text expect.
        clock = std::make_unique<km::test::TestClock>(at("2026-12-22 10:20").seconds());
        NLParserRegistry::setPreferredLanguagesSource([] { return QStringList{QStringLiteral("en")}; });
        NLParsersService::registerEnglishParsers();
        store();
        // In seconds: an event typed with only a start of 13:00 ends at 14:00.
        defaults()->setIntegerForKey(3600, QStringLiteral("KMDefaultNewEventDuration"));
    }
    void TearDown() override
    {
        // Work still queued runs first, while the parsers, the pinned zone and the store are in
        // place.
        drainMainQueue();
        km::model::INLParsers::setRegistered(nullptr);
        NLParserRegistry::unregisterAll();
        NLParserRegistry::setPreferredLanguagesSource({});
        clock.reset();
        pin.reset();
        StoreTest::TearDown();
    }
    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    ObjectRef<> calendarTitled(const QString &title)
    {
        ObjectRef<> c = store()->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
        c->setValue(u"title", title);
        return c;
    }
    // A failed ASSERT leaves only this helper, not the calling test, which carries on with the
    // failure recorded.
    void save()
    {
        const km::Error error = store()->saveChanges();
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    }
    // Both helpers use the fixture's one generator, so what it remembers from one text, such as
    // found conflicts, is there for the next.
    QList<Line> event(const char *text) { return linesOf(*generator.documentForEventNLPString(QString::fromUtf8(text))); }
    QList<Line> task(const char *text) { return linesOf(*generator.documentForTaskNLPString(QString::fromUtf8(text))); }

    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<km::test::TestClock> clock;
    NLParserAttributedStringGenerator generator;
};

TEST_F(Summary, TheTaskMarkerTakesOnlyItsOwnCharacters)
{
    struct Case {
        const char *text;
        bool task;
        const char *rest;
    } cases[] = {
        {"- buy milk", true, " buy milk"},
        {".buy milk", true, "buy milk"},
        {" buy milk", true, "buy milk"},
        {"TODO call Bob", true, "call Bob"},
        {"todocall Bob", false, "todocall Bob"},
        {"Remind me to call Bob", true, "call Bob"},
        {"-task call", true, "task call"},
        {"reminder x", true, "x"},
        {"Lunch at noon", false, "Lunch at noon"},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails.
        bool isTask = !c.task;
        EXPECT_EQ(generator.processNLPIsTask(QString::fromUtf8(c.text), &isTask), QString::fromUtf8(c.rest)) << c.text;
        EXPECT_EQ(isTask, c.task) << c.text;
    }
}

TEST_F(Summary, AnEventShowsItsFieldsInOrderWithTheirFontsAndColours)
{
    // The title is "Work" but the text says "cal: work", so the match must ignore case.
    ObjectRef<> work = calendarTitled(QStringLiteral("Work"));
    save();
    const QList<Line> lines = event("Lunch tomorrow at 1pm every week at Luigi's cal: work");
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0].title, QStringLiteral("Lunch"));
    EXPECT_EQ(lines[0].titleFont.pointSize(), 17);
    EXPECT_TRUE(lines[0].titleFont.bold());
    EXPECT_EQ(lines[1].title, QStringLiteral("Location"));
    EXPECT_EQ(lines[1].value, QStringLiteral("Luigi's"));
    EXPECT_TRUE(lines[1].titleFont.bold());
    EXPECT_EQ(lines[1].titleFont.pointSize(), 14);
    EXPECT_EQ(lines[1].titleColor, NLParserAttributedStringGenerator::textColor());
    EXPECT_EQ(lines[4].title, QStringLiteral("Repeat"));
    EXPECT_FALSE(lines[4].value.isEmpty());
    EXPECT_TRUE(lines[5].hasImage);
    EXPECT_EQ(lines[5].title, QStringLiteral("Work"));
    // The description of the repetition left nothing in the store.
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
    // The dates are those the builder gives the same text.
    KMCalEvent *made = KMCalEvent::eventFromNLPString(QStringLiteral("Lunch tomorrow at 1pm every week at Luigi's cal: work"));
    ASSERT_TRUE(made);
    EXPECT_EQ(lines[2].title, QStringLiteral("Starts"));
    EXPECT_EQ(lines[2].value, fmt(5, *made->startDate()));
    EXPECT_EQ(lines[3].title, QStringLiteral("Ends"));
    EXPECT_EQ(lines[3].value, fmt(5, *made->endDate()));
    EXPECT_EQ(made->calendar(), work.get());

    // Without a typed end, the default duration supplies it: 13:00 plus 3600 seconds is 14:00.
    const QList<Line> plain = event("Lunch tomorrow at 1pm");
    EXPECT_EQ(valueOf(plain, QStringLiteral("Starts")), fmt(5, at("2026-12-23 13:00")));
    EXPECT_EQ(valueOf(plain, QStringLiteral("Ends")), fmt(5, at("2026-12-23 14:00")));
}

// At 10:20 the default start is 11:00. A duration of 90000 seconds, 25 hours, is not used and the
// event lasts one hour. A preferred date gives only its day: 15:00 on the 24th still starts at
// 08:00.
TEST_F(Summary, AnEventWithoutADateStartsAtTheDefaultStartForADefaultDuration)
{
    struct Case {
        qint64 duration;
        std::optional<const char *> preferred;
        const char *start;
        const char *end;
    } cases[] = {
        {1800, std::nullopt, "2026-12-22 11:00", "2026-12-22 11:30"},
        {90000, std::nullopt, "2026-12-22 11:00", "2026-12-22 12:00"},
        {3600, "2026-12-24 15:00", "2026-12-24 08:00", "2026-12-24 09:00"},
    };
    for (const Case &c : cases) {
        defaults()->setIntegerForKey(c.duration, QStringLiteral("KMDefaultNewEventDuration"));
        // A new generator for each case keeps one case's preferred date out of the next.
        NLParserAttributedStringGenerator g;
        if (c.preferred)
            g.setPreferredDate(at(*c.preferred));
        const QList<Line> lines = linesOf(*g.documentForEventNLPString(QStringLiteral("Call Bob")));
        EXPECT_EQ(valueOf(lines, QStringLiteral("Starts")), fmt(5, at(c.start))) << c.duration;
        EXPECT_EQ(valueOf(lines, QStringLiteral("Ends")), fmt(5, at(c.end))) << c.duration;
    }
}

// The expected value comes from the event built from the same text, so the summary and the builder
// must agree on how the calendar's zone affects an undated start.
TEST_F(Summary, TheStartsLineIsWhatSavingMakesForACalendarOfAnotherZone)
{
    ObjectRef<> tokyo = calendarTitled(QStringLiteral("Tokyo"));
    tokyo->setValue(u"timeZone", QVariant::fromValue(*km::TimeZone::named(QStringLiteral("Asia/Tokyo"))));
    save();
    const QString text = QStringLiteral("Call Bob cal: tokyo");
    const QList<Line> lines = linesOf(*generator.documentForEventNLPString(text));
    KMCalEvent *made = KMCalEvent::eventFromNLPString(text);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->startDate());
    EXPECT_EQ(valueOf(lines, QStringLiteral("Starts")), fmt(5, *made->startDate()));
}

// Name and value become separate blocks, so the value "Home" is read as the title of the block
// after "Location:".
TEST_F(Summary, ValuesOnNewLineGiveTwoLinesPerField)
{
    generator.valuesOnNewLine = true;
    const QList<Line> lines = event("Call Bob at Home");
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1].title, QStringLiteral("Location:"));
    EXPECT_TRUE(lines[1].value.isEmpty());
    EXPECT_EQ(lines[2].title, QStringLiteral("Home"));
}

TEST_F(Summary, ATaskDueWithoutTimeAtAMealShowsTheMealHour)
{
    const QList<Line> lines = task("buy bread for lunch tomorrow");
    EXPECT_TRUE(lines[0].hasImage);
    EXPECT_EQ(valueOf(lines, QStringLiteral("Due")), fmt(5, at("2026-12-23 12:00")));
}

TEST_F(Summary, ATaskShowsTheSyncAccountOfASyncedTaskCalendarOnly)
{
    const QList<Line> lines = task("call the plumber");
    // The default task calendar of a fresh store is the internal one.
    EXPECT_EQ(valueOf(lines, QStringLiteral("Sync Account")), QStringLiteral("<none>"));
    EXPECT_EQ(lines[0].title, QStringLiteral("Call the plumber"));
}

// Adds a saved meeting from 12:30 to 13:30 on the 23rd, in a calendar that allows conflict
// checking. "Lunch tomorrow at 1pm" runs from 13:00 to 14:00 and overlaps it by half an hour.
class Conflicts : public Summary {
protected:
    void SetUp() override
    {
        Summary::SetUp();
        defaults()->setBoolForKey(true, QStringLiteral("KMConflictCheckingEnabled"));
        work = calendarTitled(QStringLiteral("Work"));
        work->setValue(u"allowConflictChecking", true);
        ObjectRef<> meeting = store()->managedObjectContext()->insert(QStringLiteral("KMCalEvent"));
        auto *e = dynamic_cast<KMCalEvent *>(meeting.get());
        e->setTitle(QStringLiteral("Budget meeting"));
        e->setStartDate(at("2026-12-23 12:30"));
        e->setEndDate(at("2026-12-23 13:30"));
        e->setToOne(u"calendar", work.get());
        save();
        // The handler only records the text. The test itself makes the second pass, so it can look
        // at the state in between.
        generator.setReparseHandler([this](const QString &text) { reparsed.append(text); });
    }
    // Polls for about five seconds at most, 500 rounds of 10 ms. On a timeout it returns silently,
    // and the caller's check of the recorded texts reports the failure.
    void waitForReparse()
    {
        for (int i = 0; i < 500 && reparsed.isEmpty(); ++i) {
            drainMainQueue();
            QTest::qWait(10);
        }
    }
    ObjectRef<> work;
    QStringList reparsed;
};

TEST_F(Conflicts, TheSearchRunsOnceThenTheSameDatesShowTheListAndNewDatesClearIt)
{
    const char *text = "Lunch tomorrow at 1pm";
    const QList<Line> first = event(text);
    EXPECT_EQ(valueOf(first, QStringLiteral("Conflicting Events")), QStringLiteral("<none>"));
    waitForReparse();
    ASSERT_EQ(reparsed, QStringList{QString::fromUtf8(text)});
    ASSERT_EQ(generator.conflictingEvents().size(), 1);

    const QList<Line> second = event(text);
    // Matched by prefix, so the header may carry more text after these words.
    const qsizetype header = std::find_if(second.begin(), second.end(), [](const Line &l) {
                                 return l.title.startsWith(QStringLiteral("Conflicting Events"));
                             }) - second.begin();
    ASSERT_LT(header, second.size());
    EXPECT_EQ(second[header].titleColor, QColor(Qt::red));
    ASSERT_LT(header + 1, second.size());
    EXPECT_EQ(second[header + 1].title, QStringLiteral("Budget meeting"));
    EXPECT_EQ(second[header + 1].value, fmt(7, at("2026-12-23 12:30")) + QStringLiteral(" - ") + fmt(7, at("2026-12-23 13:30")));

    // Lunch now starts at 14:00, after the meeting. The old list must be gone as soon as this call
    // returns, without waiting for another search.
    event("Lunch tomorrow at 2pm");
    EXPECT_TRUE(generator.conflictingEvents().isEmpty());
}

TEST_F(Conflicts, NoSearchForAnEventThatEndedADayAgoOrWhenTheGeneratorIsGone)
{
    // The lunch typed below ends at 14:00 on the 23rd, exactly 24 hours before this time.
    clock->set(at("2026-12-24 14:00").seconds());
    event("Lunch dec 23 2026 at 1pm");
    drainMainQueue();
    QTest::qWait(50);
    drainMainQueue();
    EXPECT_TRUE(reparsed.isEmpty());

    // A result arriving after its generator is gone is dropped.
    bool called = false;
    {
        NLParserAttributedStringGenerator g;
        g.setReparseHandler([&called](const QString &) { called = true; });
        // Back to the 22nd, so that the lunch lies ahead again and its age does not rule out a
        // search.
        clock->set(at("2026-12-22 10:20").seconds());
        g.documentForEventNLPString(QStringLiteral("Lunch tomorrow at 1pm"));
    }
    // The empty block makes the test wait on the store before the main queue is drained, giving a
    // late result its chance to arrive after the generator's scope has ended.
    store()->performBlockAndWait([](KMCalCalendarStore *) {});
    drainMainQueue();
    EXPECT_FALSE(called);
}

} // namespace
