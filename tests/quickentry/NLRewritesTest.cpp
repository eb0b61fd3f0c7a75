// The text rewrites, labelled values and repetition phrases of the English parsers.
#include "EnglishFixture.h"

using namespace qe_en;

namespace {

// The step is the short name that runStep() maps to a single rewrite, so each case checks one
// rewrite in isolation, without the effect of those that normally run around it.
struct RewriteCase {
    const char *step;
    const char *before;
    const char *after;
};

// An unknown name is reported as a failure. Otherwise a misspelt step would do nothing, and a case
// that expects the text to stay unchanged would pass without testing anything.
void runStep(NLParser &p, const QString &step)
{
    if (step == u"marker")
        p.swapIgnoreTextForMarker();
    else if (step == u"dates")
        p.swapCommonDates();
    else if (step == u"24h")
        p.fix24HourTimes();
    else if (step == u"hours")
        p.swapNumbersForTimes();
    else if (step == u"@")
        p.swapAtSign();
    else if (step == u"in")
        p.swapInLocation();
    else if (step == u"digits")
        p.swapSingleDigitDates();
    else if (step == u"meals")
        p.obfuscateMeals();
    else
        ADD_FAILURE() << "no step " << qPrintable(step);
}

class Rewrites : public EnglishTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(Rewrites, RewriteTheText)
{
    Rewriter r(QString::fromUtf8(GetParam().before));
    runStep(r.parser, QString::fromLatin1(GetParam().step));
    EXPECT_EQ(r.parser.text(), QString::fromUtf8(GetParam().after)) << GetParam().step << ": " << GetParam().before;
}

// Several cases pin down what must stay as typed. A phrase opening the text is left alone, as in
// "in 2 days call the bank" or "tue meeting", and "Dec 6-8" holds days, not hours. The offsets
// count from 22 December 2026, 10:00: "in 1.5 hours" gives 11:30AM, and "in 3 weeks" adds 21 days
// to reach 12 January 2027. Markers are numbered from the end of the text, so in "a (x) b (y)" the
// last remark gets __0__. An unclosed bracket runs to the end.
INSTANTIATE_TEST_SUITE_P(
    English, Rewrites,
    ::testing::Values(
        RewriteCase{"marker", "Call the bank (about the loan) [not this]", "Call the bank __0__ [not this]"},
        RewriteCase{"marker", "a (x) b (y)", "a __1__ b __0__"},
        RewriteCase{"marker", "Read the book (maybe", "Read the book __0__"},
        RewriteCase{"marker", "Pay [rent] now", "Pay __0__ now"},
        RewriteCase{"dates", "go nowhere", "go nowhere"},
        RewriteCase{"dates", "now and now", "now and Dec 22, 2026 10:00AM"},
        RewriteCase{"dates", "call today", "call Dec 22, 2026"},
        RewriteCase{"dates", "call tomorrow", "call Dec 23, 2026"},
        RewriteCase{"dates", "sleep at midnight", "sleep at 12AM"},
        RewriteCase{"dates", "eat at noon", "eat at 12PM"},
        RewriteCase{"dates", "meet on tue", "meet on tuesday"},
        RewriteCase{"dates", "meet next fri.", "meet next friday"},
        RewriteCase{"dates", "tue meeting", "tue meeting"},
        RewriteCase{"dates", "check if we go", "check if we go"},
        RewriteCase{"dates", "I sat down", "I saturday down"},
        RewriteCase{"dates", "call the bank in 2 days", "call the bank Dec 24, 2026"},
        RewriteCase{"dates", "nap in 1.5 hours", "nap Dec 22, 2026 11:30AM"},
        RewriteCase{"dates", "call in 3 weeks", "call Jan 12, 2027"},
        RewriteCase{"dates", "call in 0 days", "call in 0 days"},
        RewriteCase{"dates", "call in some days", "call in some days"},
        // A count no calendar unit takes is no offset.
        RewriteCase{"dates", "call in 33333333333333333333333333333 days", "call in 33333333333333333333333333333 days"},
        RewriteCase{"dates", "call in 2000000 hours", "call in 2000000 hours"},
        RewriteCase{"dates", "in 2 days call the bank", "in 2 days call the bank"},
        RewriteCase{"24h", "meet 1530 hrs", "meet  at 15:30  "},
        RewriteCase{"24h", "meet at 15:30 hours", "meet at 15:30  "},
        RewriteCase{"hours", "lunch at two", "lunch at 2 o'clock"},
        RewriteCase{"hours", "call at 5", "call at 5 o'clock"},
        RewriteCase{"hours", "gym 6 to 8pm", "gym 6 o'clock to 8pm"},
        RewriteCase{"hours", "gym 6-8pm", "gym 6 o'clock-8pm"},
        RewriteCase{"hours", "Dec 6-8", "Dec 6-8"},
        RewriteCase{"@", "x@y", "x@y"},
        RewriteCase{"@", "mail @ 5pm", "mail at  5pm"},
        RewriteCase{"in", "Check in with Bob", "Check at with Bob"},
        RewriteCase{"digits", "due 3/5", "due 3/05"},
        RewriteCase{"digits", "on 3/5/2027", "on 3/05/2027"},
        RewriteCase{"digits", "on 12/5", "on 12/5"},
        RewriteCase{"digits", "on 3/15", "on 3/15"},
        RewriteCase{"digits", "3/5 due", "3/5 due"},
        RewriteCase{"meals", "Lunch with the team", "_Lunch with the team"},
        RewriteCase{"meals", "Lunchbox", "Lunchbox"}));

TEST_F(EnglishTest, MarkersKeepTheirTextsAndComeBack)
{
    Rewriter r(QStringLiteral("a (x) b (y) c"));
    r.parser.swapIgnoreTextForMarker();
    // The numbers run from the last remark to the first, so "(y)" is stored under __0__ and "(x)"
    // under __1__.
    EXPECT_EQ(r.parser.ignoreTextDict().value(QStringLiteral("__0__")).toString(), QStringLiteral("(y)"));
    EXPECT_EQ(r.parser.ignoreTextDict().value(QStringLiteral("__1__")).toString(), QStringLiteral("(x)"));
    r.objects().insert(QStringLiteral("description"), QStringLiteral("a __1__ b __0__ __7__"));
    r.objects().insert(QStringLiteral("location"), QStringLiteral("__0__"));
    r.parser.replaceIgnoreTextAndRemoveMarkersForKeys({QStringLiteral("description"), QStringLiteral("location")});
    // Markers with a stored text are swapped back wherever they stand in the value. __7__ was not
    // stored, so it stays as it is instead of being blanked.
    EXPECT_EQ(r.objects().value(QStringLiteral("description")).toString(), QStringLiteral("a (x) b (y) __7__"));
    EXPECT_EQ(r.objects().value(QStringLiteral("location")).toString(), QStringLiteral("(y)"));

    Rewriter square(QStringLiteral("Call the bank (about the loan) [not this]"));
    square.parser.swapIgnoreTextForMarker();
    // When round brackets are present the square ones are not turned into a marker, so just one
    // text is stored.
    EXPECT_EQ(square.parser.ignoreTextDict().size(), 1);
}

TEST_F(EnglishTest, MealWordsComeBackWithTheirCase)
{
    // The braces matter: with round brackets this line would declare a function instead of
    // creating an object.
    Rewriter r{QString()};
    r.objects().insert(QStringLiteral("description"), QStringLiteral("_Lunch with the team, then _dinner"));
    // Both meal words lose their underscore, but the return value names just the first, in lower
    // case, while the text keeps the capital of "Lunch". The underscore stands before the word and
    // does not replace a letter, so the original case survives.
    EXPECT_EQ(r.parser.unobfuscateMealsForKey(QStringLiteral("description")), QStringLiteral("lunch"));
    EXPECT_EQ(r.objects().value(QStringLiteral("description")).toString(), QStringLiteral("Lunch with the team, then dinner"));
    r.objects().insert(QStringLiteral("location"), QStringLiteral("Home"));
    // A value without a meal word and a key that does not exist give the same null answer, so a
    // caller cannot tell the two apart by it.
    EXPECT_TRUE(r.parser.unobfuscateMealsForKey(QStringLiteral("location")).isNull());
    EXPECT_TRUE(r.parser.unobfuscateMealsForKey(QStringLiteral("missing")).isNull());
}

TEST_F(EnglishTest, RecurrenceAffinityGivesBareHoursTheirHalfOfTheDay)
{
    Rewriter r(QStringLiteral("Walk every morning at 7"));
    // The repetition has to be handled before the hours are. It reads "morning" and sets the
    // affinity to am, which the next step puts after the bare 7; with the default affinity the
    // result would be "7 o'clock".
    r.parser.handleRecurrenceWithFrequencyKeyIntervalKey(QStringLiteral("f"), QStringLiteral("i"));
    EXPECT_EQ(r.parser.amPmAffinity(), QStringLiteral("am"));
    r.parser.swapNumbersForTimes();
    EXPECT_EQ(r.parser.text(), QStringLiteral("Walk today at 7 am"));

    Rewriter e(QStringLiteral("call every evening at 5"));
    e.parser.handleRecurrenceWithFrequencyKeyIntervalKey(QStringLiteral("f"), QStringLiteral("i"));
    e.parser.swapNumbersForTimes();
    // The evening phrase is removed without a day in its place, unlike "every morning", which
    // becomes "today". That is why two spaces remain here.
    EXPECT_EQ(e.parser.text(), QStringLiteral("call  at 5 pm"));
}

// A null project or tags means that the key must be missing from the dictionary, which is stricter
// than an empty value.
struct LabelCase {
    const char *text;
    const char *after;
    const char *project;
    const char *tags;
};

class Labels : public EnglishTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(Labels, CutFromTheText)
{
    Rewriter r(QString::fromUtf8(GetParam().text));
    // The bar separates alternative names for one label. The project is cut first and the tags are
    // then looked for in what is left, so the second call works on the text the first one changed.
    r.parser.extractTextWithLabelObjectKey(QStringLiteral("prj|project|/"), QStringLiteral("project"));
    r.parser.extractTextWithLabelObjectKey(QStringLiteral("tag|tags"), QStringLiteral("tags"));
    EXPECT_EQ(r.parser.text(), QString::fromUtf8(GetParam().after));
    const auto expect = [&](const char *key, const char *value) {
        if (value)
            EXPECT_EQ(r.objects().value(QLatin1String(key)).toString(), QString::fromUtf8(value)) << key;
        else
            EXPECT_FALSE(r.objects().contains(QLatin1String(key))) << key;
    };
    expect("project", GetParam().project);
    expect("tags", GetParam().tags);
}

// A label counts only with its colon: "project Home" and "and/or" are left alone, while "/: Shop"
// is cut. A value runs up to the next word with a colon, so in "project: Home at 10:30" the
// project is "Home at" and the time stays in the text. With two names for the same label only the
// last is cut. A label without a value vanishes from the text and stores nothing.
INSTANTIATE_TEST_SUITE_P(
    English, Labels,
    ::testing::Values(LabelCase{"Call the bank project: Home tags: family", "Call the bank ", "Home", "family"},
                      LabelCase{"project: Home at 10:30", "10:30", "Home at", nullptr},
                      LabelCase{"Buy milk project:", "Buy milk ", nullptr, nullptr},
                      LabelCase{"Buy milk project Home", "Buy milk project Home", nullptr, nullptr},
                      LabelCase{"Buy milk /: Shop", "Buy milk ", "Shop", nullptr},
                      LabelCase{"Buy milk and/or eggs", "Buy milk and/or eggs", nullptr, nullptr},
                      LabelCase{"a PRJ: X b project: Y", "a PRJ: X b ", "Y", nullptr},
                      LabelCase{"Shop tags: errands, shop", "Shop ", nullptr, "errands, shop"}));

// Two expected texts are needed because the day put in place of the phrase depends on the current
// weekday, while the frequency and interval do not.
struct RepeatCase {
    const char *text;
    const char *onSaturday;
    const char *onTuesday;
    int frequency; // 99: nothing stored
    int interval;
};

class Repetition : public EnglishTest, public ::testing::WithParamInterface<RepeatCase> {
protected:
    void check(const char *expected)
    {
        // A new parser is built for each call, so the Tuesday run starts from the typed text and
        // not from what Saturday's run left.
        Rewriter r(QString::fromUtf8(GetParam().text));
        r.parser.handleRecurrenceWithFrequencyKeyIntervalKey(QStringLiteral("repeatFrequency"), QStringLiteral("repeatInterval"));
        EXPECT_EQ(r.parser.text(), QString::fromUtf8(expected));
        // Absence needs its own check, since a missing key reads as 0 through toInt(), and 0 is
        // also the frequency stored for "every day".
        if (GetParam().frequency == 99) {
            EXPECT_FALSE(r.objects().contains(QStringLiteral("repeatFrequency")));
            EXPECT_FALSE(r.objects().contains(QStringLiteral("repeatInterval")));
        } else {
            EXPECT_EQ(r.objects().value(QStringLiteral("repeatFrequency")).toInt(), GetParam().frequency);
            EXPECT_EQ(r.objects().value(QStringLiteral("repeatInterval")).toInt(), GetParam().interval);
        }
    }
};

TEST_P(Repetition, OnASaturdayAndATuesday)
{
    {
        // The trace lasts until the end of its block. The braces keep "Saturday" from also
        // appearing in failures of the Tuesday run.
        SCOPED_TRACE("Saturday");
        clock.set(at("2026-12-19 10:00").seconds());
        check(GetParam().onSaturday);
    }
    {
        SCOPED_TRACE("Tuesday");
        clock.set(at("2026-12-22 10:00").seconds());
        check(GetParam().onTuesday);
    }
}

// Weekday phrases show why both days are run: "weekdays" gives "next Monday" on a Saturday but
// "today" on a Tuesday, and "every weekend" does the reverse. "every 3 days" and "every day" leave
// no day at all, just the spaces around the phrase. Both "every other" and "every 2nd" give an
// interval of 2. The plural "sundays" repeats, whereas "sunday" and "a weekday paper" do not. Of
// "tue and thu" only the first day is rewritten.
INSTANTIATE_TEST_SUITE_P(
    English, Repetition,
    ::testing::Values(
        RepeatCase{"Gym every Monday at 6am", "Gym next monday at 6am", "Gym next monday at 6am", 1, 1},
        RepeatCase{"Pay rent every month", "Pay rent today ", "Pay rent today ", 2, 1},
        RepeatCase{"Run every other week", "Run today ", "Run today ", 1, 2},
        RepeatCase{"Water plants every 3 days", "Water plants  ", "Water plants  ", 0, 3},
        RepeatCase{"Review every 2nd year", "Review today ", "Review today ", 3, 2},
        RepeatCase{"Standup weekdays 9am", "Standup next Monday 9am", "Standup today 9am", -57, 1},
        RepeatCase{"Brunch every weekend", "Brunch today ", "Brunch next Saturday ", -27, 1},
        RepeatCase{"Tennis sundays", "Tennis next sunday ", "Tennis next sunday ", 1, 1},
        RepeatCase{"Tennis sunday", "Tennis sunday", "Tennis sunday", 99, 0},
        RepeatCase{"Stretch every day", "Stretch  ", "Stretch  ", 0, 1},
        RepeatCase{"every blue moon", "every blue moon", "every blue moon", 99, 0},
        RepeatCase{"Backup repeat daily", "Backup today ", "Backup today ", 0, 1},
        RepeatCase{"Report weekly to Ann", "Report today to Ann", "Report today to Ann", 1, 1},
        RepeatCase{"Read a weekday paper", "Read a weekday paper", "Read a weekday paper", 99, 0},
        RepeatCase{"Brunch weekends", "Brunch today ", "Brunch next Saturday ", -27, 1},
        RepeatCase{"Walk every morning", "Walk today ", "Walk today ", 0, 1},
        RepeatCase{"Nap every afternoon", "Nap  ", "Nap  ", 0, 1},
        RepeatCase{"Read every night", "Read  ", "Read  ", 0, 1},
        RepeatCase{"Bills monthly", "Bills today ", "Bills today ", 2, 1},
        RepeatCase{"Taxes yearly", "Taxes today ", "Taxes today ", 3, 1},
        RepeatCase{"Gym every tue and thu", "Gym next tuesday and thu", "Gym next tuesday and thu", 1, 1}));

TEST_F(EnglishTest, RepetitionStartsOnThePreferredDay)
{
    Rewriter r(QStringLiteral("Pay rent every month"));
    r.parser.setPreferredDate(at("2026-12-25 09:00"));
    r.parser.handleRecurrenceWithFrequencyKeyIntervalKey(QStringLiteral("f"), QStringLiteral("i"));
    // The preferred day is written out as a full date where "today" would otherwise stand, because
    // "today" would be read against the clock. Its 09:00 is not carried over into the text.
    EXPECT_EQ(r.parser.text(), QStringLiteral("Pay rent Dec 25, 2026 "));
}

} // namespace
