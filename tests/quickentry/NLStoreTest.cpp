// The English parsers against a temporary store: the typed calendar name resolved to a stored
// calendar, and the item builders making tasks and events with the parsers the program registers.
#include "EnglishFixture.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLParserRegistry.h"
#include "quickentry/NLParsersService.h"
#include "quickentry/NLTaskParser_en.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "support/StoreTest.h"

using km::ostore::ObjectRef;
using namespace qe_en;

namespace {

class ParsersOnAStore : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        clock = std::make_unique<km::test::TestClock>(at("2026-12-22 10:00").seconds());
        NLParserRegistry::setPreferredLanguagesSource([] { return QStringList{QStringLiteral("en")}; });
        // What the program's start-up runs.
        NLParsersService::registerEnglishParsers();
        store();
    }
    void TearDown() override
    {
        km::model::INLParsers::setRegistered(nullptr);
        NLParserRegistry::unregisterAll();
        NLParserRegistry::setPreferredLanguagesSource({});
        clock.reset();
        pin.reset();
        StoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    ObjectRef<> calendarTitled(const QString &title, const char *entity = "KMCalCalendar")
    {
        ObjectRef<> c = ctx()->insert(QString::fromLatin1(entity));
        c->setValue(u"title", title);
        return c;
    }
    void save()
    {
        const km::Error error = store()->saveChanges();
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    }
    QString calendarOf(const char *sentence)
    {
        return NLEventParser_en::parser()->parseText(QString::fromUtf8(sentence))->value(QStringLiteral("calendar")).toString();
    }

    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<km::test::TestClock> clock;
};

TEST_F(ParsersOnAStore, TypedCalendarNamesBecomeStoredTitles)
{
    calendarTitled(QStringLiteral("Work"));
    calendarTitled(QStringLiteral("B\u00FCro"));
    save();
    EXPECT_EQ(calendarOf("Standup at 9am cal: wo"), QStringLiteral("Work"));
    EXPECT_EQ(calendarOf("Standup at 9am calendar: WORK"), QStringLiteral("Work"));
    EXPECT_EQ(calendarOf("Standup at 9am cal: buro"), QStringLiteral("B\u00FCro"));
    // One character is kept as typed, and so is a name no calendar has.
    EXPECT_EQ(calendarOf("Standup at 9am cal: w"), QStringLiteral("w"));
    EXPECT_EQ(calendarOf("Standup at 9am cal: holidays"), QStringLiteral("holidays"));
    // Quotes and operators in the name are only text to the predicate.
    EXPECT_EQ(calendarOf("Standup at 9am cal: wo' OR title != 'x"), QStringLiteral("wo' OR title != 'x"));
}

TEST_F(ParsersOnAStore, AnInternalCalendarMatchedFirstHidesTheUsersCalendar)
{
    calendarTitled(QStringLiteral("Workshops"), "KMInternalCalendar");
    save();
    calendarTitled(QStringLiteral("Work"));
    save();
    EXPECT_EQ(calendarOf("Standup at 9am cal: wo"), QStringLiteral("wo"));
}

TEST_F(ParsersOnAStore, TheStartUpRegistrationAnswersForEnglish)
{
    EXPECT_TRUE(NLTaskParser::hasCurrentLanguageParser());
    EXPECT_TRUE(NLEventParser::hasCurrentLanguageParser());
    EXPECT_EQ(NLTaskParser::currentLanguageParser(), NLTaskParser_en::parser());
    EXPECT_EQ(NLEventParser::currentLanguageParser(), NLEventParser_en::parser());
    // Any other language is parsed by the English parsers, without a parser of its own.
    NLParserRegistry::setPreferredLanguagesSource([] { return QStringList{QStringLiteral("en-US")}; });
    EXPECT_FALSE(NLTaskParser::hasCurrentLanguageParser());
    EXPECT_EQ(NLTaskParser::currentLanguageParser(), NLTaskParser_en::parser());
    ASSERT_TRUE(km::model::INLParsers::registered());
    auto parser = km::model::INLParsers::registered()->currentLanguageTaskParser();
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->parseText(QStringLiteral("Lunch at 1pm")).value(QStringLiteral("description")).toString(),
              QStringLiteral("Lunch"));
}

TEST_F(ParsersOnAStore, TheBuildersMakeItemsFromTypedSentences)
{
    ObjectRef<> work = calendarTitled(QStringLiteral("Work"));
    save();

    ObjectRef<KMCalTask> task = KMCalTask::taskFromNLPString(QStringLiteral("Call the plumber (urgent) tomorrow at 5pm"));
    ASSERT_TRUE(task);
    KMCalEvent *event =
        KMCalEvent::eventFromNLPStringReferenceTime(QStringLiteral("Lunch with Ann friday at 1pm at Luigi's cal: wor"),
                                                    at("2026-12-22 10:00").seconds());
    ASSERT_TRUE(event);
    save();

    // Read back by object ID from a fresh fetch.
    KMFetchRequest tasks(QStringLiteral("KMCalTask"));
    KMCalTask *t = nullptr;
    for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &tasks))
        if (o->objectID() == task->objectID())
            t = dynamic_cast<KMCalTask *>(o.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title(), QStringLiteral("Call the plumber (urgent)"));
    EXPECT_EQ(t->dueTime(), at("2026-12-23 17:00").seconds());
    EXPECT_TRUE(t->dueDateIncludesTime());

    KMFetchRequest events(QStringLiteral("KMCalEvent"));
    KMCalEvent *e = nullptr;
    for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &events))
        if (o->objectID() == event->objectID())
            e = dynamic_cast<KMCalEvent *>(o.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->title(), QStringLiteral("Lunch with Ann"));
    EXPECT_EQ(e->startTime(), at("2026-12-25 13:00").seconds());
    EXPECT_FALSE(e->isAllDay());
    EXPECT_EQ(e->calendar(), work.get());
}

// A range of days without times is one all-day event over those days, not noon to noon.
TEST_F(ParsersOnAStore, ADayRangeBecomesAnAllDayEvent)
{
    KMCalEvent *event = KMCalEvent::eventFromNLPStringReferenceTime(QStringLiteral("Team offsite from Jan 12 to Jan 14"),
                                                                    at("2026-12-22 10:00").seconds());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title(), QStringLiteral("Team offsite"));
    EXPECT_TRUE(event->isAllDay());
    EXPECT_EQ(event->startTime(), at("2027-01-12 00:00").seconds());
    // The end is within the last day: the event covers the 12th to the 14th.
    EXPECT_GT(event->endTime(), at("2027-01-14 12:00").seconds());
    EXPECT_LE(event->endTime(), at("2027-01-15 00:00").seconds());
}

} // namespace
