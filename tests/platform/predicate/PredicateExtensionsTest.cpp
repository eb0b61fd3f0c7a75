// Tree queries and rewrites.
#include "PredicateFixture.h"

#include "platform/base/Log.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "support/TestContainer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace km::pred::test {
namespace {

// Each %@ in the format takes the next entry of args, so a list meant as one argument has to be
// wrapped in a QVariant of its own, as in QVariant(QVariantList{1}).
Predicate P(const char16_t *f, const QVariantList &args = {}) { return Predicate::parse(f, args); }

// Undoes what the fixture's object adapter does when it turns a reference into a URI. It keeps
// only a reference to the fixture, so the fixture has to outlive it; the tests pass it as a
// temporary for the length of one call.
class FixtureResolver : public KMPredicateObjectResolver {
public:
    explicit FixtureResolver(const Fixture &f) : m_f(f) {}
    QVariant objectWithURI(const QUrl &uri) const override
    {
        // test://Folder/<pk>; folder 3 is "deleted".
        const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (uri.scheme() != QLatin1String("test") || parts.size() != 1 || parts[0] == QLatin1String("3"))
            return QVariant();
        return m_f.ref(QStringLiteral("Folder"), parts[0].toLongLong());
    }

private:
    const Fixture &m_f;
};

TEST(PredicateExtensions, ObjectsAndUrisConvertBothWays)
{
    Fixture fx;
    // A null predicate goes in and comes out null in both directions, without the resolver having
    // anything to look up.
    EXPECT_TRUE(PredicateByReplacingManagedObjectWithURIForPredicate(Predicate()).isNull());
    EXPECT_TRUE(PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(Predicate(), FixtureResolver(fx)).isNull());

    const QVariant folder = fx.ref(QStringLiteral("Folder"), 1);
    // The AND has three children that the checks below reach by index: 0 is the NOT around a
    // single object, 1 a plain string comparison, 2 the IN with a list of objects.
    const Predicate p = P(u"NOT (folder == %@) AND title == 'x' AND folder IN %@",
                          {folder, QVariant(QVariantList{folder})});
    const Predicate withUri = PredicateByReplacingManagedObjectWithURIForPredicate(p);
    const Predicate notPart = withUri.subpredicates().at(0);
    ASSERT_EQ(notPart.kind(), Predicate::Kind::Not);
    EXPECT_EQ(notPart.subpredicates().at(0).right().constantValue(), QVariant(QUrl(QStringLiteral("test://Folder/1"))));
    // A collection of objects is left as it is.
    EXPECT_EQ(withUri.subpredicates().at(2), p.subpredicates().at(2));
    EXPECT_EQ(p.subpredicates().at(0).subpredicates().at(0).right().constantValue().value<TestRef>().pk, 1); // receiver unchanged

    const Predicate back = PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(withUri, FixtureResolver(fx));
    EXPECT_EQ(back, p);
    // A URI naming no object becomes nil.
    const Predicate gone = PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(
        P(u"folder == %@", {QUrl(QStringLiteral("test://Folder/3"))}), FixtureResolver(fx));
    // The comparison itself stays in place and only its constant turns nil, so a deleted object
    // doesn't remove the condition.
    EXPECT_TRUE(gone.right().constantValueIsNil());
    // Unsupported kinds give nil.
    EXPECT_TRUE(PredicateByReplacingManagedObjectWithURIForPredicate(Predicate::truePredicate()).isNull());
}

TEST(PredicateExtensions, KeyPathRewritesAndRemovals)
{
    const Predicate twoTitles = P(u"title == 'a' AND title BEGINSWITH[c] 'b'");
    // Both comparisons have title on the left, so both go. This function then keeps the emptied
    // AND, while the variant that takes a left expression returns null when nothing remains.
    const Predicate removed = predicateByRemovingSubpredicatesWithKeyPath(twoTitles, "title");
    EXPECT_EQ(removed.kind(), Predicate::Kind::And);
    EXPECT_TRUE(removed.subpredicates().isEmpty());
    EXPECT_TRUE(predicateByRemovingSubPredicateWithLeftExpression(twoTitles, Expression::keyPath(QStringLiteral("title"))).isNull());
    // The two removers also differ on a kind they don't handle: the first hands the predicate back
    // unchanged, the second returns null.
    const Predicate t = Predicate::truePredicate();
    EXPECT_EQ(predicateByRemovingSubpredicatesWithKeyPath(t, "title"), t);
    EXPECT_TRUE(predicateByRemovingSubPredicateWithLeftExpression(t, Expression::keyPath(QStringLiteral("title"))).isNull());
    // Removing the SELF comparison leaves an OR with one child; it isn't collapsed into the bare
    // comparison x == 1.
    EXPECT_EQ(predicateByRemovingSubpredicatesWithKeyPath(P(u"SELF IN %@ OR x == 1", {QVariant(QVariantList{})}), KMPredicateSelfExpression),
              Predicate::orOf({P(u"x == 1")}));

    // The SELF marker rewrites SELF; the same text as a string only rewrites key paths of that text.
    const Predicate selfIn = P(u"SELF IN %@ AND KMPredicateSelfExpression == 2", {QVariant(QVariantList{1})});
    EXPECT_EQ(predicateByReplacingKeyPathWithKeyPath(selfIn, KMPredicateSelfExpression, QStringLiteral("calendar")),
              P(u"calendar IN %@ AND KMPredicateSelfExpression == 2", {QVariant(QVariantList{1})}));
    EXPECT_EQ(predicateByReplacingKeyPathWithKeyPath(selfIn, QStringLiteral("KMPredicateSelfExpression"), QStringLiteral("x")),
              P(u"SELF IN %@ AND x == 2", {QVariant(QVariantList{1})}));
    // The key path is replaced on either side of a comparison: on the left in the first, on the
    // right in the second.
    EXPECT_EQ(predicateByReplacingKeyPathWithKeyPath(P(u"startDateInternal >= %@ AND %@ > startDateInternal", {1, 2}),
                                                     "startDateInternal", QStringLiteral("occurrenceDateInternal")),
              P(u"occurrenceDateInternal >= %@ AND %@ > occurrenceDateInternal", {1, 2}));

    // Only left sides go through the map. The a in 'y' == a stands on the right and stays, and c
    // has no entry, so it stays too.
    const QMap<QString, QString> map{{QStringLiteral("a"), QStringLiteral("b")}};
    EXPECT_EQ(predicateByReplacingLeftKeyPathsFromMapping(P(u"ANY a ==[c] 'x' OR 'y' == a OR c == 1"), map),
              P(u"ANY b ==[c] 'x' OR 'y' == a OR c == 1"));
    // An empty AND gives null here; it isn't returned as an empty AND.
    EXPECT_TRUE(predicateByReplacingLeftKeyPathsFromMapping(Predicate::andOf({}), map).isNull());
    // A mapped custom comparison keeps its selector.
    const Predicate mappedCustom = predicateByReplacingLeftKeyPathsFromMapping(P(u"a isBefore: 3"), map);
    EXPECT_EQ(mappedCustom.customSelector(), QStringLiteral("isBefore:"));
    EXPECT_EQ(mappedCustom, P(u"b isBefore: 3"));
    // Every rewrite keeps modifier, options and selectors of the comparisons it rebuilds.
    const Predicate rich = P(u"ALL a LIKE[cd] 'x*' AND a isBefore: %@ AND NOT (ANY a ==[c] %@)",
                             {QUrl(QStringLiteral("test://Folder/9")), QStringLiteral("y")});
    EXPECT_EQ(predicateByReplacingKeyPathWithKeyPath(rich, "a", QStringLiteral("b")),
              P(u"ALL b LIKE[cd] 'x*' AND b isBefore: %@ AND NOT (ANY b ==[c] %@)",
                {QUrl(QStringLiteral("test://Folder/9")), QStringLiteral("y")}));
    Fixture fx;
    // The tables hold no Folder 9, but the resolver turns away only 3 and Fixture::ref doesn't
    // check folders, so a reference with pk 9 comes back. The string 'y' is no URL and stays as it
    // was.
    EXPECT_EQ(PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(rich, FixtureResolver(fx)),
              P(u"ALL a LIKE[cd] 'x*' AND a isBefore: %@ AND NOT (ANY a ==[c] %@)",
                {fx.ref(QStringLiteral("Folder"), 9), QStringLiteral("y")}));
}

class PredicateExtensionsLog : public km::test::ContainerTest {
protected:
    // Lines logged while fn runs.
    QStringList linesLoggedBy(const std::function<void()> &fn)
    {
        EXPECT_TRUE(km::log::startFileLogging(containerDir(), QStringLiteral("km.pred.test")));
        const QString path = km::log::currentLogFilePath();
        // Only text past this offset belongs to fn. If the file holds 200 bytes now, reading
        // starts at byte 200 and older lines aren't counted.
        const qint64 before = QFileInfo(path).size(); // a restart within the minute appends
        fn();
        // Flush and stop come before the file is opened for reading, so that what fn logged has
        // reached the file by then.
        km::log::flush();
        km::log::stopFileLogging();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        f.seek(before);
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(PredicateExtensionsLog, UnsupportedKindsAreLoggedOnceWhereTheOperationSaysSo)
{
    // The lambdas in the table capture this by reference, so it has to live until the loop over
    // the rows has ended.
    const Predicate t = Predicate::truePredicate();
    struct Row {
        std::function<void()> call;
        const char *text; // nullptr: no line
    };
    // Each text is the end of the expected line, closing with the predicate that was refused.
    // Whatever the logger puts in front of the message is left open. The rows with nullptr are
    // operations that must stay silent.
    const QList<Row> rows = {
        {[&] { predicateByRemovingSubpredicatesWithKeyPath(t, "title"); },
         "predicateByRemovingSubpredicatesWithKeyPath: Unexpected type of predicate!  TruePredicate"},
        {[&] { predicateByRemovingSubPredicateWithLeftExpression(t, Expression::keyPath(QStringLiteral("title"))); }, nullptr},
        {[&] { PredicateByReplacingManagedObjectWithURIForPredicate(Predicate::falsePredicate()); },
         "PredicateByReplacingManagedObjectWithURIForPredicate:: Unexpected type of predicate!  FalsePredicate"},
        {[&] { predicateByReplacingKeyPathWithKeyPath(t, "a", QStringLiteral("b")); },
         "predicateByReplacingKeyPath: Unexpected type of predicate!  TruePredicate"},
        {[&] { containsKeyPath(t, QStringLiteral("a")); }, "containsKeyPath: Unexpected type of predicate!  TruePredicate"},
        {[&] { containsNilKeyPath(t); }, "containsNilKeyPath: Unexpected type of predicate!  TruePredicate"},
        {[&] { containsSelfExpression(t); }, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text ? r.text : "no line");
        QStringList hits;
        // Each row runs in a logging session of its own, so a line from one call can't count for
        // another. Filtering on the shared phrase keeps other log output from upsetting the count.
        for (const QString &line : linesLoggedBy(r.call))
            if (line.contains(QLatin1String("Unexpected type of predicate!")))
                hits << line;
        // The row ends here because the checks below need a text to compare and at least one hit
        // to read.
        if (!r.text) {
            EXPECT_TRUE(hits.isEmpty()) << hits.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        // This has to be an ASSERT: with no hits, reading the first entry below would fail on an
        // empty list.
        ASSERT_EQ(hits.size(), 1) << hits.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(hits.first().endsWith(QString::fromUtf8(r.text))) << hits.first().toStdString();
    }
}

TEST(PredicateExtensions, Queries)
{
    // The AND holds x == 1, a nested OR with a SELF comparison, and 'k' == z, whose key path is on
    // the right. So containsKeyPath finds z, while leftKeyPaths lists neither z nor SELF.
    const Predicate p = P(u"x == 1 AND (y > 2 OR SELF IN %@) AND 'k' == z", {QVariant(QVariantList{})});
    EXPECT_TRUE(containsKeyPath(p, QStringLiteral("z")));
    EXPECT_FALSE(containsKeyPath(p, QStringLiteral("w")));
    EXPECT_EQ(leftKeyPaths(p), (QSet<QString>{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(containsSelfExpression(p));
    EXPECT_TRUE(containsCompoundSubpredicate(p));
    EXPECT_EQ(subpredicateContainingSelf(p), p.subpredicates().at(1)); // the OR, not the comparison inside
    // The nested OR rules p out. A bare comparison fails as well because it is no AND, while an
    // AND without children passes.
    EXPECT_FALSE(isSimpleAndPredicate(p));
    EXPECT_FALSE(isSimpleAndPredicate(P(u"x == 1")));
    EXPECT_TRUE(isSimpleAndPredicate(Predicate::andOf({})));
    EXPECT_TRUE(isSimpleAndPredicate(P(u"x == 1 AND y == 2")));

    EXPECT_FALSE(containsNilKeyPath(p));
    // The comparison is put together by hand to get a key path whose string is null.
    EXPECT_TRUE(containsNilKeyPath(Predicate::andOf({Predicate::comparison(Expression::keyPath(QString()), Op::Equal, Expression::constant(1))})));
    EXPECT_FALSE(containsKeyPath(Predicate::truePredicate(), QStringLiteral("x")));

    const Predicate gt = P(u"actionInteger > 3");
    EXPECT_TRUE(isComparisonPredicateWithLeftKeyPathsOperatorRightExpressionType(gt, {QStringLiteral("actionInteger")}, 4, 0));
    // The > operator doesn't prevent a match here. What makes the next check fail is the right
    // side, which is a key path and not a constant.
    EXPECT_TRUE(isPredicateWithConstantValueEqualToLeftKeyPath(gt, QStringLiteral("actionInteger")));
    EXPECT_FALSE(isPredicateWithConstantValueEqualToLeftKeyPath(P(u"actionInteger > other"), QStringLiteral("actionInteger")));

    // The search goes into nested compounds, so it finds both a == 1 and the a == 3 inside the OR.
    const auto subs = subPredicatesWithLeftKeyPath(P(u"a == 1 AND (b == 2 OR a == 3)"), QStringLiteral("a"));
    ASSERT_TRUE(subs.has_value());
    EXPECT_EQ(subs->size(), 2);
    // No match is reported in two ways: a single comparison gives nullopt, a compound gives an
    // empty list. Callers have to tell them apart before they dereference the result.
    EXPECT_FALSE(subPredicatesWithLeftKeyPath(P(u"b == 1"), QStringLiteral("a")).has_value());
    EXPECT_TRUE(subPredicatesWithLeftKeyPath(P(u"b == 1 AND c == 2"), QStringLiteral("a"))->isEmpty());
    // With several matches the first in tree order wins, so the result is 1 and not 3.
    EXPECT_EQ(constantValueForLeftKeyPath(P(u"a == 1 AND (b == 2 OR a == 3)"), QStringLiteral("a")), QVariant(qlonglong(1)));
    EXPECT_FALSE(constantValueForLeftKeyPath(P(u"a == b"), QStringLiteral("a")).isValid());
    EXPECT_EQ(constantValueForOperator(P(u"a <= 5"), 1), QVariant(qlonglong(5)));
    // One fitting number in the list is enough: 3 doesn't match <=, 1 does. The AND in the next
    // check gives nothing, although its child a <= 5 would match 1 by itself.
    EXPECT_EQ(constantValueForOneOfOperators(P(u"a <= 5"), {3, 1}), QVariant(qlonglong(5)));
    EXPECT_FALSE(constantValueForOneOfOperators(P(u"a <= 5 AND b == 1"), {1, 4}).isValid());
}

} // namespace
} // namespace km::pred::test
