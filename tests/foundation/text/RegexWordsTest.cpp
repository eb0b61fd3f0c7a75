/*
 * Runs pattern search, template replacement and word splitting on short QStrings and checks the
 * results by position and by text. Positions and lengths count UTF-16 units, so each result can be
 * cut out of the source string again. Both halves take a part of the text to work on and report
 * positions in the whole text. A bad pattern or an empty text leads to empty results that the
 * caller can test for.
 */
#include "foundation/text/Regex.h"
#include "foundation/text/WordEnumerator.h"

#include <gtest/gtest.h>

using km::text::Regex;
using km::text::WordEnumerator;

TEST(Regex, CaseInsensitiveMatchesWithGroupsInUtf16Units)
{
    const Regex re(QStringLiteral("( +for +)([^ ]+)( *)(hours?)"), Regex::CaseInsensitive);
    ASSERT_TRUE(re.isValid());
    // The emoji is two UTF-16 units; locations count them both.
    const QString text = QStringLiteral("\U0001F600 nap FOR 2 Hours");
    const auto m = re.firstMatch(text);
    ASSERT_TRUE(m);
    // Units 0 and 1 hold the emoji, 2 a space and 3 to 5 "nap", so the space that opens group 1 is
    // unit 6.
    EXPECT_EQ(m->location, 6);
    EXPECT_EQ(m->captured(text), QStringLiteral(" FOR 2 Hours"));
    EXPECT_EQ(m->captured(text, 2), QStringLiteral("2"));
    // The whole match is group 0 and is not counted; only the four bracketed groups are.
    EXPECT_EQ(m->groupCount(), 4);
    EXPECT_FALSE(Regex(QStringLiteral("for")).hasMatch(QStringLiteral("FOR")));
}

TEST(Regex, SearchStaysInsideTheRangeAndAnchorsToIt)
{
    const Regex re(QStringLiteral("^ab"));
    const QString text = QStringLiteral("xxabyyab");
    const auto all = re.matches(text, 2, 4);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].location, 2);
    // Taken as start 3 and length 4, the range holds "byya": the first "ab" starts before it and
    // the second ends after it.
    EXPECT_TRUE(Regex(QStringLiteral("ab")).matches(text, 3, 4).empty());
    EXPECT_TRUE(re.matches(text, 5, 10).empty()); // range outside the text: nothing
}

TEST(Regex, UnicodeWordBoundaries)
{
    // With the Unicode word rules "can't" is one word, so \b does not fall after "can".
    const QString text = QStringLiteral("can't");
    // By the plain rule an apostrophe is no word character, so a boundary falls between "n" and
    // it.
    EXPECT_TRUE(Regex(QStringLiteral("can\\b")).hasMatch(text));
    EXPECT_FALSE(Regex(QStringLiteral("can\\b"), Regex::UnicodeWordBoundaries).hasMatch(text));
}

TEST(Regex, ReplaceWithGroupTemplates)
{
    const Regex re(QStringLiteral("(\\d+)h"), Regex::CaseInsensitive);
    // The group number ends at the colon, so "10H" gives "10" followed by ":00".
    EXPECT_EQ(re.replaceAll(QStringLiteral("at 10H or 11h"), QStringLiteral("$1:00")), QStringLiteral("at 10:00 or 11:00"));
    EXPECT_EQ(re.replaceFirst(QStringLiteral("at 10H or 11h"), QStringLiteral("[$1]")), QStringLiteral("at [10] or 11h"));
    EXPECT_EQ(re.replaceAll(QStringLiteral("none here"), QStringLiteral("$1")), QStringLiteral("none here"));
    // The template is \$$1 once C++ has read the literal: an escaped dollar sign, then group 1.
    EXPECT_EQ(re.replaceAll(QStringLiteral("5h"), QStringLiteral("\\$$1")), QStringLiteral("$5"));
}

TEST(Regex, PatternThatDoesNotCompileFindsNothing)
{
    // The last parenthesis is not closed, which makes the pattern invalid; the object can still be
    // used.
    const Regex re(QStringLiteral("[^]]("));
    EXPECT_FALSE(re.isValid());
    EXPECT_FALSE(re.errorString().isEmpty());
    EXPECT_TRUE(re.matches(QStringLiteral("anything")).empty());
    EXPECT_EQ(re.replaceAll(QStringLiteral("anything"), QStringLiteral("x")), QStringLiteral("anything"));
}

TEST(WordEnumerator, WordsWithEnclosingRanges)
{
    const QString text = QStringLiteral("  Lunch, with Bob!  ");
    const auto words = WordEnumerator(QLocale(QStringLiteral("en_US"))).words(text);
    ASSERT_EQ(words.size(), 3u);
    auto sub = [&](qsizetype a, qsizetype l) { return text.mid(a, l); };
    EXPECT_EQ(sub(words[0].location, words[0].length), QStringLiteral("Lunch"));
    // Enclosing ranges adjoin: the first takes the leading blanks, and each runs up to the next
    // word. Here they are 9, 5 and 6 units, together the 20 of the text.
    EXPECT_EQ(sub(words[0].enclosingLocation, words[0].enclosingLength), QStringLiteral("  Lunch, "));
    EXPECT_EQ(sub(words[1].enclosingLocation, words[1].enclosingLength), QStringLiteral("with "));
    EXPECT_EQ(sub(words[2].location, words[2].length), QStringLiteral("Bob"));
    EXPECT_EQ(sub(words[2].enclosingLocation, words[2].enclosingLength), QStringLiteral("Bob!  "));
}

TEST(WordEnumerator, RangeAndNumbersAndApostrophes)
{
    const QString text = QStringLiteral("skip this: don't 42 \U0001F600 ok");
    // Unit 11 is the "d" of "don't", so "skip this: " lies outside the range and must not show up
    // in the first enclosing range either.
    const auto words = WordEnumerator(QLocale(QStringLiteral("en_US"))).words(text, 11);
    QStringList seen;
    for (const auto &w : words)
        seen << text.mid(w.location, w.length);
    // A number counts as a word, the emoji does not; it falls into an enclosing range instead.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("don't"), QStringLiteral("42"), QStringLiteral("ok")}));
    EXPECT_EQ(words.front().enclosingLocation, 11);
    EXPECT_EQ(words.back().enclosingLocation + words.back().enclosingLength, text.size());
    EXPECT_TRUE(WordEnumerator().words(QString()).empty());
}
