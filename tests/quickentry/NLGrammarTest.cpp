// The task and event grammars, fed token kinds straight from the shared parsers' token lists.
#include "EnglishFixture.h"

#include "platform/base/Log.h"
#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLTaskParser_en.h"
#include "support/LoggedLines.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

using namespace qe_en;

namespace {

// These numbers must agree with the token numbers of the task grammar. UNDEFINED has a number far
// from the others and stands for a token that no sentence may contain.
const QHash<QString, int> kTaskKinds{
    {"WORD", 258}, {"DATETIME", 259}, {"DURATION", 262}, {"REMIND_ME", 263}, {"TO", 264},     {"OF", 265},
    {"ABOUT", 266}, {"AT", 267},      {"ON", 268},       {"BY", 269},        {"BEFORE", 270}, {"FROM", 271},
    {"STARTING", 272}, {"THRU", 273}, {"THROUGH", 274},  {"UNTIL", 275},     {"DUE", 276},    {"MARKER", 277},
    {"UNDEFINED", 999}};
// The event grammar numbers the same names differently: DURATION is 260 here and 262 for tasks. A
// table must therefore always be passed with its own grammar.
const QHash<QString, int> kEventKinds{{"WORD", 258},    {"DATETIME", 259}, {"DURATION", 260}, {"AT", 261},
                                      {"ON", 262},      {"FROM", 263},     {"STARTING", 264}, {"TO", 265},
                                      {"THRU", 266},    {"THROUGH", 267},  {"UNTIL", 268},    {"MARKER", 269}};

// Tokens over the kind names of the sentence, separated by one space; dates at 15:00, durations of
// two hours.
QList<NLTokenPtr> tokensFor(const QString &kinds, const QHash<QString, int> &table)
{
    QList<NLTokenPtr> list;
    const QString text = kinds;
    // The search for each name starts after the previous one. In "WORD WORD" the first is found at
    // 0 and the position moves to 4, so the second is found at 5; without it, both tokens would
    // claim the first word.
    qsizetype position = 0;
    for (const QString &name : kinds.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The trailing underscore keeps this variable from hiding the at() function called just
        // below.
        const qsizetype at_ = text.indexOf(name, position);
        QVariant value;
        // Only dates and durations carry a value; the other tokens keep an invalid QVariant.
        if (name == u"DATETIME")
            value = QVariant::fromValue(at("2026-12-23 15:00"));
        if (name == u"DURATION") {
            km::DateComponents c;
            c.hour = 2;
            value = QVariant::fromValue(c);
        }
        // The token holds the whole sentence and its own range as start and length, {5, 4} for the
        // second word of "WORD WORD". A kind missing from the table gets type 0 without any
        // warning, so a misspelt name in a case is not reported here.
        list << NLToken::tokenWithStringRangeTypeValue(text, NLRange{std::uint64_t(at_), std::uint64_t(name.size())},
                                                       table.value(name), value);
        position = at_ + name.size();
    }
    return list;
}

template <class Parser> int runGrammar(const QString &kinds, const QHash<QString, int> &table, int (*grammar)())
{
    // The grammar function takes no arguments and works on the shared parser. Token list, index
    // and dictionary are therefore all set anew before each run, or a case would start from what
    // the previous one left.
    Parser *p = Parser::parser();
    p->setTokenList(tokensFor(kinds, table));
    p->setCurrentTokenIndex(0);
    // A key stored by pre-processing: a failed parse removes it with everything else.
    p->setParsedObjects(std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("project"), QStringLiteral("Home")}}));
    // The result is 0 for an accepted sentence and 1 for a syntax error.
    return grammar();
}

QStringList keysOf(const NLParser &p)
{
    QStringList keys = p.parsedObjects()->keys();
    // The key that runGrammar() puts in beforehand is left out, so a case lists only what the
    // grammar stored.
    keys.removeAll(QStringLiteral("project"));
    keys.sort();
    return keys;
}

// The flag picks the grammar together with its table of kinds and its parser.
struct GrammarCase {
    bool task;
    const char *kinds;
    const char *keys; // sorted, comma-separated; nullptr: syntax error (empty dictionary)
};

// Deriving from EnglishTest gives every case the pinned zone and the fixed clock as well.
class Grammars : public EnglishTest, public ::testing::WithParamInterface<GrammarCase> {};

TEST_P(Grammars, StoreTheFieldsOfTheirParts)
{
    const GrammarCase &c = GetParam();
    const QString kinds = QString::fromLatin1(c.kinds);
    const int rc = c.task ? runGrammar<NLTaskParser_en>(kinds, kTaskKinds, &yytask_en_parse)
                          : runGrammar<NLEventParser_en>(kinds, kEventKinds, &yyevent_en_parse);
    // The two parsers have different types, so both are cast to their common base to give the
    // conditional a single type. It is the same shared instance that the grammar has just filled.
    const NLParser &p = c.task ? static_cast<NLParser &>(*NLTaskParser_en::parser())
                               : static_cast<NLParser &>(*NLEventParser_en::parser());
    // A syntax error must leave the dictionary wholly empty, so the project key stored beforehand
    // has to be gone too. That is why the map is checked directly and not through keysOf(), which
    // would hide it.
    if (!c.keys) {
        EXPECT_EQ(rc, 1) << kinds.toStdString();
        EXPECT_TRUE(p.parsedObjects()->isEmpty()) << kinds.toStdString();
        return;
    }
    EXPECT_EQ(rc, 0) << kinds.toStdString();
    EXPECT_EQ(keysOf(p).join(QLatin1Char(',')).toStdString(), c.keys) << kinds.toStdString();
}

// The names in these lists are in alphabetical order because keysOf() sorts before joining; a new
// key has to go in its sorted place.
constexpr const char *kDue = "description,dueDate,dueDateHasTime";
constexpr const char *kStart = "description,duration,startDate,startDateHasTime";
constexpr const char *kStartEnd = "description,endDate,endDateHasTime,startDate,startDateHasTime";

// A date alone becomes a task's due date, but a date with a duration becomes its start. So "WORD
// DATETIME" gives dueDate, while "WORD DATETIME DURATION" gives startDate and duration. The words
// in front narrow this: FROM needs the duration and is refused without it, and BY is refused with
// one.
INSTANTIATE_TEST_SUITE_P(
    Task, Grammars,
    ::testing::Values(GrammarCase{true, "WORD WORD", "description"},
                      GrammarCase{true, "WORD DATETIME", kDue},
                      GrammarCase{true, "WORD AT DATETIME", kDue},
                      GrammarCase{true, "WORD ON DATETIME", kDue},
                      GrammarCase{true, "WORD BY DATETIME", kDue},
                      GrammarCase{true, "WORD BEFORE DATETIME", kDue},
                      GrammarCase{true, "WORD DUE DATETIME", kDue},
                      GrammarCase{true, "WORD DATETIME DURATION", kStart},
                      GrammarCase{true, "WORD DURATION DATETIME", kStart},
                      GrammarCase{true, "WORD ON DATETIME DURATION", kStart},
                      GrammarCase{true, "WORD STARTING ON DATETIME DURATION", kStart},
                      GrammarCase{true, "WORD FROM DATETIME DURATION", kStart},
                      GrammarCase{true, "WORD FROM DATETIME", nullptr},
                      GrammarCase{true, "WORD BY DATETIME DURATION", nullptr},
                      GrammarCase{true, "WORD AT WORD", "description,location"},
                      GrammarCase{true, "WORD AT WORD DATETIME", "description,dueDate,dueDateHasTime,location"},
                      GrammarCase{true, "WORD DATETIME AT WORD", "description,dueDate,dueDateHasTime,location"},
                      GrammarCase{true, "WORD DATETIME AT WORD DURATION",
                                  "description,duration,location,startDate,startDateHasTime"},
                      GrammarCase{true, "REMIND_ME TO WORD WORD", "description"},
                      GrammarCase{true, "REMIND_ME WORD", "description"},
                      GrammarCase{true, "REMIND_ME DATETIME TO WORD", kDue},
                      GrammarCase{true, "REMIND_ME DATETIME WORD", kDue},
                      GrammarCase{true, "REMIND_ME DATETIME ABOUT WORD DURATION", kStart},
                      GrammarCase{true, "REMIND_ME", nullptr},
                      GrammarCase{true, "DATETIME WORD", nullptr},
                      GrammarCase{true, "WORD DURATION", nullptr},
                      GrammarCase{true, "WORD DATETIME DATETIME", nullptr},
                      GrammarCase{true, "WORD THRU DATETIME", nullptr},
                      GrammarCase{true, "WORD AT WORD AT WORD", nullptr},
                      GrammarCase{true, "WORD MARKER", nullptr},
                      GrammarCase{true, "WORD UNDEFINED", nullptr},
                      GrammarCase{true, "", nullptr}));

// A date in an event is its start, and a second date its end. Order matters for TO: "DATETIME TO
// DATETIME WORD" is accepted and "WORD DATETIME TO DATETIME" is not, though it is once a location
// stands between the words and the dates. ON and FROM before a single date are refused here, while
// a task accepts ON.
INSTANTIATE_TEST_SUITE_P(
    Event, Grammars,
    ::testing::Values(GrammarCase{false, "WORD", "description"},
                      GrammarCase{false, "DATETIME", nullptr},
                      GrammarCase{false, "WORD DATETIME", "description,startDate,startDateHasTime"},
                      GrammarCase{false, "WORD DATETIME DATETIME", kStartEnd},
                      GrammarCase{false, "DATETIME DATETIME WORD", kStartEnd},
                      GrammarCase{false, "WORD DATETIME TO DATETIME", nullptr},
                      GrammarCase{false, "DATETIME TO DATETIME WORD", kStartEnd},
                      GrammarCase{false, "WORD AT WORD DATETIME TO DATETIME",
                                  "description,endDate,endDateHasTime,location,startDate,startDateHasTime"},
                      GrammarCase{false, "WORD ON DATETIME", nullptr},
                      GrammarCase{false, "WORD FROM DATETIME", nullptr},
                      GrammarCase{false, "WORD DATETIME DURATION", kStart},
                      GrammarCase{false, "DATETIME DURATION WORD", kStart},
                      GrammarCase{false, "WORD DATETIME AT WORD", "description,location,startDate,startDateHasTime"},
                      GrammarCase{false, "WORD DATETIME DURATION AT WORD",
                                  "description,duration,location,startDate,startDateHasTime"},
                      GrammarCase{false, "DATETIME WORD AT WORD DURATION",
                                  "description,duration,location,startDate,startDateHasTime"},
                      GrammarCase{false, "WORD AT WORD AT WORD", nullptr},
                      GrammarCase{false, "WORD MARKER", nullptr},
                      GrammarCase{false, "", nullptr}));

TEST_F(EnglishTest, WordSequencesSpanTheirWordsAndDatesCarryTheirValues)
{
    runGrammar<NLTaskParser_en>(QStringLiteral("WORD WORD AT WORD WORD DATETIME DURATION"), kTaskKinds, &yytask_en_parse);
    // The reference points into the map made for this run. Another run replaces that map, so it
    // must not be used after one.
    const QVariantMap &o = *NLTaskParser_en::parser()->parsedObjects();
    // Each sequence is one piece of the sentence, with the space between its words. The
    // description covers 9 characters from 0, the location 9 characters from 13, after "AT ".
    EXPECT_EQ(o.value(QStringLiteral("description")).toString(), QStringLiteral("WORD WORD"));
    EXPECT_EQ(o.value(QStringLiteral("location")).toString(), QStringLiteral("WORD WORD"));
    EXPECT_EQ(o.value(QStringLiteral("startDate")).value<km::Date>(), at("2026-12-23 15:00"));
    EXPECT_TRUE(o.value(QStringLiteral("startDateHasTime")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("duration")).value<km::DateComponents>().hour, 2);
    // The duration turns the date into a start, so no due date may be left beside it.
    EXPECT_FALSE(o.contains(QStringLiteral("dueDate")));
}

TEST_F(EnglishTest, GrammarsLogTheirProgressAndErrors)
{
    QTemporaryDir dir;
    // The lines logged during both runs are joined into one text, so the checks below do not
    // depend on which line a message is on.
    const QString all = km::test::linesLoggedBy(dir.path(), QStringLiteral("grammar"), [] {
                            runGrammar<NLTaskParser_en>(QStringLiteral("WORD WORD DATETIME"), kTaskKinds, &yytask_en_parse);
                            // A date without any words is a syntax error for an event, which
                            // produces the yyerror line expected last.
                            runGrammar<NLEventParser_en>(QStringLiteral("DATETIME"), kEventKinds, &yyevent_en_parse);
                        }).join(QLatin1Char('\n'));
    // The first word opens a sequence and the second is appended to it, each with its own message.
    // The description is logged once the sequence is complete.
    EXPECT_TRUE(all.contains(QStringLiteral("[yytask_en_parse()]  Word sequence with word WORD (tokenType=258")));
    EXPECT_TRUE(all.contains(QStringLiteral("[yytask_en_parse()]  Word sequence by appending WORD (tokenType=258")));
    EXPECT_TRUE(all.contains(QStringLiteral("[yytask_en_parse()]  Description with word sequence: WORD WORD (tokenType=258")));
    // The date stands without a word such as BY or DUE in front, so the log calls the due date
    // implied.
    EXPECT_TRUE(all.contains(QStringLiteral("[yytask_en_parse()]  Implied Due date/time: DATETIME (tokenType=259")));
    EXPECT_TRUE(all.contains(QStringLiteral("[NLEventGrammar_en:yyerror()]  syntax error")));
}

TEST_F(EnglishTest, LongSentencesParseOnAShallowStack)
{
    QStringList words;
    // A parser that kept every word on its stack until the end of the sentence would need 12000
    // entries here. Joining each word to the sequence as it comes keeps the stack small.
    for (int i = 0; i < 12000; ++i)
        words << QStringLiteral("WORD");
    // The grammar logs as it handles words, so the level filter is changed just for the parse. It
    // is put back before the checks, so that a failed one cannot leave it changed for other tests.
    const int saved = km::log::levelFilter();
    km::log::setLevelFilter(0);
    QElapsedTimer timer;
    timer.start();
    const int rc = runGrammar<NLTaskParser_en>(words.join(QLatin1Char(' ')), kTaskKinds, &yytask_en_parse);
    const qint64 ms = timer.elapsed();
    km::log::setLevelFilter(saved);
    // The time goes into the test report only; no limit is checked, so a slow machine does not
    // fail the test.
    RecordProperty("milliseconds", int(ms));
    EXPECT_EQ(rc, 0);
    // Each word takes four letters and a space, except that the last has no space after it: 12000
    // * 5 - 1 = 59999 characters. A shorter text would mean that words were lost on the way.
    EXPECT_EQ(NLTaskParser_en::parser()->parsedObjects()->value(QStringLiteral("description")).toString().size(),
              12000 * 5 - 1);
}

} // namespace
