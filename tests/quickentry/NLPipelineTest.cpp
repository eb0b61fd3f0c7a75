// Sentences through the English task and event parsers to their dictionaries.
#include "EnglishFixture.h"

#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLTaskParser_en.h"

#include "platform/base/Log.h"
#include "support/LoggedLines.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

using namespace qe_en;

namespace {

// The stored type is compared exactly instead of trying conversions, because many types convert to
// a string. A flag stored as a bool prints YES, while the same flag stored as the number 1 would
// print 1 and fail the comparison. Dates are printed in Paris time whatever the default zone is.
QString show(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<km::Date>())
        return v.value<km::Date>().toQDateTime().toTimeZone(QTimeZone(QByteArray("Europe/Paris"))).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (v.metaType() == QMetaType::fromType<km::DateComponents>())
        return NLDescribeValue(v);
    if (v.metaType() == QMetaType::fromType<bool>())
        return v.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    return v.toString();
}

// QVariantMap iterates in key order, so the output does not depend on the order in which a parser
// stored its values, and the expected strings must list their keys alphabetically. An empty
// dictionary gives an empty string, which is how the table states that nothing was recognised.
QString dump(const QVariantMap &m)
{
    QStringList out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out << QStringLiteral("%1=%2").arg(it.key(), show(it.value()));
    return out.join(QStringLiteral("; "));
}

struct SentenceCase {
    const char *text;
    const char *task;
    const char *event;
};

// On Saturday 19 December 2026, 10:00 in Paris.
class Sentences : public EnglishTest, public ::testing::WithParamInterface<SentenceCase> {
protected:
    // The expected dates in the table are all relative to this moment: "tomorrow" is the 20th,
    // "friday" the 25th, and a time without a day falls on the 19th.
    void SetUp() override { clock.set(at("2026-12-19 10:00").seconds()); }
};

TEST_P(Sentences, BecomeTaskAndEventDictionaries)
{
    const QString text = QString::fromUtf8(GetParam().text);
    // The same sentence goes through both parsers because they store it under different keys and
    // accept different words. Both sides are compared as standard strings, so a mismatch prints
    // readable text. The sentence is repeated in the message because the two dumps alone may not
    // show which case failed.
    EXPECT_EQ(dump(*NLTaskParser_en::parser()->parseText(text)).toStdString(), GetParam().task) << GetParam().text;
    EXPECT_EQ(dump(*NLEventParser_en::parser()->parseText(text)).toStdString(), GetParam().event) << GetParam().text;
}

// Each entry holds the sentence, then the task dump, then the event dump. In "Gym 6 to 8pm every
// other week" the bare 6 takes the pm of the 8, giving 18:00 to 20:00 and 7200 seconds. The event
// stores that end as endDate, whereas the task stores it as dueDate. Days without a time are held
// at 12:00 with the HasTime flag at NO. In "dec 6-8" the days have already passed on 19 December
// 2026, so they move to 2027, and the span of two days is 172800 seconds.
INSTANTIATE_TEST_SUITE_P(
    English, Sentences,
    ::testing::Values(
        SentenceCase{"Lunch at 1pm",
                     "description=Lunch; dueDate=2026-12-19 13:00; dueDateHasTime=YES; lunch=YES",
                     "description=Lunch; lunch=YES; startDate=2026-12-19 13:00; startDateHasTime=YES"},
        SentenceCase{"Meeting on friday",
                     "description=Meeting; dueDate=2026-12-25 12:00; dueDateHasTime=NO",
                     "description=Meeting; startDate=2026-12-25 12:00; startDateHasTime=NO"},
        SentenceCase{"Dinner tomorrow at 7pm at Luigi's",
                     "description=Dinner; dinner=YES; dueDate=2026-12-20 19:00; dueDateHasTime=YES; location=Luigi's",
                     "description=Dinner; dinner=YES; location=Luigi's; startDate=2026-12-20 19:00; startDateHasTime=YES"},
        SentenceCase{"Standup weekdays 9am",
                     "description=Standup; dueDate=2026-12-21 09:00; dueDateHasTime=YES; repeatFrequency=-57; repeatInterval=1",
                     "description=Standup; repeatFrequency=-57; repeatInterval=1; startDate=2026-12-21 09:00; "
                     "startDateHasTime=YES"},
        SentenceCase{"Gym 6 to 8pm every other week",
                     "description=Gym; dueDate=2026-12-19 20:00; dueDateHasTime=YES; duration=<DateComponents> {Second: "
                     "7200}; repeatFrequency=1; repeatInterval=2; startDate=2026-12-19 18:00; startDateHasTime=YES",
                     "description=Gym; duration=<DateComponents> {Second: 7200}; endDate=2026-12-19 20:00; "
                     "endDateHasTime=YES; repeatFrequency=1; repeatInterval=2; startDate=2026-12-19 18:00; "
                     "startDateHasTime=YES"},
        SentenceCase{"remind me to call mum tomorrow",
                     "description=Call mum; dueDate=2026-12-20 12:00; dueDateHasTime=NO",
                     "description=Remind me to call mum; startDate=2026-12-20 12:00; startDateHasTime=NO"},
        // The task has no calendar label: "cal: wo" stays words after the range, a syntax error.
        SentenceCase{"Workshop dec 6-8 cal: wo", "",
                     "calendar=wo; description=Workshop; duration=<DateComponents> {Second: 172800}; "
                     "endDate=2027-12-08 12:00; endDateHasTime=NO; startDate=2027-12-06 12:00; startDateHasTime=NO"},
        SentenceCase{"Nap for 2 hours tomorrow at 3pm",
                     "description=Nap; dueDate=2026-12-20 17:00; dueDateHasTime=YES; duration=<DateComponents> {Hour: 2}; "
                     "startDate=2026-12-20 15:00; startDateHasTime=YES",
                     ""},
        SentenceCase{"Gym every Monday at 6am at the club tags: sport",
                     "description=Gym; dueDate=2026-12-21 06:00; dueDateHasTime=YES; location=The club; "
                     "repeatFrequency=1; repeatInterval=1; tags=sport",
                     "description=Gym; location=The club; repeatFrequency=1; repeatInterval=1; "
                     "startDate=2026-12-21 06:00; startDateHasTime=YES; tags=sport"},
        // A repetition's day text gives way to the date the text already names: no second date.
        SentenceCase{"Lunch tomorrow at 1pm every week",
                     "description=Lunch; dueDate=2026-12-20 13:00; dueDateHasTime=YES; lunch=YES; repeatFrequency=1; "
                     "repeatInterval=1",
                     "description=Lunch; lunch=YES; repeatFrequency=1; repeatInterval=1; startDate=2026-12-20 13:00; "
                     "startDateHasTime=YES"},
        SentenceCase{"Lunch tomorrow at 1pm every day",
                     "description=Lunch; dueDate=2026-12-20 13:00; dueDateHasTime=YES; lunch=YES; repeatFrequency=0; "
                     "repeatInterval=1",
                     "description=Lunch; lunch=YES; repeatFrequency=0; repeatInterval=1; startDate=2026-12-20 13:00; "
                     "startDateHasTime=YES"},
        SentenceCase{"Lunch tomorrow at 1pm every 2 weeks",
                     "description=Lunch; dueDate=2026-12-20 13:00; dueDateHasTime=YES; lunch=YES; repeatFrequency=1; "
                     "repeatInterval=2",
                     "description=Lunch; lunch=YES; repeatFrequency=1; repeatInterval=2; startDate=2026-12-20 13:00; "
                     "startDateHasTime=YES"},
        SentenceCase{"Lunch tomorrow at 1pm every monday",
                     "description=Lunch; dueDate=2026-12-20 13:00; dueDateHasTime=YES; lunch=YES; repeatFrequency=1; "
                     "repeatInterval=1",
                     "description=Lunch; lunch=YES; repeatFrequency=1; repeatInterval=1; startDate=2026-12-20 13:00; "
                     "startDateHasTime=YES"},
        // Without a day of its own the text takes the repetition's.
        SentenceCase{"Lunch at 1pm every monday",
                     "description=Lunch; dueDate=2026-12-21 13:00; dueDateHasTime=YES; lunch=YES; repeatFrequency=1; "
                     "repeatInterval=1",
                     "description=Lunch; lunch=YES; repeatFrequency=1; repeatInterval=1; startDate=2026-12-21 13:00; "
                     "startDateHasTime=YES"},
        SentenceCase{"Lunch tomorrow 1pm to 2pm every week",
                     "description=Lunch; dueDate=2026-12-20 14:00; dueDateHasTime=YES; duration=<DateComponents> {Second: "
                     "3600}; lunch=YES; repeatFrequency=1; repeatInterval=1; startDate=2026-12-20 13:00; startDateHasTime=YES",
                     "description=Lunch; duration=<DateComponents> {Second: 3600}; endDate=2026-12-20 14:00; "
                     "endDateHasTime=YES; lunch=YES; repeatFrequency=1; repeatInterval=1; startDate=2026-12-20 13:00; "
                     "startDateHasTime=YES"},
        SentenceCase{"Pay rent every month",
                     "description=Pay rent; dueDate=2026-12-19 12:00; dueDateHasTime=NO; repeatFrequency=2; repeatInterval=1",
                     "description=Pay rent; repeatFrequency=2; repeatInterval=1; startDate=2026-12-19 12:00; "
                     "startDateHasTime=NO"},
        SentenceCase{"Party from 2pm to 4pm",
                     "description=Party; dueDate=2026-12-19 16:00; dueDateHasTime=YES; duration=<DateComponents> {Second: "
                     "7200}; startDate=2026-12-19 14:00; startDateHasTime=YES",
                     "description=Party; duration=<DateComponents> {Second: 7200}; endDate=2026-12-19 16:00; "
                     "endDateHasTime=YES; startDate=2026-12-19 14:00; startDateHasTime=YES"},
        SentenceCase{"Call the plumber (urgent) by friday",
                     "description=Call the plumber (urgent); dueDate=2026-12-25 12:00; dueDateHasTime=NO",
                     "description=Call the plumber (urgent) by; startDate=2026-12-25 12:00; startDateHasTime=NO"},
        // The first remark joins "milk"; the second stands apart and is appended.
        SentenceCase{"Buy milk (2 l) (skimmed)", "description=Buy milk (2 l) (skimmed); ignoreTexts=__0__",
                     "description=Buy milk (2 l) (skimmed); ignoreTexts=__0__"},
        SentenceCase{"Buy milk project: Home context: errands tags: shop, food",
                     "context=errands; description=Buy milk; project=Home; tags=shop, food",
                     "description=Buy milk project: Home context: errands; tags=shop, food"},
        SentenceCase{"Sprint review next tue 10am @ office",
                     "description=Sprint review; dueDate=2026-12-22 10:00; dueDateHasTime=YES; location=Office",
                     "description=Sprint review; location=Office; startDate=2026-12-22 10:00; startDateHasTime=YES"},
        SentenceCase{"drive to work friday", "description=Drive to work; dueDate=2026-12-25 12:00; dueDateHasTime=NO",
                     "description=Drive to work; startDate=2026-12-25 12:00; startDateHasTime=NO"},
        // Kept as the rewrites leave them.
        SentenceCase{"Check in with Bob", "description=Check; location=With Bob", "description=Check; location=With Bob"},
        SentenceCase{"I sat down", "", ""},
        SentenceCase{"tomorrow at 1pm tomorrow at 2pm", "", ""},
        SentenceCase{"\xC3\x9F" "ig thing", "description=SSig thing", "description=SSig thing"},
        SentenceCase{"\xF0\x90\x90\xA8x marks", "description=\xF0\x90\x90\x80x marks", "description=\xF0\x90\x90\x80x marks"}));

TEST_F(EnglishTest, DatesFollowTheDefaultZone)
{
    // The zone is pinned before the clock is set and before anything is parsed. The sentence names
    // no zone, so 7pm has to be read in the default one: the start is 19:00 in New York, and the
    // two hours bring the end to 21:00 there. A parser that kept Paris time would be six hours
    // off.
    km::test::TimeZonePin newYork{QStringLiteral("America/New_York")};
    clock.set(at("2026-12-19 10:00", "America/New_York").seconds());
    // The dictionary is copied out of the shared pointer, so the checks read this parse's values
    // even though the parser object is shared.
    const QVariantMap event = *NLEventParser_en::parser()->parseText(QStringLiteral("Dinner tomorrow at 7pm for 2 hours"));
    EXPECT_EQ(event.value(QStringLiteral("startDate")).value<km::Date>(), at("2026-12-20 19:00", "America/New_York"));
    EXPECT_EQ(event.value(QStringLiteral("endDate")).value<km::Date>(), at("2026-12-20 21:00", "America/New_York"));
    EXPECT_TRUE(event.value(QStringLiteral("endDateHasTime")).toBool());
}

TEST_F(EnglishTest, ThePreferredDateMovesTimesWithoutADay)
{
    NLEventParser_en *parser = NLEventParser_en::parser();
    // The date is set on the object already fetched, since another call of parser() before the
    // parse would clear it.
    parser->setPreferredDate(at("2026-12-28 09:00"));
    const QVariantMap event = *parser->parseText(QStringLiteral("Call Ann at 5pm"));
    // Only the day is taken from the preferred date. Its 09:00 is dropped in favour of the typed
    // 5pm, and the day is the 28th instead of the clock's day.
    EXPECT_EQ(event.value(QStringLiteral("startDate")).value<km::Date>(), at("2026-12-28 17:00"));
    // The grammar reached the parser through parser(), which forgets the preferred date.
    EXPECT_FALSE(parser->preferredDate().has_value());
}

// With a preferred date the repetition's day text is that date; it must not become the end.
TEST_F(EnglishTest, ARepeatDayIsNeverAnEndBeforeTheStart)
{
    // The clock and the preferred date both stand on Monday the 21st, while the sentences say
    // "tomorrow", the 22nd. If the day of the repetition were read as a second date, the event
    // would end on the 21st, before it starts.
    clock.set(at("2026-12-21 10:00").seconds());
    for (const char *typed : {"Lunch tomorrow at 1pm every week", "Lunch tomorrow at 1pm every 2 weeks",
                              "Lunch tomorrow at 1pm every monday", "Lunch tomorrow at 1pm daily"}) {
        NLEventParser_en *parser = NLEventParser_en::parser();
        // This has to be repeated in every round, because a parse leaves the preferred date
        // cleared.
        parser->setPreferredDate(at("2026-12-21 09:00"));
        const QVariantMap event = *parser->parseText(QString::fromUtf8(typed));
        EXPECT_EQ(event.value(QStringLiteral("startDate")).value<km::Date>(), at("2026-12-22 13:00")) << typed;
        EXPECT_FALSE(event.contains(QStringLiteral("endDate"))) << typed;
        // Dropping the day text must not drop the repetition itself, so the frequency is still
        // expected.
        EXPECT_TRUE(event.contains(QStringLiteral("repeatFrequency"))) << typed;
    }
    NLEventParser_en *parser = NLEventParser_en::parser();
    parser->setPreferredDate(at("2026-12-23 09:00"));
    const QVariantMap pay = *parser->parseText(QStringLiteral("Pay rent every month"));
    // With no day in the sentence the repetition supplies one, the preferred 23rd and not the
    // clock's 21st. No time was typed, so the preferred 09:00 is not used and the start is held at
    // noon.
    EXPECT_EQ(pay.value(QStringLiteral("startDate")).value<km::Date>(), at("2026-12-23 12:00"));
}

// The flag picks the parser, since the same word may get a different number in each. The kinds are
// written as text:type pairs joined by a bar, with the spaces inside a token kept.
struct WordCase {
    bool task;
    const char *text;
    const char *kinds;
    const char *ignoreTexts;
};

class Words : public EnglishTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(Words, AreClassifiedByTheKeywordTables)
{
    const WordCase &c = GetParam();
    // The cast gives both arms of the conditional a common type; two pointers to unrelated parser
    // classes would not compile here.
    NLParser *p = c.task ? static_cast<NLParser *>(NLTaskParser_en::parser()) : NLEventParser_en::parser();
    const QString text = QString::fromUtf8(c.text);
    // The tokenizer step is run alone, so the state it works on is prepared by hand: the text, a
    // new dictionary for the markers it may store, and one token of type 0 that spans the whole
    // text and is then split into typed tokens. The parser is shared between cases, so skipping
    // any of the three would let the previous case leak in.
    p->setText(text);
    p->setParsedObjects(std::make_shared<QVariantMap>());
    p->setTokenList({NLToken::tokenWithStringRangeType(text, NLRange{0, std::uint64_t(text.size())}, 0)});
    // The step is called through the concrete classes and not through the base pointer. As
    // parser() returns the shared object, this works on the same state that was just set.
    c.task ? NLTaskParser_en::parser()->tokenizeText() : NLEventParser_en::parser()->tokenizeText();
    QStringList kinds;
    for (const NLTokenPtr &t : p->tokenList())
        kinds << QStringLiteral("%1:%2").arg(t->text()).arg(t->type());
    EXPECT_EQ(kinds.join(QLatin1Char('|')).toStdString(), c.kinds) << c.text;
    // A marker that ends up in no word token is kept under ignoreTexts. The comparison is made for
    // every case, so an empty expectation also proves that no marker was set aside.
    EXPECT_EQ(p->parsedObjects()->value(QStringLiteral("ignoreTexts")).toString().toStdString(), c.ignoreTexts) << c.text;
}

// The table shows that a keyword's place matters as much as the word. For a task, "on" at the end
// is 268, but in "Sit on the bench" it is the ordinary word type 258; "to" is 264 when it opens
// the text and 258 in "Go to school". For an event "to" alone is 265. A marker after a word joins
// it, as in "plumber __0__", and one before a word does too, but one left beside a keyword or
// another marker goes to ignoreTexts.
INSTANTIATE_TEST_SUITE_P(
    English, Words,
    ::testing::Values(WordCase{true, "Meet the client on", "Meet :258|the :258|client :258|on:268", ""},
                      WordCase{true, "Sit on the bench", "Sit :258|on :258|the :258|bench:258", ""},
                      WordCase{true, "Go to school", "Go :258|to :258|school:258", ""},
                      WordCase{true, "to school", "to :264|school:258", ""},
                      WordCase{true, "by until", "by :269|until:275", ""},
                      WordCase{true, "at home", "at :267|home:258", ""},
                      WordCase{true, "Call the plumber __0__", "Call :258|the :258|plumber __0__:258", ""},
                      WordCase{true, "__0__ at", "at:267", "__0__"},
                      WordCase{true, "__0__ home", "__0__ home:258", ""},
                      WordCase{true, "__1__ __0__", "", "__1__ __0__"},
                      WordCase{false, "to", "to:265", ""},
                      WordCase{false, "drive to work", "drive :258|to :258|work:258", ""},
                      WordCase{false, "until the end", "until :258|the :258|end:258", ""},
                      WordCase{false, "by due about", "by :258|due :258|about:258", ""},
                      WordCase{false, "from", "from:263", ""}));

TEST_F(EnglishTest, RemindMeIsOnePhraseAndMayStartAWord)
{
    NLTaskParser_en *p = NLTaskParser_en::parser();
    // Unlike the keyword test, this runs the whole tokenize() stage and sets no token list, so the
    // stage has to start from the text by itself each time the helper is called.
    const auto kinds = [&](const char *text) {
        p->setText(QString::fromUtf8(text));
        p->setParsedObjects(std::make_shared<QVariantMap>());
        p->tokenize();
        QStringList out;
        for (const NLTokenPtr &t : p->tokenList())
            out << QStringLiteral("%1:%2").arg(t->text()).arg(t->type());
        return out.join(QLatin1Char('|')).toStdString();
    };
    EXPECT_EQ(kinds("remind me to call"), "remind me:263| to :264|call:258");
    // The phrase is matched without looking at what follows it, so "remind meeting" is cut inside
    // the second word and leaves "eting" behind as a word of its own.
    EXPECT_EQ(kinds("remind meeting"), "remind me:263|eting:258");
    // Only the first occurrence becomes the phrase token 263; the later "remind" and "me" are two
    // ordinary words.
    EXPECT_EQ(kinds("remind me and remind me"), "remind me:263| and :258|remind :258|me:258");
}

TEST_F(EnglishTest, TheStagesLogWhatTheyDid)
{
    QTemporaryDir dir;
    // Both parses are captured in one log, and the checks tell them apart by the class name at the
    // start of each message.
    const QString all = km::test::linesLoggedBy(dir.path(), QStringLiteral("pipeline"), [] {
                            NLTaskParser_en::parser()->parseText(QStringLiteral("Gym every Monday at 6am"));
                            NLEventParser_en::parser()->parseText(QStringLiteral("Run daily"));
                        }).join(QLatin1Char('\n'));
    // The logged text is the rewritten one: "every Monday" has become "next monday", so the
    // grammar later sees a plain date. The event's "daily" turns into "today " in the same way,
    // with the space after it left in place.
    EXPECT_TRUE(all.contains(QStringLiteral("[NLTaskParser_en handleRecurrence]  Text: Gym next monday at 6am")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLTaskParser_en preProcess]  Pre-processing complete: Gym next monday at 6am")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLTaskParser_en parse]  About to parse, tokenList: (")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLEventParser_en handleRecurrence]  Text: Run today ")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLEventParser_en parse]  About to parse, tokenList: (")));
    EXPECT_TRUE(all.contains(QStringLiteral("[yyevent_en_parse()]  Description with word sequence: Run ")));
}

// At the program's default level (errors, warnings, info) the log says what a parse found, never
// what was typed.
TEST_F(EnglishTest, TheDefaultLevelLogsTheOutcomeWithoutTheTypedText)
{
    // The sentences are built from unusual words so that a match in the log can hardly come from
    // the program's own messages. The first fills many keys, the second has a meal, a remark in
    // brackets and a repetition, and the third names two dates, which makes the parse fail.
    const char *const typed[] = {"Xylophone rehearsal with Zorbafeld tomorrow at 5pm at Quillonhall tag: orchestral",
                                 "Breakfast Marmaduke (bring croissants) every friday",
                                 "Vexillology Zorbafeld tomorrow friday"};
    QTemporaryDir dir;
    const int saved = km::log::levelFilter();
    // The levels are bit flags combined into one mask. The messages that quote the text, checked
    // in the test before this one, must stay outside these three levels.
    km::log::setLevelFilter(km::log::Error | km::log::Warning | km::log::Info);
    const QString all = km::test::linesLoggedBy(dir.path(), QStringLiteral("default"), [&] {
                            for (const char *t : typed) {
                                NLTaskParser_en::parser()->parseText(QString::fromUtf8(t));
                                NLEventParser_en::parser()->parseText(QString::fromUtf8(t));
                            }
                        }).join(QLatin1Char('\n'));
    km::log::setLevelFilter(saved);
    EXPECT_TRUE(all.contains(QStringLiteral("[NLTaskParser_en parseText:]  Done parsing: keys description, dueDate, "
                                            "dueDateHasTime, location, tags")))
        << all.toStdString();
    // The log says "meal" where the dictionary has a key named after the meal itself. That key
    // would be "breakfast", a word the user typed, and it would break the check further down.
    EXPECT_TRUE(all.contains(QStringLiteral("[NLEventParser_en parseText:]  Done parsing: keys meal, description, repeatFrequency, "
                                            "repeatInterval, startDate, startDateHasTime")))
        << all.toStdString();
    // Two dates are no task.
    EXPECT_TRUE(all.contains(QStringLiteral("[NLTaskParser_en parseText:]  Done parsing: nothing recognised")));
    for (const char *t : typed)
        for (const QString &word : QString::fromUtf8(t).split(QRegularExpression(QStringLiteral("[^A-Za-z]+"))))
            if (word.size() >= 4) {
                // Words are cut at anything that is not a letter, and the search ignores case,
                // since the parsers capitalise some values and lower others. Pieces under four
                // letters are skipped because they turn up in ordinary messages: "tag" is part of
                // the key "tags" and "at" is part of "startDate".
                EXPECT_FALSE(all.contains(word, Qt::CaseInsensitive)) << word.toStdString() << "\n" << all.toStdString();
            }
}

TEST_F(EnglishTest, PostProcessingLeavesAFailedParseEmpty)
{
    // The labels were stored before the grammar failed; the error removes them too.
    const QVariantMap task = *NLTaskParser_en::parser()->parseText(QStringLiteral("Buy milk tomorrow friday project: Home"));
    // An empty dictionary is the sign of failure used in the tables above. A project left behind
    // on its own would look like a sentence that had been partly understood.
    EXPECT_TRUE(task.isEmpty());
}

} // namespace
