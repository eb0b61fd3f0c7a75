// One table of cases run through SQL and through in-memory evaluation over the same rows.
#include "PredicateFixture.h"

#include "platform/base/Date.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/SqlFunctions.h"

#include <cmath>
#include <gtest/gtest.h>

namespace km::pred::test {
namespace {

using Args = std::function<QVariantList(const Fixture &)>;

// The arguments are a function because some refer to objects of a Fixture that exists only while a
// test runs. The expected keys are compared as a list, so they must be in ascending order.
struct Case {
    const char *format;
    Args args;
    QList<qint64> expected;
};

Args none() { return [](const Fixture &) { return QVariantList(); }; }
// The list is captured by copy, since the function is called long after the table entry was built.
Args with(QVariantList l) { return [l](const Fixture &) { return l; }; }

// The length is passed because these strings contain a NUL, at which a plain conversion would
// stop: u"a\0b" with 3 keeps all three characters.
QString nulString(const char16_t *s, qsizetype n) { return QString::fromUtf16(s, n); }

QList<Case> cases()
{
    const QList<qint64> all{1, 2, 3, 4, 5, 6, 7};
    // Dates in the table count from this instant in seconds, so d + 86400 is one day later, which
    // is the due date of row 2 alone.
    const double d = Fixture::kDay0;
    // The numbers 0 to 4999, used as one IN argument. That is far too long a list to treat like
    // the short literal ones.
    QVariantList bigList;
    for (int i = 0; i < 5000; ++i)
        bigList << i;
    // Conditions here are either true or false, with no third SQL state. Row 4 has a nil title, so
    // "title != 'Alpha'" must return it, although NULL <> 'Alpha' in SQL is NULL and would drop
    // the row; the same goes for the NOT form. Over an empty relation ALL and NONE hold and ANY
    // does not: rows 3 and 7 have no tags, so they are in the result of "ALL tags.title == 'red'".
    // An object that was never saved equals no row, so "!=" with it returns all seven.
    return {
        {"title == 'Alpha'", none(), {1}},
        {"title ==[c] 'alpha'", none(), {1}},
        {"title BEGINSWITH[cd] 'unic'", none(), {3}},
        {"title CONTAINS[cd] 'CAFE'", none(), {3}},
        {"title CONTAINS 'caf\u00e9'", none(), {3}},
        {"title CONTAINS 'cafe'", none(), {}},
        {"title ENDSWITH 'beta'", none(), {2}},
        {"title LIKE[c] 'al*'", none(), {1, 2}},
        {"title LIKE 'al?ha'", none(), {}},
        {"title LIKE[c] 'al?ha'", none(), {1}},
        {"title LIKE %@", with({QStringLiteral("x%_\\*?\\\\")}), {7}},
        {"title MATCHES %@", with({QStringLiteral(".*\\bbeta")}), {2}},
        {"title MATCHES[c] 'alpha'", none(), {1}},
        {"title MATCHES '[invalid'", none(), {}},
        {"title MATCHES[cd] '.*CAFE'", none(), {3}},
        {"title == nil", none(), {4}},
        {"title != 'Alpha'", none(), {2, 3, 4, 5, 6, 7}},
        {"NOT (title == 'Alpha')", none(), {2, 3, 4, 5, 6, 7}},
        {"count > 2", none(), {3, 5, 6, 7}},
        {"NOT (count > 2)", none(), {1, 2, 4}},
        {"count BETWEEN {2, 5}", none(), {2, 3, 5}},
        {"count BETWEEN %@", with({QVariant(QVariantList{2, 5})}), {2, 3, 5}},
        {"count IN {1, 3, 99}", none(), {1, 3}},
        {"count IN %@", with({QVariant(bigList)}), {1, 2, 3, 5, 6, 7}},
        {"NOT count IN {1, 3}", none(), {2, 4, 5, 6, 7}},
        {"count == 1.0", none(), {1}},
        {"count < 'z'", none(), {}},
        {"title > 5", none(), {}},
        {"title IN %@", with({QVariant(QVariantList{QStringLiteral("Robert'); DROP TABLE Item;--"), nulString(u"a\0b", 3)})}), {5, 6}},
        {"title IN[c] %@", with({QVariant(QVariantList{QStringLiteral("ALPHA"), nulString(u"A\0B", 3)})}), {1, 6}},
        {"title IN {'alpha beta', nil}", none(), {2, 4}},
        {"title ==[c] %@", with({QStringLiteral("ROBERT'); DROP TABLE ITEM;--")}), {5}},
        {"title == %@", with({nulString(u"a\0b", 3)}), {6}},
        {"title == 'a'", none(), {}},
        {"title BEGINSWITH %@", with({nulString(u"a\0", 2)}), {6}},
        {"title CONTAINS ''", none(), {}},
        {"title LIKE '*'", none(), {1, 2, 3, 5, 6, 7}},
        {"'beta' IN title", none(), {2}},
        {"score < 2", none(), {1, 5}},
        {"score >= 2.5", none(), {2, 4}},
        {"due >= %@ AND due < %@", with({QVariant::fromValue(km::Date(d)), QVariant::fromValue(km::Date(d + 2 * 86400))}), {1, 2}},
        {"due BETWEEN {CAST(699913600.0, \"NSDate\"), CAST(700000000.0, \"NSDate\")}", none(), {1, 5}},
        {"due == %@", with({QVariant::fromValue(km::Date(d + 86400))}), {2}},
        {"flag == YES", none(), {1, 4}},
        {"flag == 0", none(), {2, 5}},
        {"flag == TRUE AND (count == 1 OR title == nil)", none(), {1, 4}},
        {"folder.title == 'Work'", none(), {1, 4}},
        {"folder.title != 'Work'", none(), {2, 3, 5, 6, 7}},
        {"folder.title ==[cd] 'W\u00d6RK'", none(), {1, 4}},
        {"folder == %@", [](const Fixture &f) { return QVariantList{f.ref("Folder", 1)}; }, {1, 4}},
        {"folder == nil", none(), {3, 7}},
        {"folder IN %@", [](const Fixture &f) { return QVariantList{QVariant(QVariantList{f.ref("Folder", 2), f.unsaved("Folder")})}; }, {2, 5, 6}},
        {"folder != %@", [](const Fixture &f) { return QVariantList{f.unsaved("Folder")}; }, all},
        {"folder == %@", [](const Fixture &f) { return QVariantList{f.ref("Tag", 1)}; }, {}},
        {"folder == 'Work'", none(), {}},
        {"self.folder == %@", [](const Fixture &f) { return QVariantList{f.ref("Folder", 2)}; }, {2, 5, 6}},
        {"ANY tags.title == 'red'", none(), {1, 2}},
        {"ANY tags.title ==[c] 'RED'", none(), {1, 2}},
        {"ALL tags.title == 'red'", none(), {2, 3, 7}},
        {"NONE tags.title == 'red'", none(), {3, 4, 5, 6, 7}},
        {"ANY tags.title IN {'green', 'blue'}", none(), {1, 4, 6}},
        {"ANY tags.title == %@", with({nulString(u"NUL\0tag", 7)}), {5}},
        {"ANY notes.body == %@", with({QStringLiteral("'; DELETE FROM Note; --")}), {5}},
        {"ANY notes.body CONTAINS[c] 'urgent' AND count < 2", none(), {1}},
        {"tags.@count == 0", none(), {3, 7}},
        {"tags.@count >= 2", none(), {1, 4}},
        {"folder.items.@count == 3", none(), {2, 5, 6}},
        {"folder.items.@count == 0", none(), {}},
        {"SUBQUERY(tags, $t, $t.title BEGINSWITH 'b').@count > 0", none(), {1, 4}},
        {"SUBQUERY(notes, $n, $n.body CONTAINS[c] 'urgent').@count == 1", none(), {1, 2}},
        {"SUBQUERY(tags, $t, $t.title == title).@count == 0", none(), all},
        // A count against 0 or 1 that only asks whether there is a row, either side, either way.
        {"tags.@count > 0", none(), {1, 2, 4, 5, 6}},
        {"tags.@count != 0", none(), {1, 2, 4, 5, 6}},
        {"tags.@count >= 1", none(), {1, 2, 4, 5, 6}},
        {"0 < tags.@count", none(), {1, 2, 4, 5, 6}},
        {"1 <= tags.@count", none(), {1, 2, 4, 5, 6}},
        {"tags.@count < 1", none(), {3, 7}},
        {"tags.@count <= 0", none(), {3, 7}},
        {"0 == tags.@count", none(), {3, 7}},
        {"NOT (tags.@count > 0)", none(), {3, 7}},
        {"tags.@count > 0.5", none(), {1, 2, 4, 5, 6}},
        {"tags.@count > 1", none(), {1, 4}},
        {"folder.items.@count > 0", none(), {1, 2, 4, 5, 6}},
        {"folder.items.@count >= 1", none(), {1, 2, 4, 5, 6}},
        {"SUBQUERY(tags, $t, $t.title BEGINSWITH 'b').@count == 0", none(), {2, 3, 5, 6, 7}},
        {"SUBQUERY(tags, $t, $t.title BEGINSWITH 'b').@count != 0 AND count > 2", none(), {}},
        {"SUBQUERY(notes, $n, $n.body CONTAINS[c] 'urgent').@count > 0 OR folder == nil", none(), {1, 2, 3, 7}},
        {"%@ IN tags", [](const Fixture &f) { return QVariantList{f.ref("Tag", 1)}; }, {1, 2}},
        {"tags CONTAINS %@", [](const Fixture &f) { return QVariantList{f.ref("Tag", 2)}; }, {1, 4}},
        {"ANY tags IN %@", [](const Fixture &f) { return QVariantList{QVariant(QVariantList{f.ref("Tag", 3), f.ref("Tag", 4)})}; }, {4, 5, 6}},
        {"SELF == %@", [](const Fixture &f) { return QVariantList{f.ref("Item", 2)}; }, {2}},
        {"SELF IN %@", [](const Fixture &f) { return QVariantList{QVariant(QVariantList{f.ref("Item", 1), f.ref("Item", 3)})}; }, {1, 3}},
        {"NOT SELF IN %@", [](const Fixture &f) { return QVariantList{QVariant(QVariantList{f.ref("Item", 1), f.ref("Item", 3)})}; }, {2, 4, 5, 6, 7}},
        {"self != %@", [](const Fixture &f) { return QVariantList{f.unsaved("Item")}; }, all},
        {"derived == 'Alpha!'", none(), {1}},
        {"derived == 'Alpha!' OR count == 2", none(), {1, 2}},
        {"NOT (derived == 'Alpha!')", none(), {2, 3, 4, 5, 6, 7}},
        {"title startsWithLetter: 'a'", none(), {2, 6}},
        {"title BEGINSWITH[c] 'A' AND NOT (ANY tags.title == 'blue')", none(), {2, 6}},
        {"%K == %@", with({QStringLiteral("title"), QStringLiteral("Alpha")}), {1}},
        {"count == %d OR count == %ld OR score == %f", with({2, qlonglong(3), 4.0}), {2, 3, 4}},
        {"1 == 0", none(), {}},
        {"TRUEPREDICATE", none(), all},
        {"FALSEPREDICATE OR count == 7", none(), {7}},
        // Text never equals a number, on either path (SQLite's column affinity must not convert).
        {"count == '1'", none(), {}},
        {"count != '1'", none(), all},
        {"count IN {'1', '3'}", none(), {}},
        {"NOT count IN {'1', 3}", none(), {1, 2, 4, 5, 6, 7}},
        {"title == 5", none(), {}},
        {"score == %@", with({QStringLiteral("1.5")}), {}},
        {"ANY tags.title == 1", none(), {}},
        // NaN equals nothing and orders with nothing (SQLite would bind it as NULL).
        {"score == %@", with({std::nan("")}), {}},
        {"score != %@", with({std::nan("")}), all},
        {"score < %@ OR score >= %@", with({std::nan(""), std::nan("")}), {}},
        {"due == %@", with({QVariant::fromValue(km::Date(std::nan("")))}), {}},
        // NSNull and nil are one value; object comparisons under ANY.
        {"title == %@", with({QVariant::fromValue(nullptr)}), {4}},
        {"title IN %@", with({QVariant(QVariantList{QVariant::fromValue(nullptr), QStringLiteral("Alpha")})}), {1, 4}},
        {"ANY tags == %@", [](const Fixture &f) { return QVariantList{f.ref("Tag", 2)}; }, {1, 4}},
        {"ALL tags != %@", [](const Fixture &f) { return QVariantList{f.ref("Tag", 1)}; }, {3, 4, 5, 6, 7}},
        {"ANY notes.item.folder.title == 'Home'", none(), {2, 5}},
        {"AND()", none(), all},
        {"OR()", none(), {}},
    };
}

class PredicateCaseTable : public ::testing::Test {
protected:
    // Runs once, before the first test of this suite, because the table's "startsWithLetter:"
    // format needs the comparison to be registered.
    static void SetUpTestSuite()
    {
        // The type checks keep toString from turning other values into text: without them the
        // number 15 would start with the string "1".
        registerCustomComparison(QStringLiteral("startsWithLetter:"), [](const QVariant &l, const QVariant &r) {
            return l.typeId() == QMetaType::QString && r.typeId() == QMetaType::QString && l.toString().startsWith(r.toString());
        });
    }
    // GoogleTest creates a new test object for each test, so each one starts with its own Fixture,
    // and the rows added by the mistyped-values test do not reach the others.
    Fixture fx;
};

TEST_F(PredicateCaseTable, SqlAndMemoryAgreeWithTheExpectedRows)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.format);
        // Built from this test's own fixture, because references such as f.ref("Folder", 1) belong
        // to it. The list is kept for the argument checks further down.
        const QVariantList args = c.args(fx);
        km::Error error;
        const Predicate p = Predicate::parse(QString::fromUtf8(c.format), args, &error);
        ASSERT_FALSE(p.isNull()) << error.toString().toStdString();

        QString sql, sqlError;
        bool exact = false;
        // With an unstored key the SQL cannot decide alone, yet the rows returned here must still
        // be the final ones, so this result is compared with the expected rows in those cases too.
        const QList<qint64> viaSql = fx.fetchSql(p, true, &sql, &sqlError, &exact);
        // Only unstored keys and custom comparisons are left to the in-memory filter.
        const QByteArray f(c.format);
        // The check looks for these two words in the format text. A new case with another unstored
        // key or custom comparison has to be added here, or it will be expected to run wholly in
        // SQL.
        EXPECT_EQ(exact, !f.contains("derived") && !f.contains("startsWithLetter:")) << sql.toStdString();
        EXPECT_TRUE(sqlError.isEmpty()) << sqlError.toStdString();
        // Both paths are compared with the written rows and not only with each other, so a mistake
        // they have in common still shows.
        EXPECT_EQ(viaSql, c.expected) << "SQL: " << sql.toStdString();
        EXPECT_EQ(fx.fetchMemory(p), c.expected) << "in memory";

        // No argument text reaches the SQL.
        for (const QVariant &a : args)
            if (!QByteArray(c.format).contains("%K") && a.typeId() == QMetaType::QString && a.toString().size() > 3) {
                // Only plain string arguments longer than three characters are checked, since a
                // short one could occur in the SQL by chance. Formats with %K are left out because
                // there "title" rightly becomes a column name.
                EXPECT_FALSE(sql.contains(a.toString())) << sql.toStdString();
            }

        // Printing round-trips through parsing, apart from stored-object constants.
        const bool hasObjects = std::any_of(args.begin(), args.end(), [](const QVariant &a) {
            // For a list only the first element is examined, so a case that mixes objects with
            // other values must put an object first.
            return isObjectValue(a) || (a.typeId() == QMetaType::QVariantList && !a.toList().isEmpty() && isObjectValue(a.toList().first()));
        });
        if (!hasObjects) {
            km::Error again;
            // The arguments are already constants inside the parsed predicate, so its printed form
            // has to parse with an empty argument list.
            const Predicate reparsed = Predicate::parse(p.format(), {}, &again);
            EXPECT_EQ(reparsed, p) << p.format().toStdString() << " -> " << reparsed.format().toStdString() << " "
                                   << again.toString().toStdString();
        }
    }
}

// Stored values of other classes than their columns' (text in numeric columns, numbers and blobs in
// text ones, empty text and blobs, NULLs): with the columns' affinities known the translator leaves
// out the storage-class tests a constant of the column's own class does not need, and no row may
// change; without them every comparison keeps its test.
TEST_F(PredicateCaseTable, SqlAgreesWithMemoryOverMistypedValues)
{
    // The added rows make the expected lists of the table incomplete, so this test compares SQL
    // with memory and leaves those lists unused.
    fx.addMistypedItems();
    QStringList formats;
    // Numbers of either sign and far beyond the integer range, a bool, empty and non-empty text,
    // text that looks like a number, and a date. Each one meets all five columns, so most pairs
    // are of different classes.
    const QStringList constants{"2", "0", "-1e300", "1e300", "2.5", "YES", "'a'", "''", "'zzz'", "'2'",
                                "CAST(700000000.0, \"NSDate\")"};
    for (const char *key : {"title", "count", "score", "due", "flag"}) {
        for (const QString &c : constants) {
            for (const char *op : {"==", "!=", "<", "<=", ">", ">="}) {
                const QString k = QString::fromLatin1(key), o = QString::fromLatin1(op);
                // Each operator is tried with the column on the left, on the right, under NOT and
                // across a to-many relation. For count, "<" and 2 that gives "count < 2", "2 <
                // count", "NOT (count < 2)" and "ANY tags.title < 2".
                formats << k + ' ' + o + ' ' + c << c + ' ' + o + ' ' + k << "NOT (" + k + ' ' + o + ' ' + c + ')'
                        << "ANY tags.title " + o + ' ' + c;
            }
            // A list with one value, several values, mixed classes or nil may be translated in
            // different ways, so each shape has its own format. With the 24 comparisons these make
            // 31 formats for a column and constant, and 1720 in all once the BETWEEN forms are
            // added.
            formats << QStringLiteral("%1 IN {%2}").arg(key, c) << QStringLiteral("NOT (%1 IN {%2})").arg(key, c)
                    << QStringLiteral("%1 IN {%2, 5, 'b'}").arg(key, c) << QStringLiteral("%1 IN {%2, nil}").arg(key, c)
                    << QStringLiteral("ANY tags.title IN {%1}").arg(c)
                    // Two numbers (a list of two in SQL when both are integers), under NOT and with nil.
                    << QStringLiteral("NOT (%1 IN {%2, 5})").arg(key, c) << QStringLiteral("%1 IN {%2, NO, nil}").arg(key, c);
        }
        // The text range starts at '', the smallest string, so empty text in a column lies exactly
        // on the bound.
        formats << QStringLiteral("%1 BETWEEN {0, 3}").arg(key) << QStringLiteral("%1 BETWEEN {'', 'b'}").arg(key)
                << QStringLiteral("NOT (%1 BETWEEN {0, 3})").arg(key);
    }
    // Both passes run over the same rows. Only the translation may change between them, never the
    // result.
    for (const bool known : {true, false}) {
        fx.setAffinitiesKnown(known);
        for (const Case &c : cases()) {
            SCOPED_TRACE(c.format);
            const Predicate p = Predicate::parse(QString::fromUtf8(c.format), c.args(fx));
            ASSERT_FALSE(p.isNull());
            QString sql;
            // In-memory evaluation knows nothing of column affinity, so it serves as the reference
            // for what the SQL must return.
            EXPECT_EQ(fx.fetchSql(p, true, &sql), fx.fetchMemory(p)) << sql.toStdString();
        }
        for (const QString &f : formats) {
            SCOPED_TRACE(f.toStdString() + (known ? " (affinities known)" : ""));
            km::Error error;
            const Predicate p = Predicate::parse(f, {}, &error);
            ASSERT_FALSE(p.isNull()) << error.toString().toStdString();
            QString sql;
            EXPECT_EQ(fx.fetchSql(p, true, &sql), fx.fetchMemory(p)) << sql.toStdString();
        }
    }
    // What the day's window of a fetch needs: plain comparisons and one bound value.
    fx.setAffinitiesKnown(true);
    // The loop ended with affinities unknown, so they have been switched on again: without them
    // the comparisons would keep their typeof tests. The list {0} has one element and must become
    // a plain bound value, not a json_each query.
    const SqlTranslation t = translateToSql(Predicate::parse(u"due >= %@ AND due <= %@ AND flag IN {0}",
                                                             {QVariant::fromValue(km::Date(Fixture::kDay0)),
                                                              QVariant::fromValue(km::Date(Fixture::kDay0 + 86400))}),
                                            QStringLiteral("Item"), fx);
    EXPECT_FALSE(t.where.contains(QLatin1String("typeof"))) << t.where.toStdString();
    EXPECT_FALSE(t.where.contains(QLatin1String("json_each"))) << t.where.toStdString();
}

TEST_F(PredicateCaseTable, SubEntitiesAreExcludedOnRequest)
{
    const Predicate p = Predicate::parse(u"count >= 5");
    // Row 6 is the one of a sub-entity: it is there when sub-entities are included, and missing
    // from the next result, where the flag is false.
    EXPECT_EQ(fx.fetchSql(p, true), (QList<qint64>{5, 6, 7}));
    EXPECT_EQ(fx.fetchSql(p, false), (QList<qint64>{5, 7}));
    // A default-constructed predicate sets no condition, so this shows the entity filter working
    // by itself.
    EXPECT_EQ(fx.fetchSql(Predicate(), false), (QList<qint64>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(fx.fetchMemory(p, false), (QList<qint64>{5, 7}));
}

TEST_F(PredicateCaseTable, HostileValuesLeaveTheDatabaseIntact)
{
    // Text that would change the statement if it were pasted into SQL, and one string of format
    // specifiers that must not be expanded a second time. The string with the NUL is 12 characters
    // long, counting the NUL at its start.
    const QStringList hostile = {QStringLiteral("'; DROP TABLE Item; --"), QStringLiteral("\" OR 1=1 --"),
                                 QStringLiteral("x') UNION SELECT _pk FROM Folder --"), nulString(u"\0' OR '1'='1", 12),
                                 QStringLiteral("%K %@ %d"), QStringLiteral("; PRAGMA writable_schema=1;")};
    // Each format takes the argument through a different operator, because equality, pattern,
    // regular expression and list tests are translated separately.
    const char *formats[] = {"title == %@", "title CONTAINS[cd] %@", "title LIKE %@", "title MATCHES %@",
                             "ANY tags.title BEGINSWITH %@", "folder.title IN %@", "title IN %@"};
    for (const QString &h : hostile) {
        for (const char *f : formats) {
            SCOPED_TRACE(std::string(f) + " / " + h.toStdString());
            // IN gets a list of one element. A bare string on its right side would ask for a
            // substring instead, as "'beta' IN title" does in the table.
            const QVariant arg = QString::fromUtf8(f).endsWith(QLatin1String("IN %@")) ? QVariant(QVariantList{h}) : QVariant(h);
            const Predicate p = Predicate::parse(QString::fromUtf8(f), {arg});
            ASSERT_FALSE(p.isNull());
            // No stored title holds this text, so the right answer is no rows. If part of it ran
            // as SQL, for example OR 1=1, rows would appear here.
            EXPECT_EQ(fx.fetchSql(p), QList<qint64>());
            EXPECT_EQ(fx.fetchMemory(p), QList<qint64>());
        }
    }
    // Run after the whole loop: if one of the strings had dropped or emptied the table, the seven
    // rows would no longer be found.
    EXPECT_EQ(fx.fetchSql(Predicate()), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(PredicateCaseTable, UnknownKeysFailTheTranslation)
{
    // The unknown name stands in four different places: on the entity itself, behind a to-one
    // relation, behind a to-many relation, and after a count, where no further key can follow.
    for (const char *f : {"nosuchkey == 1", "folder.nosuch == 1", "ANY tags.nosuch == 1", "tags.@count.x == 1"}) {
        SCOPED_TRACE(f);
        // Parsing is not told the entity, so it cannot notice a wrong key. The translator has to
        // report it, instead of passing on SQL that names a column which does not exist.
        const SqlTranslation t = translateToSql(Predicate::parse(QString::fromUtf8(f)), QStringLiteral("Item"), fx);
        EXPECT_FALSE(t.ok());
        EXPECT_EQ(t.error.domain(), kPredicateErrorDomain);
    }
    // Here the entity is unknown, so the translation must fail before the key even matters.
    EXPECT_FALSE(translateToSql(Predicate::parse(u"a == 1"), QStringLiteral("NoEntity"), fx).ok());
}

TEST_F(PredicateCaseTable, SortColumnsAndAggregatesThroughToOneJoins)
{
    // One translator builds the pieces of a single statement. Its clauses are read only after the
    // predicate, the sort column and the sum have been passed in, so that the FROM clause can
    // include the joins they need.
    SqlTranslator t(fx, QStringLiteral("Item"));
    ASSERT_TRUE(t.addPredicate(Predicate::parse(u"folder.title != nil")));
    const auto order = t.columnForKeyPath(QStringLiteral("folder.title"));
    ASSERT_TRUE(order.has_value());
    const auto sum = t.sqlForExpression(Predicate::parseExpression(u"sum:(count)"));
    ASSERT_TRUE(sum.has_value());
    // A to-many relation has no single value for a row, so it cannot serve as a sort column and
    // gives no result.
    EXPECT_FALSE(t.columnForKeyPath(QStringLiteral("tags")).has_value());

    // The four-argument form of arg replaces the markers in one pass, so a percent sign inside a
    // generated clause is not taken for a marker. Grouping by t0._pk gives one row and one sum for
    // each item, and the same key as second sort column settles the order within a folder.
    const QString sql = QStringLiteral("SELECT %1, t0._pk FROM %2 WHERE %3 GROUP BY t0._pk ORDER BY %4 COLLATE KM_LOCALIZED_CI, t0._pk")
                            .arg(*sum, t.fromClause(), t.whereClause(), *order);
    sqlite3_stmt *st = nullptr;
    // SQLite looks up the collation while preparing, so this must run on the fixture's connection,
    // and it fails if KM_LOCALIZED_CI is not registered there.
    ASSERT_EQ(sqlite3_prepare_v2(fx.db(), sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(fx.db());
    // The translated clauses contain placeholders instead of values, so the binds collected by the
    // same translator must be set before the first step.
    ASSERT_EQ(bindSqlValues(st, t.binds()), SQLITE_OK);
    QList<qint64> pks;
    while (sqlite3_step(st) == SQLITE_ROW)
        pks << sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    // Rows 3 and 7 have no folder and are removed by "folder.title != nil". The others come sorted
    // by folder title, then by key: 2, 5 and 6 in Home, 1 and 4 in Work.
    EXPECT_EQ(pks, (QList<qint64>{2, 5, 6, 1, 4})); // Home before Work
}

} // namespace
} // namespace km::pred::test
