// Parsing, printing, and evaluation over plain values.
#include "platform/base/Date.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/TextMatching.h"

#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace km::pred {
namespace {

// Pins the shape of parsed trees and the raw integer behind each enumerator. The casts to int are
// deliberate: renumbering an enum fails here even if the parser still builds the right tree.
TEST(PredicateFormat, ParsesTheTreeWithPlatformNumbers)
{
    km::Error e;
    // && binds tighter than ||, so the root is an Or holding the And and "x <> 3". The And in turn
    // holds the ANY comparison and the Not around "calendar == nil".
    const Predicate p = Predicate::parse(u"ANY tags.title BEGINSWITH[cd] %@ && !(calendar == nil) || x <> 3", {QStringLiteral("a")}, &e);
    ASSERT_FALSE(p.isNull()) << e.toString().toStdString();
    ASSERT_EQ(p.kind(), Predicate::Kind::Or);
    EXPECT_EQ(int(p.compoundType()), 2);
    const Predicate a = p.subpredicates().at(0);
    ASSERT_EQ(a.kind(), Predicate::Kind::And);
    const Predicate c = a.subpredicates().at(0);
    EXPECT_EQ(int(c.op()), 8);
    EXPECT_EQ(int(c.modifier()), 2);
    EXPECT_EQ(c.options(), CaseInsensitive | DiacriticInsensitive);
    EXPECT_EQ(int(c.left().kind()), 3);
    EXPECT_EQ(c.left().keyPath(), QStringLiteral("tags.title"));
    EXPECT_EQ(int(c.right().kind()), 0);
    EXPECT_EQ(a.subpredicates().at(1).kind(), Predicate::Kind::Not);
    EXPECT_TRUE(a.subpredicates().at(1).subpredicates().at(0).right().constantValueIsNil());
    EXPECT_EQ(int(p.subpredicates().at(1).op()), 5);

    const Predicate agg = Predicate::parse(u"count IN {1, 2}");
    EXPECT_EQ(int(agg.right().kind()), 14);
    EXPECT_EQ(int(agg.op()), 10);
    EXPECT_EQ(int(Predicate::parse(u"x BETWEEN {1, 2}").op()), 100);
    EXPECT_EQ(int(Predicate::parse(u"self IN %@", {QVariant(QVariantList{})}).left().kind()), 1);
    EXPECT_EQ(int(Predicate::parse(u"x CONTAINS 'a'").op()), 99);
    EXPECT_EQ(int(Predicate::parse(u"x myCompare: 'a'").op()), 11);
    EXPECT_EQ(Predicate::parse(u"x myCompare: 'a'").customSelector(), QStringLiteral("myCompare:"));
    // Named comparisons: readers of stored predicates ask whether a name is known.
    EXPECT_FALSE(hasCustomComparison(QStringLiteral("myCompare:")));
    // A named comparison is looked up when the predicate is evaluated, not when it is parsed: the
    // same text parsed above without the name being known.
    registerCustomComparison(QStringLiteral("myCompare:"), [](const QVariant &, const QVariant &) { return true; });
    EXPECT_TRUE(hasCustomComparison(QStringLiteral("myCompare:")));
    // The map is empty and the callback ignores its operands, so a true result can come from
    // nothing but the registered function.
    EXPECT_TRUE(Predicate::parse(u"x myCompare: 'a'").evaluate(QVariantMap()));
    // The registry is keyed by name and outlives the predicates that use it. Removing the name
    // restores the state for other tests, and the unknown name then evaluates to false instead of
    // failing.
    unregisterCustomComparison(QStringLiteral("myCompare:"));
    EXPECT_FALSE(hasCustomComparison(QStringLiteral("myCompare:")));
    EXPECT_FALSE(Predicate::parse(u"x myCompare: 'a'").evaluate(QVariantMap()));
    // NONE is NOT ANY; SELF.key is the key path.
    const Predicate none = Predicate::parse(u"NONE tags.title == 'x'");
    EXPECT_EQ(none, Predicate::notOf(Predicate::parse(u"ANY tags.title == 'x'")));
    EXPECT_EQ(Predicate::parse(u"SELF.rootItem == nil"), Predicate::parse(u"rootItem == nil"));
    // Parenthesised right-hand side, as in "calendar IN (%@)".
    const Predicate in = Predicate::parse(u"calendar IN (%@)", {QVariant(QVariantList{1, 2})});
    ASSERT_FALSE(in.isNull());
    EXPECT_EQ(in.right().constantValue(), QVariant(QVariantList{1, 2}));
    // Keywords are case-insensitive; '#' escapes a reserved word used as a key.
    EXPECT_EQ(Predicate::parse(u"#in == 1 and x beginswith[c] 'a'").subpredicates().at(0).left().keyPath(), QStringLiteral("in"));
}

// Arguments are taken from left to right, and %K uses one up just as a value specifier does: seven
// specifiers here, seven arguments.
TEST(PredicateFormat, ArgumentsBecomeTypedConstants)
{
    const Predicate p = Predicate::parse(u"a == %@ AND b == %d AND c == %ld AND d == %u AND e == %f AND %K == %s",
                                         {QStringLiteral("s"), 7, qlonglong(1) << 40, 3u, 2.5, QStringLiteral("f.g"), QStringLiteral("t")});
    ASSERT_FALSE(p.isNull());
    const auto s = p.subpredicates();
    EXPECT_EQ(s[0].right().constantValue().typeId(), QMetaType::QString);
    EXPECT_EQ(s[1].right().constantValue(), QVariant(qlonglong(7)));
    // 1 << 40 does not fit in 32 bits, so a %ld argument narrowed to int on its way would show up
    // here.
    EXPECT_EQ(s[2].right().constantValue(), QVariant(qlonglong(1) << 40));
    EXPECT_EQ(s[3].right().constantValue(), QVariant(qlonglong(3)));
    EXPECT_EQ(s[4].right().constantValue(), QVariant(2.5));
    EXPECT_EQ(s[5].left().keyPath(), QStringLiteral("f.g"));
    // Quoted specifiers are text.
    EXPECT_EQ(Predicate::parse(u"a == '%@'").right().constantValue(), QVariant(QStringLiteral("%@")));
}

// Parsing the same format again gives each call its own arguments, however close to the last ones
// (the parser keeps what it parsed, by format and arguments): the same as a format parsed once.
TEST(PredicateFormat, ReparsedFormatsTakeTheirOwnArguments)
{
    // The values are picked to be easily mistaken for one another: 1 as int, long long, unsigned,
    // double and bool, zero with both signs, "1" as text, bytes and a list, and two lists that
    // differ in the integer type of one element. A lookup of kept results that compared arguments
    // by plain equality would mix some of them up.
    const QVariantList values = {
        QVariant(1), QVariant(qlonglong(1)), QVariant(1u), QVariant(1.0), QVariant(true), QVariant(0.0), QVariant(-0.0),
        QVariant::fromValue(km::Date(1.0)), QVariant::fromValue(km::Date(-0.0)), QVariant(QStringLiteral("1")),
        QVariant(QStringLiteral("1 ")), QVariant(QByteArray("1")), QVariant(QUrl(QStringLiteral("x:1"))),
        QVariant(QVariantList{1, 2}), QVariant(QVariantList{1, qlonglong(2)}), QVariant(QStringList{QStringLiteral("1")}),
        QVariant(), QVariant::fromValue(nullptr)};
    // 0.0 == -0.0 holds, so equality cannot tell them apart. The sign bit can, for doubles and for
    // the seconds of a date.
    const auto bits = [](const QVariant &v) {
        const double d = v.typeId() == qMetaTypeId<km::Date>() ? v.value<km::Date>().seconds() : v.toDouble();
        return std::signbit(d);
    };
    // Numbers the reference formats, so that each of the 648 passes (2 rounds of 18 by 18 values)
    // parses a text not used before and cannot be answered from an earlier parse.
    int once = 0;
    // The second round repeats each pair after all the others have been parsed, so it also meets
    // formats and arguments that were seen before.
    for (int round = 0; round < 2; ++round)
        for (qsizetype i = 0; i < values.size(); ++i)
            for (qsizetype j = 0; j < values.size(); ++j) {
                SCOPED_TRACE(std::to_string(i) + " then " + std::to_string(j));
                // Parsed just before b with the same format and key. The value is then the one
                // argument that can differ, and when i equals j nothing does.
                const Predicate a = Predicate::parse(u"%K == %@", {QStringLiteral("k%1").arg(i), values[i]});
                const Predicate b = Predicate::parse(u"%K == %@", {QStringLiteral("k%1").arg(i), values[j]});
                // QString::arg fills in %1 and leaves %K and %@ for the parser. The unique "once"
                // term makes the text new, and the comparison of interest is then taken out of the
                // And as its first child.
                const Predicate fresh = Predicate::parse(QStringLiteral("%K == %@ AND once%1 == nil").arg(++once),
                                                         {QStringLiteral("k%1").arg(i), values[j]})
                                            .subpredicates()
                                            .value(0);
                ASSERT_FALSE(b.isNull());
                ASSERT_FALSE(fresh.isNull());
                EXPECT_EQ(b.left().keyPath(), QStringLiteral("k%1").arg(i));
                const QVariant got = b.right().constantValue(), want = fresh.right().constantValue();
                // Types are compared apart from values because QVariant counts numbers of
                // different types, such as 1 and 1.0, as equal.
                EXPECT_EQ(got.metaType(), want.metaType());
                EXPECT_EQ(b.format(), fresh.format());
                // Whether b equals a must not depend on how b was obtained: the freshly parsed
                // predicate has to give the same answer, be it true or false.
                EXPECT_EQ(b == a, fresh == a);
                if (got.typeId() == QMetaType::Double || got.typeId() == qMetaTypeId<km::Date>()) {
                    EXPECT_EQ(bits(got), bits(want));
                }
                if (got.typeId() == QMetaType::QVariantList) {
                    // Looks at the second element, where the two integer lists differ: int 2 in
                    // one and long long 2 in the other. The outer type is the same for both.
                    EXPECT_EQ(got.toList().value(1).metaType(), want.toList().value(1).metaType());
                }
            }
}

TEST(PredicateFormat, BadInputGivesAnErrorNotACrash)
{
    struct Bad {
        const char16_t *format;
        QVariantList args;
        int code;
    };
    // SyntaxError stands for text that is wrong whatever the arguments are, ArgumentError for an
    // argument that is missing or does not suit its specifier. A %K argument has to be a key path,
    // so 5, "a b" and text with a semicolon are refused instead of being pasted into the format.
    const QList<Bad> bad = {
        {u"", {}, SyntaxError},
        {u"title ==", {}, SyntaxError},
        {u"title == 'abc", {}, SyntaxError},
        {u"AND", {}, SyntaxError},
        {u"title IN", {}, SyntaxError},
        {u"a == 1 b == 2", {}, SyntaxError},
        {u"a ==[q] 1", {}, SyntaxError},
        {u"a == %@", {}, ArgumentError},
        {u"%K == 1", {5}, ArgumentError},
        {u"%K == 1", {QStringLiteral("a b")}, ArgumentError},
        {u"%K == 1", {QStringLiteral("a; DROP TABLE x")}, ArgumentError},
        {u"a == %d", {QStringLiteral("x")}, ArgumentError},
        {u"a == %%", {}, SyntaxError},
        {u"a == CAST(1, \"NSBogus\")", {}, SyntaxError},
        {u"SUBQUERY(x, y, z == 1).@count > 0", {}, SyntaxError},
        {u"a == \u00a7", {}, SyntaxError},
        // Digits outside ASCII are no numbers (and must not stall the tokenizer).
        {u"a == \u0667", {}, SyntaxError},
        {u"a < .\u06f7", {}, SyntaxError},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(QString::fromUtf16(b.format).toStdString());
        // A new error for each case, so a code left by the previous one cannot satisfy the checks.
        km::Error e;
        EXPECT_TRUE(Predicate::parse(b.format, b.args, &e).isNull());
        EXPECT_EQ(e.domain(), kPredicateErrorDomain);
        EXPECT_EQ(e.code(), b.code) << e.toString().toStdString();
    }
    // Deep nesting is refused, not a stack overflow.
    km::Error e;
    // 5000 parentheses are refused and 50 are accepted, which puts the nesting limit somewhere
    // between. Raising it trades against the stack that the recursion uses.
    EXPECT_TRUE(Predicate::parse(QString(5000, QLatin1Char('(')) + QStringLiteral("a == 1") + QString(5000, QLatin1Char(')')), {}, &e).isNull());
    EXPECT_FALSE(e.isNull());
    EXPECT_FALSE(Predicate::parse(QString(50, QLatin1Char('(')) + QStringLiteral("a == 1") + QString(50, QLatin1Char(')'))).isNull());
    // A run of NOT operators nests without any parenthesis, so it needs to be counted as well. 300
    // are too many, while the round-trip test below relies on 110 being accepted.
    EXPECT_TRUE(Predicate::parse(QString(300, QLatin1Char('!')) + QStringLiteral("a == 1"), {}, &e).isNull());
    EXPECT_EQ(e.code(), SyntaxError);

    // A parenthesis opens a predicate or an expression; nested SUBQUERYs inside parentheses must not
    // make the parser retry the same text exponentially often (this input once ran for minutes).
    QString nested = QStringLiteral("$t.x == 1");
    // Six levels of 12 parentheses put 72 openings before the innermost comparison. If each were
    // tried first as a predicate and then again as an expression, the work could double 72 times
    // over.
    for (int level = 0; level < 6; ++level)
        nested = QString(12, QLatin1Char('(')) + QStringLiteral("SUBQUERY(tags, $t, ") + nested + QStringLiteral(").@count > 0") +
                 QString(12, QLatin1Char(')'));
    const Predicate deep = Predicate::parse(nested, {}, &e);
    ASSERT_FALSE(deep.isNull()) << e.toString().toStdString();
    // ".@count" is a key path applied to the subquery, so the subquery is the operand of the left
    // side and not the left side itself.
    EXPECT_EQ(deep.left().operand().kind(), ExprKind::Subquery);
    // Drops the last parenthesis and leaves a dangling operator, so the error comes at the very
    // end of the text. Failing has to be as quick as succeeding, since it is failure that tempts a
    // parser to go back and retry.
    EXPECT_TRUE(Predicate::parse(nested.chopped(1) + QStringLiteral(" =="), {}, &e).isNull());
    EXPECT_EQ(e.code(), SyntaxError);
}

// Arguments count as deep as they print: each list one level, a date, a URL and NaN (a CAST) two,
// other values one. At the deepest nesting a plain value allows, those refuse and others pass.
TEST(PredicateFormat, ArgumentsCountAsDeepAsTheyPrint)
{
    // Wraps the leaf in the given number of one-element lists; with 0 it comes back unchanged.
    const auto nestedIn = [](const QVariant &leaf, int lists) {
        QVariant v = leaf;
        for (int i = 0; i < lists; ++i)
            v = QVariantList{v};
        return v;
    };
    const auto parses = [](const QVariant &argument) { return !Predicate::parse(u"x IN %@", {argument}).isNull(); };
    // The limit is found by probing, so this test need not change when the limit does. The loop
    // tries one list more than the last accepted depth and leaves deepest at the last depth that
    // parsed.
    int deepest = 0;
    while (deepest < 1000 && parses(nestedIn(1, deepest + 1)))
        ++deepest;
    ASSERT_GT(deepest, 100);
    // Reaching 1000 would mean that the loop gave up without meeting a limit, and the checks below
    // would then prove nothing.
    ASSERT_LT(deepest, 1000);
    // Each of these takes one level more than the plain 1 used for probing, so the same number of
    // lists now goes one too deep. The string list counts as a list plus the string inside it.
    for (const QVariant &deeper : {QVariant::fromValue(km::Date(0)), QVariant(QUrl(QStringLiteral("https://a.example"))),
                                   QVariant(std::nan("")), QVariant(QStringList{QStringLiteral("a")})})
        EXPECT_FALSE(parses(nestedIn(deeper, deepest))) << deeper.typeName();
    // A string list with content is itself a list, so it gets one wrapper fewer: deepest - 1
    // lists, its own level and then "a" come to the same depth as a plain value in deepest lists.
    // An empty one has nothing inside and takes the full number.
    for (const QVariant &plain : {QVariant(1.5), QVariant(QStringLiteral("a")), QVariant(QStringList{}), QVariant(),
                                  QVariant(QStringList{QStringLiteral("a")})})
        EXPECT_TRUE(parses(nestedIn(plain, plain.typeId() == QMetaType::QStringList && !plain.toStringList().isEmpty() ? deepest - 1 : deepest)))
            << plain.typeName();
}

TEST(PredicateFormat, PrintingRoundTripsTrees)
{
    // Covers shapes a printer could lose: an empty And, an Or with one child, and an And inside an
    // And that must not be merged. The string is given its length, 11 UTF-16 units with the emoji
    // as two, because it holds a NUL that would otherwise end it. The smallest 64-bit integer is
    // written as a subtraction because its magnitude does not fit in a signed literal.
    const QList<Predicate> trees = {
        Predicate::andOf({}),
        Predicate::orOf({Predicate::parse(u"a == 1")}),
        Predicate::andOf({Predicate::parse(u"a == 1"), Predicate::andOf({Predicate::parse(u"b == 2"), Predicate::parse(u"c == 3")})}),
        Predicate::notOf(Predicate::orOf({Predicate::parse(u"a == 1"), Predicate::truePredicate()})),
        Predicate::comparison(Expression::keyPath(QStringLiteral("d")), Op::Less, Expression::constant(QVariant::fromValue(km::Date(0.1)))),
        Predicate::comparison(Expression::keyPath(QStringLiteral("u")), Op::Equal,
                              Expression::constant(QUrl(QStringLiteral("x-coredata://A-B/KMProject/p12")))),
        Predicate::comparison(Expression::keyPath(QStringLiteral("s")), Op::Equal,
                              Expression::constant(QString::fromUtf16(u"q\"'\\\n\t\0\u0001\u00e9\U0001F600", 11))),
        Predicate::comparison(Expression::keyPath(QStringLiteral("n")), Op::In,
                              Expression::constant(QVariantList{1, 2.0, -3.25e-10, true, QVariant(), QStringLiteral("x"), 1e300})),
        Predicate::comparison(Expression::keyPath(QStringLiteral("and.or")), Op::Like, Expression::constant(QStringLiteral("*")),
                              Modifier::All, CaseInsensitive | DiacriticInsensitive | Normalized),
        Predicate::custom(Expression::keyPath(QStringLiteral("a")), Expression::constant(1), QStringLiteral("odd selector")),
        Predicate::comparison(Expression::keyPath(QStringLiteral("@count"),
                                                  Expression::subquery(Expression::keyPath(QStringLiteral("x")), QStringLiteral("v"),
                                                                       Predicate::parse(u"$v.y == 1 OR $v.z == 2"))),
                              Op::Greater, Expression::constant(0)),
        Predicate::comparison(Expression::function(QStringLiteral("sum:"), {Expression::keyPath(QStringLiteral("a"))}), Op::Equal,
                              Expression::constant(qlonglong(-9223372036854775807LL - 1))),
        Predicate::parse(u"NOT()"),
        // Printed NOTs cost the parser no more nesting than the text they came from.
        Predicate::parse(QStringLiteral("n = 0 || NOT") + QString(110, QLatin1Char('!')) + QStringLiteral(" SELF IN $v")),
        Predicate::parse(QString(60, QLatin1Char('!')) + QStringLiteral("(") + QString(60, QLatin1Char('(')) + QStringLiteral("a == 1 OR NONE b == 2") +
                         QString(61, QLatin1Char(')'))),
    };
    for (const Predicate &p : trees) {
        SCOPED_TRACE(p.format().toStdString());
        ASSERT_FALSE(p.isNull());
        km::Error e;
        // Parsed without arguments: the printed text has to carry its constants, dates and URLs
        // inline.
        const Predicate back = Predicate::parse(p.format(), {}, &e);
        // Trees are compared, not texts, so a change of grouping that prints alike would still be
        // noticed.
        EXPECT_EQ(back, p) << back.format().toStdString() << " " << e.toString().toStdString();
    }
}

TEST(PredicateEvaluate, PlainValuesAndMaps)
{
    const QVariantMap tag{{QStringLiteral("title"), QStringLiteral("\u00c9t\u00e9")}, {QStringLiteral("n"), 3}};
    EXPECT_TRUE(Predicate::parse(u"title beginswith[cd] %@", {QStringLiteral("ete")}).evaluate(tag));
    // With [c] alone the accents still count, so "ete" is no prefix of the title. The line before
    // passes because [cd] folds both case and accents.
    EXPECT_FALSE(Predicate::parse(u"title beginswith[c] %@", {QStringLiteral("ete")}).evaluate(tag));
    // A key the map lacks reads as nil, and an integer equals a double of the same value.
    EXPECT_TRUE(Predicate::parse(u"n == 3.0 AND n > 2 AND n != nil AND missing == nil").evaluate(tag));
    EXPECT_TRUE(Predicate::parse(u"missing != 5").evaluate(tag)); // nil != 5
    // Ordering against nil is false, although "missing != 5" just above is true. The two operators
    // are therefore not interchangeable for absent values.
    EXPECT_FALSE(Predicate::parse(u"missing < 5").evaluate(tag));

    // Array filters evaluate strings as SELF.
    const Predicate notIn = Predicate::parse(u"NOT SELF IN %@", {QStringList{QStringLiteral("a"), QStringLiteral("b")}});
    EXPECT_FALSE(notIn.evaluate(QStringLiteral("a")));
    EXPECT_TRUE(notIn.evaluate(QStringLiteral("c")));

    // Nested maps and lists flatten; @count counts.
    const QVariantMap obj{{QStringLiteral("tags"), QVariantList{tag, QVariantMap{{QStringLiteral("title"), QStringLiteral("x")}}}},
                          {QStringLiteral("project"), QVariantMap{{QStringLiteral("title"), QStringLiteral("P")}}}};
    EXPECT_TRUE(Predicate::parse(u"ANY tags.title == 'x' AND tags.@count == 2 AND project.title == 'P'").evaluate(obj));
    EXPECT_TRUE(Predicate::parse(u"ALL tags.title LIKE '*' AND NOT (ANY tags.title == 'y')").evaluate(obj));
    // The first tag has n = 3 and is counted. The second has no n, and nil > 1 is false, so the
    // count is 1.
    EXPECT_TRUE(Predicate::parse(u"SUBQUERY(tags, $t, $t.n > 1).@count == 1").evaluate(obj));
    // Counting something absent gives nil and not 0.
    EXPECT_TRUE(Predicate::parse(u"nope.@count == nil").evaluate(obj));
    // A variable stays open through parsing and takes its value from the map given to evaluate, so
    // one predicate can be evaluated with different bindings.
    EXPECT_TRUE(Predicate::parse(u"$v == 4", {}).evaluate(obj, {{QStringLiteral("v"), 4}}));

    // Dates compare by time and against numbers as seconds.
    const QVariantMap ev{{QStringLiteral("d"), QVariant::fromValue(km::Date(100.5))}};
    EXPECT_TRUE(Predicate::parse(u"d == %@", {QVariant::fromValue(km::Date(100.5))}).evaluate(ev));
    // 100.5 seconds lies between the plain number 100 and the date made by the CAST of 101.
    EXPECT_TRUE(Predicate::parse(u"d > 100 AND d < CAST(101, \"NSDate\")").evaluate(ev));
    EXPECT_EQ(evaluateExpression(Predicate::parseExpression(u"max:(d)"), QVariantMap{{QStringLiteral("d"), QVariantList{3, 9, 4}}}),
              QVariant(9));
}

TEST(PredicateEvaluate, FoldingLikeAndMatches)
{
    EXPECT_EQ(foldString(QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9"), CaseInsensitive | DiacriticInsensitive), QStringLiteral("unicode"));
    // Case folding can change the length: the sharp s becomes "ss", so 6 characters turn into 7.
    // Positions in a folded string cannot be used in the original.
    EXPECT_EQ(foldString(QStringLiteral("Stra\u00dfe"), CaseInsensitive), QStringLiteral("strasse"));
    // The accent is a separate combining mark here, not part of the letter. It goes all the same,
    // and the U stays a capital because case folding was not asked for.
    EXPECT_EQ(foldString(QStringLiteral("U\u0308"), DiacriticInsensitive), QStringLiteral("U"));
    EXPECT_TRUE(likeMatch(QStringLiteral("abc"), QStringLiteral("a*c"), 0));
    // The pattern reads a\*c once C++ has handled its own escape. The backslash makes the star
    // literal, so it matches "a*c" but, on the next line, not "abc".
    EXPECT_TRUE(likeMatch(QStringLiteral("a*c"), QStringLiteral("a\\*c"), 0));
    EXPECT_FALSE(likeMatch(QStringLiteral("abc"), QStringLiteral("a\\*c"), 0));
    // The emoji takes two UTF-16 units, yet one "?" covers it: the wildcard stands for a code
    // point.
    EXPECT_TRUE(likeMatch(QStringLiteral("\U0001F600x"), QStringLiteral("?x"), 0));
    EXPECT_TRUE(likeMatch(QStringLiteral(""), QStringLiteral("***"), 0));
    // Thirty stars before a letter that never occurs: a matcher that backtracks into each star
    // would try a huge number of splits of the 2000 characters before it could answer false.
    EXPECT_FALSE(likeMatch(QString(2000, QLatin1Char('a')), QString(30, QLatin1Char('*')) + QLatin1Char('b'), 0));
    EXPECT_TRUE(regexMatch(QStringLiteral("one two"), QStringLiteral(".*\\btwo"), 0));
    EXPECT_FALSE(regexMatch(QStringLiteral("one two"), QStringLiteral("two"), 0)); // whole string only
    // A pattern that does not compile matches nothing, and no error is reported.
    EXPECT_FALSE(regexMatch(QStringLiteral("x"), QStringLiteral("(unclosed"), 0));
    EXPECT_TRUE(regexMatch(QStringLiteral("\u00c9T\u00c9"), QStringLiteral("\\p{Lu}+"), 0));
    EXPECT_TRUE(regexMatch(QStringLiteral("CAF\u00c9"), QStringLiteral("caf."), CaseInsensitive));
    // Code points and UTF-16 units order these differently: U+10000 is stored as a surrogate pair
    // beginning with 0xD800, which is below 0xFFFF. Comparing unit by unit would reverse the
    // result.
    EXPECT_LT(codePointCompare(QStringLiteral("\uffff"), QStringLiteral("\U00010000")), 0);
}

} // namespace
} // namespace km::pred
