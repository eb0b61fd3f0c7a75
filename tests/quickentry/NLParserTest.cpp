// The parser pipeline, tokens and the language dispatch.
#include "ParserFixture.h"

#include "platform/base/Log.h"
#include "quickentry/NLEventParser.h"
#include "quickentry/NLParserRegistry.h"
#include "quickentry/NLTaskParser.h"
#include "quickentry/NSParserProtocol.h"
#include "support/LoggedLines.h"

#include <QTemporaryDir>

using namespace qe;

namespace nl_parser_test {

// The two classes add nothing of their own. Each hands itself to NSParserProtocol as the template
// argument, so the template is instantiated once per class, and the dispatch tests can tell the
// objects behind the two parser() calls apart by address.
class TestTaskParser_en : public NLTaskParser, public NSParserProtocol<TestTaskParser_en> {};
class TestEventParser_en : public NLEventParser, public NSParserProtocol<TestEventParser_en> {};

// Records the stage calls and what each stage saw.
class RecordingParser : public NLParser {
public:
    QStringList calls;
    void preProcess() override
    {
        // The affinity is recorded before it is changed to pm. A second parse on the same object
        // therefore shows whether parseText() put it back; recorded after the change, both entries
        // would read pm.
        calls << QStringLiteral("preProcess:") + amPmAffinity();
        setAmPmAffinity(QStringLiteral("pm"));
    }
    void tokenize() override { calls << QStringLiteral("tokenize"); }
    void parse() override
    {
        calls << QStringLiteral("parse");
        parsedObjects()->insert(QStringLiteral("description"), text());
    }
    void postProcess() override
    {
        calls << QStringLiteral("postProcess");
        NLParser::postProcess();
    }
};

// The registry is static state shared by the whole process, so the fixture fills it before each
// test and afterwards clears both the parsers and the language source. Without that, a language
// added or removed by one test would change the answers in the next.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        NLParserRegistry::registerTaskParser(QStringLiteral("en"), [] { return TestTaskParser_en::parser(); });
        NLParserRegistry::registerEventParser(QStringLiteral("en"), [] { return TestEventParser_en::parser(); });
    }
    void TearDown() override
    {
        NLParserRegistry::unregisterAll();
        NLParserRegistry::setPreferredLanguagesSource({});
    }
    void prefer(const QString &language)
    {
        // The language is captured by value because the source runs later, when the string passed
        // in may be gone. No test registers "de", so the second entry cannot supply a parser, and
        // the outcome rests on the first entry or on the English fallback.
        NLParserRegistry::setPreferredLanguagesSource([language] { return QStringList{language, QStringLiteral("de")}; });
    }
};

TEST(NLParser, ParseTextRunsTheStagesAndKeepsEarlierResults)
{
    RecordingParser p;
    const NLParsedObjects first = p.parseText(QStringLiteral("one"));
    EXPECT_EQ(p.calls, (QStringList{QStringLiteral("preProcess:o'clock"), QStringLiteral("tokenize"),
                                    QStringLiteral("parse"), QStringLiteral("postProcess")}));
    EXPECT_EQ(p.amPmAffinity(), QStringLiteral("pm"));
    // A leftover token and an index of 1 are planted before the second parse. The tokenize() stage
    // above builds no list, so the empty list and the index 0 found afterwards come from a reset
    // in the base class, not from new tokens replacing old ones.
    p.setTokenList({NLToken::tokenWithStringRangeType(QStringLiteral("x"), NLRange{0, 1}, 258)});
    p.setCurrentTokenIndex(1);
    const NLParsedObjects second = p.parseText(QStringLiteral("two"));
    // Every parse starts from "o'clock", an empty token list and a new dictionary.
    EXPECT_EQ(p.calls.at(4), QStringLiteral("preProcess:o'clock"));
    EXPECT_TRUE(p.tokenList().isEmpty());
    EXPECT_EQ(p.currentTokenIndex(), 0);
    // This compares the shared pointers, not the contents. If the dictionary were reused, the
    // caller's first result would change to "two" during the second parse.
    ASSERT_NE(first, second);
    EXPECT_EQ(first->value(QStringLiteral("description")), QStringLiteral("one"));
    EXPECT_EQ(second->value(QStringLiteral("description")), QStringLiteral("two"));
    EXPECT_EQ(second, p.parsedObjects());

    NLParser base;
    const NLParsedObjects empty = base.parseText(QStringLiteral("anything"));
    // A parser that overrides no stage still hands back a dictionary, empty but not null.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(NLParser, NextTokenHandsOutTheListThenNull)
{
    NLParser p;
    EXPECT_EQ(p.nextToken(), nullptr);
    const QString text = QStringLiteral("a b");
    const auto a = NLToken::tokenWithStringRangeType(text, NLRange{0, 1}, 258);
    const auto b = NLToken::tokenWithStringRangeType(text, NLRange{2, 1}, 258);
    p.setTokenList({a, b});
    EXPECT_EQ(p.nextToken(), a);
    EXPECT_EQ(p.nextToken(), b);
    EXPECT_EQ(p.nextToken(), nullptr);
    // Asking again after the end gives null once more and leaves the index at 2, the size of the
    // list, so it does not run on past the last token.
    EXPECT_EQ(p.nextToken(), nullptr);
    EXPECT_EQ(p.currentTokenIndex(), 2);
}

TEST(NLParser, ParseLogsOnlyWhileLoggingIsOn)
{
    QTemporaryDir dir;
    NLParser p;
    // The count of seconds starts at 2001-01-01 UTC, not at the Unix epoch of 1970, which is why
    // zero is logged below as that day.
    p.setPreferredDate(km::Date(0));
    const QStringList lines = km::test::linesLoggedBy(dir.path(), QStringLiteral("nlp"),
                                                      [&] { p.parseText(QStringLiteral("Lunch at 1pm")); });
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLParser parseText:]  ****** Starting a new parse ******")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLParser parseText:]  Parsing text: Lunch at 1pm")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLParser parseText:]  Preferred date: 2001-01-01 00:00:00 +0000")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLParser parseText:]  Done parsing, parsedObjects:")));

    // The level filter is global, so it is saved and put back; otherwise logging would stay off
    // for the tests that follow.
    const int saved = km::log::levelFilter();
    km::log::setLevelFilter(0);
    const QStringList none = km::test::linesLoggedBy(dir.path(), QStringLiteral("nlp0"),
                                                     [&] { p.parseText(QStringLiteral("secret text")); });
    km::log::setLevelFilter(saved);
    EXPECT_FALSE(none.join(QLatin1Char('\n')).contains(QStringLiteral("secret text")));
}

TEST(NLToken, AppendDescriptionAndText)
{
    const QString text = QStringLiteral("0123456789abcdefgh");
    auto a = NLToken::tokenWithStringRangeType(text, NLRange{2, 3}, 258);
    const auto b = NLToken::tokenWithStringRangeType(text, NLRange{10, 4}, 258);
    // Appending stretches the range to the end of the other token and takes in the gap. The first
    // covers 2 to 4, the second 10 to 13, so the length becomes 10 + 4 - 2 = 12, and the text
    // includes the characters 5 to 9 that neither token held.
    EXPECT_EQ(a->append(*b), a.get());
    EXPECT_EQ(a->range(), (NLRange{2, 12}));
    EXPECT_EQ(a->text(), QStringLiteral("23456789abcd"));
    EXPECT_EQ(a->string(), text);
    EXPECT_EQ(a->description(), QStringLiteral("23456789abcd (tokenType=258, tokenObject=(null))"));
    km::DateComponents c;
    c.second = 7200;
    EXPECT_EQ(NLToken(text, NLRange{0, 2}, 262, QVariant::fromValue(c)).description(),
              QStringLiteral("01 (tokenType=262, tokenObject=<DateComponents> {Second: 7200})"));
    EXPECT_EQ(NLToken(text, NLRange{0, 1}, 259, QVariant::fromValue(km::Date(0))).description(),
              QStringLiteral("0 (tokenType=259, tokenObject=2001-01-01 00:00:00 +0000)"));
    // A range past the text gives no text rather than a fault.
    EXPECT_EQ(NLToken(text, NLRange{40, 2}, 0).text(), QString());
}

TEST_F(ParserTest, HasTime)
{
    // A day without a time is stored as noon, so a date at 12:00 is ambiguous and the typed text
    // has to settle it. Any other hour counts as a time, even midnight for "friday". At noon a 12
    // must stand in the text outside the day and month: "Dec 12" has none, while "Dec 12 at 12pm"
    // has a second one that counts. The bare word "noon" does not.
    struct Case {
        const char *text;
        const char *when;
        bool hasTime;
    } cases[] = {
        {"friday", "2026-03-27 12:00", false}, {"12PM", "2026-03-27 12:00", true},
        {"12:00 noon", "2026-03-27 12:00", true}, {"noon", "2026-03-27 12:00", false},
        {"friday", "2026-03-27 12:30", true},  {"sunday", "2026-03-29 03:00", true},
        {"friday", "2026-03-27 00:00", true},  {"at 12", "2026-03-27 12:00", true},
        {"12 o'clock", "2026-03-27 12:00", true}, {"from 12 to 2pm", "2026-03-27 12:00", true},
        {"12-1pm", "2026-03-27 12:00", true},  {"Dec 12 at 12pm", "2026-12-12 12:00", true},
        // A 12 that is the day or the month names no time: these are days at noon without one.
        {"Dec 12", "2026-12-12 12:00", false}, {"from Jan 12 to Jan 14", "2027-01-12 12:00", false},
        {"Dec 12, 2026", "2026-12-12 12:00", false}, {"12/24", "2026-12-24 12:00", false},
        {"3/12", "2026-03-12 12:00", false},   {"2026-12-05", "2026-12-05 12:00", false},
        {"the 12th", "2026-04-12 12:00", false}, {"12 of May", "2026-05-12 12:00", false},
        {"on december 12", "2026-12-12 12:00", false}, {"dec 6-12", "2026-12-06 12:00", false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const NLToken t(text, NLRange{0, std::uint64_t(text.size())}, DATETIME, QVariant::fromValue(local(c.when)));
        EXPECT_EQ(t.hasTime(), c.hasTime) << c.text << " " << c.when;
    }
    km::DateComponents components;
    components.hour = 2;
    // The answer is tied to date tokens: a duration of 2 hours and a plain word are refused
    // although both texts read "12pm".
    EXPECT_FALSE(NLToken(QStringLiteral("12pm"), NLRange{0, 4}, DURATION, QVariant::fromValue(components)).hasTime());
    EXPECT_FALSE(NLToken(QStringLiteral("12pm"), NLRange{0, 4}, 258).hasTime());
}

TEST_F(Dispatch, FirstPreferredLanguageExactlyWithEnglishFallback)
{
    // The match is exact, so "en-US" does not find "en". The two questions differ on purpose in
    // their answers: "fr" has no parser of its own, yet asking for the current parser still yields
    // the English one.
    struct Case {
        const char *language;
        bool has;
    } cases[] = {{"en", true}, {"fr", false}, {"en-US", false}, {"", false}};
    for (const Case &c : cases) {
        prefer(QString::fromLatin1(c.language));
        EXPECT_EQ(NLTaskParser::hasCurrentLanguageParser(), c.has) << c.language;
        EXPECT_EQ(NLEventParser::hasCurrentLanguageParser(), c.has) << c.language;
        EXPECT_EQ(NLTaskParser::currentLanguageParser(), TestTaskParser_en::parser()) << c.language;
        EXPECT_EQ(NLEventParser::currentLanguageParser(), TestEventParser_en::parser()) << c.language;
    }
    // A language of its own wins over the fallback.
    NLParserRegistry::registerTaskParser(QStringLiteral("fr"), [] { return static_cast<NLTaskParser *>(nullptr); });
    prefer(QStringLiteral("fr"));
    EXPECT_TRUE(NLTaskParser::hasCurrentLanguageParser());
    // The null from the registered factory is passed on. Falling back to English here would give a
    // non-null parser, so null proves that the entry for "fr" was used.
    EXPECT_EQ(NLTaskParser::currentLanguageParser(), nullptr);
    NLParserRegistry::unregisterAll();
    EXPECT_EQ(NLTaskParser::currentLanguageParser(), nullptr);
    // Without a test source the system's list is used: its first entry, unchanged.
    NLParserRegistry::setPreferredLanguagesSource({});
    EXPECT_EQ(NLParserRegistry::firstPreferredLanguage(), QLocale::system().uiLanguages().value(0));
}

TEST_F(Dispatch, SharedParserPerClassForgetsThePreferredDate)
{
    TestTaskParser_en *p = TestTaskParser_en::parser();
    p->setPreferredDate(km::Date(1000));
    // Fetching the shared object clears its preferred date, so a date has to be set after the last
    // call of parser() and before the parse.
    EXPECT_EQ(TestTaskParser_en::parser(), p);
    EXPECT_FALSE(p->preferredDate());
    EXPECT_NE(static_cast<NLParser *>(TestEventParser_en::parser()), static_cast<NLParser *>(p));
}

} // namespace nl_parser_test
