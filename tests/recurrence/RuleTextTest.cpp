// Rule texts (English keys of the strings table, names in the en_US locale) and the typed setters.
#include "RecurrenceTestSupport.h"
#include "recurrence/KMCalInMemoryNthWeekDay.h"
#include "platform/base/KMLocalizedString.h"

#include <QFile>
#include <QProcess>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace rule_text_test {

using Rule = KMCalInMemoryRecurrenceRule;
using Setup = std::function<void(Rule &)>;

// Checks recurrence rules by the sentences they produce. A table row pairs an expected text with a
// function that configures a fresh rule, and a loop compares humanReadableDescription() with that
// text. The table type is used twice: with the plain English keys, and with a generated
// translation that puts brackets around the keys so their nesting shows. The remaining tests cover
// ordinals, the setters' list cleaning, the weekday set predicates and the conversion of calendar
// entries. The message handler and the installed translations are shared by the whole process, so
// the tests that replace them also put them back.
struct TextCase {
    const char *expected;
    Setup setup;
};

// Adds nothing to the pinned fixture but a suite name; RuleTextKeys below is separate because it
// also has translations to remove.
class RuleText : public rt::PinnedTest {};

// A Qt message handler is a plain function pointer and cannot capture, so the collected texts have
// to live outside the test. Clear the list before installing the handler.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Other message types are dropped, not passed on to the earlier handler, so install this one
    // for as short a time as possible.
    if (type == QtWarningMsg)
        g_warnings.append(msg);
}

// Runs the rules through the untranslated texts, where the expected strings are the English keys
// with their placeholders filled in.
TEST_F(RuleText, Descriptions)
{
    // Stands for "no end" in the setter calls. The lambdas capture it by reference, which holds
    // because the table is used up before this function returns.
    const std::nullopt_t none = std::nullopt;
    // Weekdays count from 1 for Sunday to 7 for Saturday, so {2} reads "Monday". Weekday and month
    // lists are read in calendar order ({6, 2, 4} gives "Mon, Wed and Fri"), but days of the month
    // keep the order given ({22, 2, 3} gives "22nd, 2nd and 3rd"). A single weekday or month is
    // written in full, several are shortened. The blank that opens the custom monthly text is the
    // separator after an empty ordinal, so it must stay in the expected string.
    const TextCase cases[] = {
        {"Every Day", [&](Rule &r) { r.setDailyRecurrenceWithIntervalEnd(1, none); }},
        {"Every 3 Days", [&](Rule &r) { r.setDailyRecurrenceWithIntervalEnd(3, none); }},
        {"Every 0 Days", [&](Rule &r) { r.setDailyRecurrenceWithIntervalEnd(0, none); }},
        {"Every Monday", [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{2}, none); }},
        {"Every Weekday",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{6, 5, 4, 3, 2}, none); }},
        {"Every day",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{1, 2, 3, 4, 5, 6, 7}, none); }},
        {"Every Weekend", [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{1, 7}, none); }},
        {"Every Weekend",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{7, 1, 1}, none); }},
        {"Every 2 Weeks on Mon and Thu",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(2, QList<int>{5, 2}, none); }},
        {"Every Mon, Wed and Fri",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{6, 2, 4}, none); }},
        {"Every Week", [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalEnd(1, none); }},
        {"Every 2 Weeks", [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalEnd(2, none); }},
        {"Every Month", [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalEnd(1, none); }},
        {"Every 3 Months", [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalEnd(3, none); }},
        {"1st and 15th of every month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, QList<int>{1, 15}, none); }},
        {"1st of every other month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(2, QList<int>{1}, none); }},
        {"10th of every 3rd month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(3, QList<int>{10}, none); }},
        {"22nd, 2nd and 3rd of every 12th month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(12, QList<int>{22, 2, 3}, none); }},
        {"Last Fri of Every Month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(1, 6, -1, none); }},
        {"2nd Weekday of Every 2 Months",
         [&](Rule &r) {
             // The arguments are the interval 2, the weekdays and the week 2. Monday to Friday in
             // the same week collapse into the one word "Weekday".
             r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(2, {2, 3, 4, 5, 6}, 2, none);
         }},
        {"1st Weekend of Every Month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(1, {1, 7}, 1, none); }},
        {"Last Day of Every Month",
         [&](Rule &r) {
             // All seven days with week -1 collapse into "Last Day", meaning the month's final day
             // whatever weekday it falls on.
             r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(1, {1, 2, 3, 4, 5, 6, 7}, -1, none);
         }},
        {" Custom Monthly Recurrence of Every Month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(1, {2, 3, 4}, 2, none); }},
        {"5th of every month",
         [&](Rule &r) {
             // Gives the rule a last Friday first, so that two competing monthly patterns are set
             // in turn.
             r.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(1, 6, -1, none);
             // The days of the month decide the text: the result is "5th of every month", with no
             // trace of the Friday set before.
             r.setDaysOfTheMonth(QList<int>{5});
         }},
        {"Every Year", [&](Rule &r) { r.setYearlyRecurrenceWithIntervalEnd(1, none); }},
        {"Every 2 Years", [&](Rule &r) { r.setYearlyRecurrenceWithIntervalEnd(2, none); }},
        {"Every other March",
         [&](Rule &r) { r.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(2, QList<int>{3}, none); }},
        {"Every Jan and Jul",
         [&](Rule &r) { r.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(1, QList<int>{7, 1}, none); }},
        {"Last Sun in October",
         [&](Rule &r) {
             // The arguments run interval 1, weekday 1 (Sunday), week -1 (last), then the months.
             // Two small integers side by side are easy to swap without the compiler noticing.
             r.setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(1, 1, -1,
                                                                                                    QList<int>{10}, none);
         }},
        {"1st Mon in September Every 2 Years",
         [&](Rule &r) {
             // Here the first 2 is the interval and the second is Monday, followed by week 1. The
             // interval shows up as "Every 2 Years" at the end of the text.
             r.setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(2, 2, 1,
                                                                                                    QList<int>{9}, none);
         }},
        {"2nd Tue in ",
         [&](Rule &r) {
             // With no months the format's last part is empty, so the expected text ends in a
             // blank after "in".
             r.setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(1, 3, 2, std::nullopt,
                                                                                                    none);
         }},
        {"Custom Repeat", [&](Rule &r) { r.setRecurrenceType(7); }},
        // Names of weekdays outside 1-7 (only nth weekdays reach the text unchecked) are held in range.
        {"1st Sat of Every Month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(1, 9, 1, none); }},
        {"1st Sun of Every Month",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(1, 0, 1, none); }},
        {"Every Sunday", [&](Rule &r) { r.setDaysOfTheWeek(QList<int>{-4}); }},
        {"Every December", [&](Rule &r) {
             // A month list is worded under the yearly type, so the type is set first. The row
             // above needs no such call: a new rule given just a weekday already gets the weekly
             // wording with an interval of 1.
             r.setYearlyRecurrenceWithIntervalEnd(1, none);
             // Month 40 is held to 12, so the text names December.
             r.setMonthsOfTheYear(QList<int>{40});
         }},
    };
    for (const TextCase &c : cases) {
        // A new rule per row keeps lists from leaking between rows; the setters leave lists they
        // do not name in place.
        Rule r;
        c.setup(r);
        // Compared as std::string so that a mismatch prints as readable text.
        EXPECT_EQ(r.humanReadableDescription().toStdString(), std::string(c.expected));
    }
}

// The suffix follows the last digit, except that numbers ending in 11, 12 or 13 take "th": 101
// gives "101st" but 111 gives "111th". Zero and negative numbers take "th" too, so 21 gives "21st"
// while -21 gives "-21th".
TEST_F(RuleText, Ordinals)
{
    // The rule needs no setup; it is just the way to reach its business logic object.
    Rule r;
    const std::pair<qint64, const char *> cases[] = {{1, "1st"},     {2, "2nd"},    {3, "3rd"},   {4, "4th"},
                                                     {11, "11th"},   {12, "12th"},  {13, "13th"}, {21, "21st"},
                                                     {22, "22nd"},   {101, "101st"}, {111, "111th"}, {112, "112th"},
                                                     {0, "0th"},     {-1, "-1th"},  {-21, "-21th"}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(r.businessLogic()._ordinalStringForInt(n).toStdString(), std::string(text)) << n;
}

// Pins the whole debugging text, character by character. Lists that were not set print as
// "(null)", while the empty set of nth weekdays prints as a pair of brackets with a line break
// between them.
TEST_F(RuleText, DetailedDescription)
{
    Rule r;
    r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(2, QList<int>{1, 15},
                                                          KMCalRecurrenceEnd::initWithOccurrenceCount(5));
    // Set explicitly so that the "firstDayOfTheWeek: 2" line does not depend on the rule's
    // default.
    r.setFdow(2);
    EXPECT_EQ(r.detailedDescription(),
              QStringLiteral("KMCalRecurrence Description:\nType: Monthly\nreccurenceInterval: 2\nfirstDayOfTheWeek: 2\n"
                             "monthsOfTheYear: (null)\nnthWeekDaysOfTheMonth: {(\n)}\ndaysOfTheMonth: (\n    1,\n    15\n)\n"
                             "daysOfTheWeek: (null)\nrecurrenceEnd: End After 5 Occurrences\n"));
    // Type 9 is no known recurrence type. The other lines were compared above, so this check looks
    // for the type line alone.
    r.setRecurrenceType(9);
    EXPECT_TRUE(r.detailedDescription().contains(QStringLiteral("Type: Unknown!!\n")));
}

// The steps share one rule on purpose: the last part checks what is left over from the setters
// called earlier, so their order matters.
TEST_F(RuleText, SettersCleanListsAndReplaceNthWeekdays)
{
    Rule r;
    // Weekdays out of range are moved to the nearest end, not dropped: 0 becomes 1 and 9 becomes
    // 7.
    r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{0, 3, 9}, std::nullopt);
    EXPECT_EQ(r.daysOfTheWeek(), (QList<int>{1, 3, 7}));
    // Days of the month are held to 1-31, so -1 becomes 1 and 40 becomes 31. Order and duplicates
    // survive, hence 15 twice at the end.
    r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, QList<int>{-1, 40, 15, 15}, std::nullopt);
    EXPECT_EQ(r.daysOfTheMonth(), (QList<int>{1, 31, 15, 15}));
    // Months are sorted, yet duplicates stay: {12, 3, 3} becomes {3, 3, 12}.
    r.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(1, QList<int>{12, 3, 3}, std::nullopt);
    EXPECT_EQ(r.monthsOfTheYear(), (QList<int>{3, 3, 12}));
    // A missing list stays missing and does not turn into an empty one.
    EXPECT_EQ(KMCalRecurrenceRuleBusinessLogic::cleanedArrayForMonthsOfTheYear(std::nullopt), std::nullopt);

    // One call with two weekdays creates two entries that share the week number -1.
    r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(1, {2, 4}, -1, std::nullopt);
    // Stops the test here on a wrong count, since the checks that follow would say little about
    // the wrong set.
    ASSERT_EQ(r.nthWeekDaysOfTheMonth().size(), 2);
    // The days come back as plain numbers, without the week that each entry carries.
    EXPECT_EQ(KMCalInMemoryRecurrenceRule::AllDaysFromSet(r.nthWeekDaysOfTheMonth()), (QList<int>{2, 4}));
    for (const auto &n : r.nthWeekDaysOfTheMonth())
        EXPECT_EQ(n->weekNum(), -1);

    // Switching type keeps the lists the setter does not name and drops the nth weekdays.
    r.setDailyRecurrenceWithIntervalEnd(1, KMCalRecurrenceEnd::initWithOccurrenceCount(3));
    EXPECT_EQ(r.recurrenceType(), KMCalRecurrenceDaily);
    EXPECT_TRUE(r.nthWeekDaysOfTheMonth().isEmpty());
    // This is the list cleaned further up. It has outlived the yearly, the nth weekday and the
    // daily setter, none of which names days of the month.
    EXPECT_EQ(r.daysOfTheMonth(), (QList<int>{1, 31, 15, 15}));
    // The end is dereferenced without a null check, relying on the daily setter having stored the
    // one passed to it.
    EXPECT_EQ(r.recurrenceEnd()->occurrenceCount(), 3);
    EXPECT_TRUE(r.recurrenceEndChanged());
}

// An interval of 0 is reported but not corrected, which is why "Every 0 Days" appears among the
// texts above.
TEST_F(RuleText, IntervalZeroIsLoggedOnceAndKept)
{
    g_warnings.clear();
    // The handler is process-wide, so the earlier one is kept for putting back.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    Rule r;
    r.setDailyRecurrenceWithIntervalEnd(0, std::nullopt);
    // Restored before the expectations run, so that warnings from later code go to their usual
    // place again.
    qInstallMessageHandler(previous);
    // Comparing with a list of one proves both that the warning came once and that no other
    // warning came with it.
    EXPECT_EQ(g_warnings, QStringList{QStringLiteral("Warning! Creating a recurrence rule with an interval of 0")});
    EXPECT_EQ(r.interval(), 0);
}

// The predicates behind the words "Weekend", "Weekday" and "Day" look at the weekdays and also at
// whether the entries agree on their week.
TEST_F(RuleText, WeekdaySetTests)
{
    // Builds entries in the order given and keeps duplicates, which the AllDaysFromSet check below
    // depends on.
    auto set = [](std::initializer_list<int> days, int week) {
        KMCalNthWeekDaySet s;
        for (int d : days)
            s.append(KMCalInMemoryNthWeekDay::make(d, week));
        return s;
    };
    EXPECT_TRUE(Rule::containsOnlyWeekends(set({1, 7}, 2)));
    EXPECT_FALSE(Rule::containsOnlyWeekends(set({1, 2}, 2)));
    EXPECT_TRUE(Rule::containsOnlyWeekdays(set({2, 3, 4, 5, 6}, -1)));
    // Still five entries, but Saturday replaces Friday, so a check that merely counted them would
    // pass wrongly.
    EXPECT_FALSE(Rule::containsOnlyWeekdays(set({2, 3, 4, 5, 7}, -1)));
    EXPECT_TRUE(Rule::containsEveryDayOfTheWeek(set({1, 2, 3, 4, 5, 6, 7}, 1)));
    // Sunday of week 1 and Saturday of week 2 are both weekend days, but no single ordinal such as
    // "1st Weekend" fits them, so the answer is false.
    KMCalNthWeekDaySet mixed = set({1}, 1);
    mixed.append(KMCalInMemoryNthWeekDay::make(7, 2));
    EXPECT_FALSE(Rule::containsOnlyWeekends(mixed));
    // The days are sorted and made distinct: {5, 2, 5} becomes {2, 5}.
    EXPECT_EQ(Rule::AllDaysFromSet(set({5, 2, 5}, 1)), (QList<int>{2, 5}));
    EXPECT_EQ(Rule::Weekends(), (QSet<int>{1, 7}));
    EXPECT_EQ(Rule::Weekdays().size(), 5);
    EXPECT_EQ(Rule::EveryDayOfTheWeek().size(), 7);
}

// Every key of the rule texts, translated as "[key]", so that a text shows which of its parts come
// from the strings table and under which key (blanks included).
const char *const kTextKeys[] = {
    "Every Day", "Every %d Days", "Every %@", "Every %d Weeks on %@", "Every Week", "Every %d Weeks", "Every Month",
    "Every %d Months", " of every %@", "month", "%@ %@ of Every Month", "%@ %@ of Every %d Months", "Every Year",
    "Every %d Years", "%@ %@ in %@", "%@ %@ in %@ Every %d Years", "Custom Repeat", "Last", "Weekend", "Weekday", "Day",
    "day", "Custom Monthly Recurrence", "other %@", " and ", "%dth", "%dst", "%dnd", "%drd", "End On: %@",
    "End After %d Occurrences"};

// The installed translations outlive a test, so this fixture takes them away again. Doing it in
// TearDown covers a test that a failed ASSERT ends early.
class RuleTextKeys : public rt::PinnedTest {
protected:
    void TearDown() override
    {
        // Without this, later tests in the same process would read bracketed texts.
        km::removeTranslations();
        // The base class cleans up last, after everything this class added on top of it is gone.
        rt::PinnedTest::TearDown();
    }
};

// Writes a translation source, compiles it with lrelease, installs the result and then reads the
// rule texts through it. Text outside brackets in an expected string did not come from the table:
// the weekday and month names, for instance, or the ", " between list items.
TEST_F(RuleTextKeys, PartsOfTheTextsComeFromTheStringsTable)
{
    // lrelease writes its .qm next to the .ts under the same base name, so the file goes into the
    // directory that installTranslations searches later.
    const QString ts = containerPath(QStringLiteral("AlmanderCommon_de.ts"));
    {
        // The inner scope closes the file, which flushes it, before lrelease opens it.
        QFile f(ts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de\">\n"
                         "<context><name>AlmanderCommon</name>\n";
        // Keys go into the XML unescaped. That works as long as none contains "<" or "&"; a new
        // key that does would need escaping. The placeholders are repeated inside the brackets so
        // that they can still be filled in.
        for (const char *key : kTextKeys)
            xml += QByteArray("<message><source>") + key + "</source><translation>[" + key + "]</translation></message>\n";
        xml += "</context>\n</TS>\n";
        f.write(xml);
    }
    QProcess lrelease;
    // The test needs the Qt 6 tools installed at this path.
    lrelease.start(QStringLiteral("/usr/lib/qt6/bin/lrelease"), {QStringLiteral("-silent"), ts});
    // Also false when the program could not be started, so a missing lrelease fails here and not
    // in the text comparisons.
    ASSERT_TRUE(lrelease.waitForFinished(60000));
    ASSERT_EQ(lrelease.exitCode(), 0);
    ASSERT_TRUE(km::installTranslations(containerDir(), QLocale(QStringLiteral("de_DE"))));

    const std::nullopt_t none = std::nullopt;
    // Brackets nest as the keys do: "[Every [other March]]" is "Every %@" filled with "other %@",
    // and March comes from the locale. Intervals above 2 use an ordinal there, as in "[Every [4th]
    // Jan[ and ]Jul]".
    const TextCase cases[] = {
        {"[Every Day]", [&](Rule &r) { r.setDailyRecurrenceWithIntervalEnd(1, none); }},
        {"[Every 3 Days]", [&](Rule &r) { r.setDailyRecurrenceWithIntervalEnd(3, none); }},
        {"[Every Monday]", [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{2}, none); }},
        {"[Every [Weekend]]",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{1, 7}, none); }},
        {"[Every [Weekday]]",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{2, 3, 4, 5, 6}, none); }},
        {"[Every [day]]",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{1, 2, 3, 4, 5, 6, 7}, none); }},
        {"[Every 2 Weeks on Mon[ and ]Thu]",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(2, QList<int>{5, 2}, none); }},
        {"[Every Mon, Wed[ and ]Fri]",
         [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{6, 2, 4}, none); }},
        {"[Every Week]", [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalEnd(1, none); }},
        {"[Every 2 Weeks]", [&](Rule &r) { r.setWeeklyRecurrenceWithIntervalEnd(2, none); }},
        {"[Every Month]", [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalEnd(1, none); }},
        {"[Every 3 Months]", [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalEnd(3, none); }},
        {"[1st][ and ][15th][ of every [month]]",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, QList<int>{1, 15}, none); }},
        {"[2nd], [3rd][ and ][4th][ of every [other [month]]]",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(2, QList<int>{2, 3, 4}, none); }},
        {"[10th][ of every [3rd] [month]]",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(3, QList<int>{10}, none); }},
        {"[[Last] Fri of Every Month]",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(1, 6, -1, none); }},
        {"[[2nd] [Weekday] of Every 2 Months]",
         [&](Rule &r) {
             // Three keys meet here: the format with the month count, "%dnd" for the ordinal and
             // "Weekday" for the group.
             r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(2, {2, 3, 4, 5, 6}, 2, none);
         }},
        {"[[1st] [Weekend] of Every Month]",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(1, {1, 7}, 1, none); }},
        {"[[Last] [Day] of Every Month]",
         [&](Rule &r) {
             // This wording uses the key "Day", whereas the weekly rule for all seven days uses
             // "day"; they are separate entries in the table.
             r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(1, {1, 2, 3, 4, 5, 6, 7}, -1, none);
         }},
        {"[ [Custom Monthly Recurrence] of Every Month]",
         [&](Rule &r) { r.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(1, {2, 3, 4}, 2, none); }},
        {"[Every Year]", [&](Rule &r) { r.setYearlyRecurrenceWithIntervalEnd(1, none); }},
        {"[Every 2 Years]", [&](Rule &r) { r.setYearlyRecurrenceWithIntervalEnd(2, none); }},
        {"[Every [other March]]",
         [&](Rule &r) { r.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(2, QList<int>{3}, none); }},
        {"[Every [4th] Jan[ and ]Jul]",
         [&](Rule &r) { r.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(4, QList<int>{7, 1}, none); }},
        {"[[Last] Sun in October]",
         [&](Rule &r) {
             // "Last" comes from the table, while "Sun" and "October" come from the locale and
             // stay bare.
             r.setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(1, 1, -1,
                                                                                                    QList<int>{10}, none);
         }},
        {"[[1st] Mon in Sep[ and ]Oct Every 2 Years]",
         [&](Rule &r) {
             // Months 10 and 9 are put in order, shortened because there are two, and joined by
             // the translated " and ".
             r.setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(2, 2, 1,
                                                                                                    QList<int>{10, 9}, none);
         }},
        {"[Custom Repeat]", [&](Rule &r) { r.setRecurrenceType(7); }},
    };
    for (const TextCase &c : cases) {
        Rule r;
        c.setup(r);
        EXPECT_EQ(r.humanReadableDescription().toStdString(), std::string(c.expected));
    }
    EXPECT_EQ(KMCalRecurrenceEnd::initWithOccurrenceCount(5).description(), QStringLiteral("[End After 5 Occurrences]"));
    const km::TimeZone paris = rt::zone("Europe/Paris");
    // The end moves to the last second of its day in the given zone, then prints in UTC: 10:00 on
    // 1 May becomes 23:59:59 in Paris, which is two hours ahead in summer, hence 21:59:59 +0000.
    EXPECT_EQ(KMCalRecurrenceEnd::initWithEndTime(rt::parse(paris, QStringLiteral("2024-05-01 10:00"))).description(),
              QStringLiteral("[End On: 2024-05-01 21:59:59 +0000]"));
}

// A system-calendar day-of-week entry.
struct DayOfWeek {
    // The order matters for the brace lists below: {6, -1} is day 6 in week -1.
    int day, week;
    int dayOfTheWeek() const { return day; }
    int weekNumber() const { return week; }
};

// The flag picks which half of the entries is returned: false gives the weekdays, true the week
// numbers.
TEST_F(RuleText, DaysOfWeekFromSystemCalendarEntries)
{
    const struct {
        QList<DayOfWeek> entries;
        QList<int> days, weeks;
    } cases[] = {
        {{}, {}, {}},
        {{{6, -1}}, {6}, {-1}},
        {{{4, 0}, {2, 3}, {4, 0}, {7, 5}}, {4, 2, 4, 7}, {0, 3, 0, 5}},
    };
    for (const auto &c : cases) {
        // Order and duplicates are kept, so position i in both results belongs to the same entry.
        // With {4, 0}, {2, 3}, {4, 0}, {7, 5} the days are {4, 2, 4, 7} and the weeks {0, 3, 0,
        // 5}.
        EXPECT_EQ(KMCalRecurrenceRuleBusinessLogic::daysOfWeekFromEKDaysOfWeekWeekNumber(c.entries, false), c.days);
        EXPECT_EQ(KMCalRecurrenceRuleBusinessLogic::daysOfWeekFromEKDaysOfWeekWeekNumber(c.entries, true), c.weeks);
    }
    // Shared entries as the bridge holds them; a null one is left out of both lists.
    const QList<std::shared_ptr<DayOfWeek>> shared{std::make_shared<DayOfWeek>(DayOfWeek{3, 2}), nullptr,
                                                   std::make_shared<DayOfWeek>(DayOfWeek{1, -1})};
    // Leaving the null entry out of both lists keeps them aligned: day 3 goes with week 2 and day
    // 1 with week -1.
    EXPECT_EQ(KMCalRecurrenceRuleBusinessLogic::daysOfWeekFromEKDaysOfWeekWeekNumber(shared, false), (QList<int>{3, 1}));
    EXPECT_EQ(KMCalRecurrenceRuleBusinessLogic::daysOfWeekFromEKDaysOfWeekWeekNumber(shared, true), (QList<int>{2, -1}));
}

} // namespace rule_text_test
