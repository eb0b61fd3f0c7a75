// The date, duration and expression tokenizers, the preferred-date rule, the word tables and the
// shared formatters.
#include "ParserFixture.h"

#include "foundation/dates/KMDateFormatter.h"

using namespace qe;

// In the expected strings, kind 0 is text that no tokenizer claimed, 259 is DATETIME and 262 is
// DURATION. Spaces around a date stay with the text tokens, and a range lists its characters
// twice.
TEST_F(ParserTest, DateTokensSplitTheTextAndKeepItsRanges)
{
    EXPECT_EQ(dateTokens(QStringLiteral("Lunch tomorrow at 1pm with Bob")),
              (QStringList{QStringLiteral("Lunch |0|"),
                           QStringLiteral("tomorrow at 1pm|259|") + iso("2026-03-28 13:00"),
                           QStringLiteral(" with Bob|0|")}));
    // A range: a DATETIME token, then a DURATION token over the same characters.
    EXPECT_EQ(dateTokens(QStringLiteral("Meeting from 2pm to 4pm")),
              (QStringList{QStringLiteral("Meeting |0|"),
                           QStringLiteral("from 2pm to 4pm|259|") + iso("2026-03-27 14:00"),
                           QStringLiteral("from 2pm to 4pm|262|second=7200")}));
    EXPECT_EQ(dateTokens(QStringLiteral("nothing here")), (QStringList{QStringLiteral("nothing here|0|")}));
    // Ranges stay those of the typed text, whatever lower-casing would do to its length.
    const QStringList turkish = dateTokens(QStringLiteral("\u0130stanbul \u0130\u0130 TOMORROW"));
    // The prefix holds three U+0130 letters. Each can lower-case to two code units, so ranges
    // measured on a lower-cased copy could sit three places too far right.
    ASSERT_EQ(turkish.size(), 2);
    EXPECT_EQ(turkish[1], QStringLiteral("TOMORROW|259|") + iso("2026-03-28 12:00"));
}

TEST_F(ParserTest, DateTokensLeaveClassifiedTokensAlone)
{
    // This stage replaces the single token set up by StagedParser with two: "friday", six
    // characters already marked 258, and the other seven, " monday", as kind 0. Only the kind 0
    // part is searched, so "friday" gets no date while "monday" becomes 30 March, at noon because
    // no time was typed.
    parser.tokenizer = [](NLParser &p) {
        const QString t = p.text();
        p.setTokenList({NLToken::tokenWithStringRangeType(t, NLRange{0, 6}, 258),
                        NLToken::tokenWithStringRangeType(t, NLRange{6, std::uint64_t(t.size() - 6)}, 0)});
        p.tokenizeDateTimeUsingTokenTypeDurationTokenType(DATETIME, DURATION);
    };
    parser.parseText(QStringLiteral("friday monday"));
    EXPECT_EQ(describeTokens(parser.tokenList()),
              (QStringList{QStringLiteral("friday|258|"), QStringLiteral(" |0|"),
                           QStringLiteral("monday|259|") + iso("2026-03-30 12:00")}));
}

// Short time-only entries earlier than now mean tomorrow; longer ones are kept.
TEST_F(ParserTest, TimeOnlyEntriesEarlierThanNowMoveOneDay)
{
    // With the clock at 10:45, 9am and 12am (midnight) have passed and move to the 28th, while
    // 11am and 12pm are still ahead. "at 10:30am" has passed too, but its ten characters are too
    // many for the rule; the six of "at 9am" are not. "Mar 27 9am" names its day and keeps it.
    struct Case {
        const char *text;
        const char *when;
    } cases[] = {
        {"9am", "2026-03-28 09:00"},
        {"at 9am", "2026-03-28 09:00"},
        {"11am", "2026-03-27 11:00"},
        {"at 10:30am", "2026-03-27 10:30"}, // ten characters: kept
        {"Mar 27 9am", "2026-03-27 09:00"},
        {"today", "2026-03-27 12:00"},      // no time: kept
        {"12pm", "2026-03-27 12:00"},
        {"12am", "2026-03-28 00:00"},
    };
    // The fixture's 10:00 would leave 10:30am still ahead, and the length rule would go untested.
    clock.set(local("2026-03-27 10:45").seconds());
    for (const Case &c : cases) {
        const QStringList tokens = dateTokens(QString::fromLatin1(c.text));
        ASSERT_EQ(tokens.size(), 1) << c.text;
        EXPECT_EQ(tokens[0], QStringLiteral("%1|259|%2").arg(QLatin1String(c.text), iso(c.when))) << c.text;
    }
    // Moved across the change: a day on at the same wall-clock time (24 hours on would be 10:00).
    clock.set(local("2026-03-28 23:00").seconds());
    // 9am on the 28th passed fourteen hours earlier. The night in between is an hour short, so 9am
    // to 9am is only 23 hours.
    EXPECT_EQ(dateTokens(QStringLiteral("9am")), (QStringList{QStringLiteral("9am|259|") + iso("2026-03-29 09:00")}));
}

TEST_F(ParserTest, PreferredDateTakesTimesWithoutADay)
{
    // The preferred date gives only its day, 2 April; the typed time replaces its 08:00. "12/24"
    // without a year does not count as a day here, so it also lands on 2 April, while "dec 24",
    // "friday", "today" and the dates with a year keep their own.
    struct Case {
        const char *text;
        const char *when;
    } cases[] = {
        {"5pm", "2026-04-02 17:00"},
        {"12/24 5pm", "2026-04-02 17:00"},
        {"friday 5pm", "2026-03-27 17:00"},
        {"today 5pm", "2026-03-27 17:00"},
        {"dec 24 5pm", "2026-12-24 17:00"},
        {"12/24/2027 5pm", "2027-12-24 17:00"},
        {"2027-12-24 5pm", "2027-12-24 17:00"},
    };
    for (const Case &c : cases) {
        parser.setPreferredDate(local("2026-04-02 08:00"));
        const QStringList tokens = dateTokens(QString::fromLatin1(c.text));
        ASSERT_EQ(tokens.size(), 1) << c.text;
        EXPECT_EQ(tokens[0], QStringLiteral("%1|259|%2").arg(QLatin1String(c.text), iso(c.when))) << c.text;
    }
    parser.setPreferredDate(std::nullopt);
    // Called directly, the rule hands back the found date unchanged when no preferred date is set.
    // With one set but no date found, as below, the result is empty and not the preferred day.
    EXPECT_EQ(parser.preferredDateForStringAndDate(QStringLiteral("5pm"), local("2026-03-27 17:00")),
              local("2026-03-27 17:00"));
    parser.setPreferredDate(local("2026-04-02 08:00"));
    EXPECT_FALSE(parser.preferredDateForStringAndDate(QStringLiteral("5pm"), std::nullopt));
}

TEST_F(ParserTest, DurationPhrases)
{
    auto durations = [&](const char *text) {
        return tokensOf(QString::fromLatin1(text), [](NLParser &p) { p.tokenizeDurationUsingTokenType(DURATION); });
    };
    EXPECT_EQ(durations("nap for 90 minutes"),
              (QStringList{QStringLiteral("nap|0|"), QStringLiteral(" for 90 minutes|262|minute=90")}));
    // Whole counts stay in their own unit, while fractional ones become minutes: 1.5 hours is 1.5
    // * 60 = 90 and 2.5 days is 2.5 * 1440 = 3600. A word that is no number, as in "some hours",
    // still makes a phrase, with its unit set to 0.
    struct Case {
        const char *text;
        const char *value;
    } cases[] = {
        {"nap for 1.5 hours", "minute=90"}, {"nap for 2 hrs", "hour=2"},      {"trip for two days", "day=2"},
        {"trip for 2.5 days", "minute=3600"}, {"trip for 3 wks", "weekOfMonth=3"}, {"stay for 2 months", "month=2"},
        {"stay for 1 mo.", "month=1"},      {"away for 2 yrs", "year=2"},       {"nap FOR 20 MIN", "minute=20"},
        {"nap for some hours", "hour=0"},
    };
    for (const Case &c : cases) {
        const QStringList tokens = durations(c.text);
        ASSERT_EQ(tokens.size(), 2) << c.text;
        EXPECT_TRUE(tokens[1].endsWith(QStringLiteral("|262|") + QLatin1String(c.value))) << c.text << " " << tokens[1].toStdString();
    }
    // One phrase per parse; the rest stays text.
    EXPECT_EQ(durations("work for 2 hours for 3 days"),
              (QStringList{QStringLiteral("work|0|"), QStringLiteral(" for 2 hours|262|hour=2"),
                           QStringLiteral(" for 3 days|0|")}));
    // The pattern wants a space before "for".
    EXPECT_EQ(durations("for 2 hours nap"), (QStringList{QStringLiteral("for 2 hours nap|0|")}));
    // A count no calendar unit takes stays text (a fuzzed entry's count overflowed the conversion).
    for (const char *text : {"dinner for 3333333333333333333333333333333 hours", "trip for 1.5e30 days",
                             "stay for 2000000 years"})
        EXPECT_EQ(durations(text), (QStringList{QString::fromLatin1(text) + QStringLiteral("|0|")})) << text;
}

TEST_F(ParserTest, ExpressionTokensWithAndWithoutTheStopFlag)
{
    // The two phrases differ in case and spacing. The star applies to the space before it, so one
    // space or two both match, and letter case is ignored.
    auto remind = [&](bool stop) {
        return tokensOf(QStringLiteral("remind me and Remind  me"), [stop](NLParser &p) {
            p.tokenizeExprUsingTokenTypeWithPatternStopAfterFirstMatch(REMIND_ME, QStringLiteral("remind *me"), stop);
        });
    };
    EXPECT_EQ(remind(true), (QStringList{QStringLiteral("remind me|263|"), QStringLiteral(" and Remind  me|0|")}));
    EXPECT_EQ(remind(false), (QStringList{QStringLiteral("remind me|263|"), QStringLiteral(" and |0|"),
                                          QStringLiteral("Remind  me|263|")}));
    // A pattern that does not compile leaves the tokens as they are.
    EXPECT_EQ(tokensOf(QStringLiteral("remind me"),
                       [](NLParser &p) {
                           p.tokenizeExprUsingTokenTypeWithPatternStopAfterFirstMatch(REMIND_ME, QStringLiteral("(("), false);
                       }),
              (QStringList{QStringLiteral("remind me|0|")}));
}

TEST(NLParserWords, Tables)
{
    // A leading number is read and whatever follows it ignored, so "2nd" is 2 and " .5h" is 0.5. A
    // negative count and one too large for a float give 0, so the result alone does not tell them
    // from a typed "0".
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral("2.5")), 2.5f);
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral("three")), 3.0f);
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral("two")), 2.0f);
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral("2nd")), 2.0f);
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral(" .5h")), 0.5f);
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral("0")), 0.0f);
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral("-2")), 0.0f);
    EXPECT_FLOAT_EQ(NLParser::floatFromText(QStringLiteral("1e400")), 0.0f);
    EXPECT_EQ(NLParser::digitFromWord(QStringLiteral("Nine")), 9);
    EXPECT_EQ(NLParser::digitFromWord(QStringLiteral("Ten")), 0);
    // The ForString lookups accept longer words by their opening letters: "summer" shares only
    // "su" with sunday. The abbreviation lookups return a null string, not just an empty one, when
    // they find no match; "ma", which opens both march and may, is such a case.
    EXPECT_EQ(NLParser::weekdayForString(QStringLiteral("summer")), QStringLiteral("sunday"));
    EXPECT_EQ(NLParser::weekdayForAbbreviation(QStringLiteral("THU")), QStringLiteral("thursday"));
    EXPECT_TRUE(NLParser::weekdayForAbbreviation(QStringLiteral("x")).isNull());
    EXPECT_EQ(NLParser::monthNameForString(QStringLiteral("mayor")), QStringLiteral("may"));
    EXPECT_EQ(NLParser::monthNameForAbbreviation(QStringLiteral("Sept")), QStringLiteral("september"));
    EXPECT_TRUE(NLParser::monthNameForAbbreviation(QStringLiteral("ma")).isNull());
}

TEST(NLParserWords, DayNamesFollowTheClockInTheDefaultZone)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Stockholm"));
    // On a Saturday or Sunday the weekend day is today and the next weekday is Monday; on the
    // Tuesday it is the reverse, with Saturday ahead. The trailing space is part of each result.
    // In the last case 00:30 in Stockholm is 23:30 on the 27th in UTC.
    struct Case {
        const char *now;
        const char *day, *weekday, *weekend;
    } cases[] = {
        {"2026-03-29 10:00", "Sunday", "next Monday ", "today "},
        {"2026-03-31 10:00", "Tuesday", "today ", "next Saturday "},
        {"2026-03-28 10:00", "Saturday", "next Monday ", "today "},
        {"2026-03-28 00:30", "Saturday", "next Monday ", "today "}, // still Friday in UTC
    };
    for (const Case &c : cases) {
        km::test::TestClock clock(local(c.now).seconds());
        EXPECT_EQ(NLParser::thisDayName(), QLatin1String(c.day)) << c.now;
        EXPECT_EQ(NLParser::nextWeekday(), QLatin1String(c.weekday)) << c.now;
        EXPECT_EQ(NLParser::nextWeekendDay(), QLatin1String(c.weekend)) << c.now;
    }
}

TEST(NLParserWords, SharedFormattersAreFixedEnglishInTheDefaultZone)
{
    // The pin also sets a German locale, where December is shortened to "Dez"; the formatters must
    // still print "Dec" and "PM".
    km::test::TimeZonePin pin(QStringLiteral("America/New_York"), QStringLiteral("de_DE"));
    // The zone is named because local() defaults to Stockholm, where 17:30 is 11:30 in New York
    // and would print as AM.
    const km::Date d = local("2026-12-21 17:30", "America/New_York");
    EXPECT_EQ(NLParser::sharedDateFormatter().stringFromDate(d), QStringLiteral("Dec 21, 2026"));
    EXPECT_EQ(NLParser::sharedDateTimeFormatter().stringFromDate(d), QStringLiteral("Dec 21, 2026 05:30PM"));
    // Equal addresses show that calls share one formatter.
    EXPECT_EQ(&NLParser::sharedDateFormatter(), &NLParser::sharedDateFormatter());
}
