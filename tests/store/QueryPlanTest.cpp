// The plans of the day, week and series queries on a store of realistic size, without statistics
// and ANALYZEd: no query may walk a whole item table, whatever the statistics say.
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqliteConnection.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "support/StoreTest.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace query_plan_test {

namespace
{

using km::Date;
using Requests = KMCalCalendarStoreFetchRequests;

const Date kFirstDay(757382400); // 2025-01-01 00:00 UTC
const Date kToday = kFirstDay.addingTimeInterval(400 * 86400.0);

class QueryPlanTest : public km::test::StoreTest
{
protected:
    sqlite3 *db() { return store()->managedObjectContext()->coordinator()->connection()->handle(); }

    QString tableOf(const char *entity)
    {
        return store()->managedObjectContext()->coordinator()->model()->entity(QString::fromLatin1(entity))->root()->name();
    }

    void exec(const QString &sql)
    {
        char *message = nullptr;
        ASSERT_EQ(sqlite3_exec(db(), sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "") << " in " << sql.toStdString();
    }

    // Copies of row pk, n of them, spread a day apart over two years, with keys far beyond the
    // store's counter (raw inserts keep the fixture fast).
    void copyRow(const QString &table, qint64 pk, int n, qint64 firstKey)
    {
        QStringList columns, values;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db(), QStringLiteral("PRAGMA table_info(\"%1\")").arg(table).toUtf8().constData(), -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString c = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
            columns << QStringLiteral("\"%1\"").arg(c);
            if (c == QLatin1String("_pk"))
                values << QStringLiteral("%1 + i").arg(firstKey);
            else if (c == QLatin1String("startDateInternal") || c == QLatin1String("endDateInternal"))
                values << QStringLiteral("\"%1\" + (i % 730) * 86400.0 + (i / 730) * 600.0").arg(c);
            else if (c == QLatin1String("uid"))
                values << QStringLiteral("\"uid\" || i");
            else
                values << QStringLiteral("\"%1\"").arg(c);
        }
        sqlite3_finalize(s);
        exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                            "INSERT INTO \"%2\" (%3) SELECT %4 FROM \"%2\", c WHERE _pk = %5")
                 .arg(n)
                 .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))
                 .arg(pk));
    }

    enum class OuterToo { No, Yes };
    // The plan lines of every cached statement that walk an item table: a SCAN or a search by the
    // entity column, a range inside a correlated subquery, and with outerToo the same or a range
    // open on one side anywhere.
    QStringList fullScans(const QStringList &itemTables, OuterToo outerToo)
    {
        QStringList found;
        const QRegularExpression alias(QStringLiteral("\"?(\\w+)\"?(?: AS)? (t\\d+)"));
        for (sqlite3_stmt *s = sqlite3_next_stmt(db(), nullptr); s; s = sqlite3_next_stmt(db(), s)) {
            const QString sql = QString::fromUtf8(sqlite3_sql(s));
            if (!sql.startsWith(QLatin1String("SELECT")))
                continue;
            QStringList itemAliases;
            for (auto it = alias.globalMatch(sql); it.hasNext();) {
                const auto m = it.next();
                if (itemTables.contains(m.captured(1)))
                    itemAliases << m.captured(2);
            }
            // A table read without an alias is named by itself in the plan.
            for (const QString &table : itemTables)
                if (sql.contains(QStringLiteral("FROM \"%1\" WHERE").arg(table)) || sql.contains(QStringLiteral("FROM %1 WHERE").arg(table)))
                    itemAliases << table;
            sqlite3_stmt *plan = nullptr;
            if (sqlite3_prepare_v2(db(), ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &plan, nullptr)
                != SQLITE_OK) {
                found << QStringLiteral("unplannable: ") + sql;
                continue;
            }
            QHash<int, int> parentOf;
            QSet<int> subqueries;
            while (sqlite3_step(plan) == SQLITE_ROW) {
                const int id = sqlite3_column_int(plan, 0), parent = sqlite3_column_int(plan, 1);
                const QString detail = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
                parentOf.insert(id, parent);
                if (detail.startsWith(QLatin1String("CORRELATED")))
                    subqueries.insert(id);
                bool inSubquery = false;
                for (int p = parent; p && !inSubquery; p = parentOf.value(p))
                    inSubquery = subqueries.contains(p);
                if (outerToo == OuterToo::No && !inSubquery)
                    continue;
                for (const QString &a : itemAliases) {
                    const bool scan = detail == QLatin1String("SCAN ") + a
                                      || detail.startsWith(QLatin1String("SCAN ") + a + QLatin1Char(' '));
                    // Inside a subquery only a lookup by key will do (a range repeats per outer row);
                    // outside, a range must be bounded on both sides.
                    const bool search = detail.startsWith(QLatin1String("SEARCH ") + a + QLatin1Char(' '))
                                        && !detail.contains(QLatin1String("=?"));
                    // The entity column's index is a walk of every row of the entity.
                    const bool byEntity = detail.startsWith(QLatin1String("SEARCH ") + a + QLatin1Char(' '))
                                          && detail.contains(QLatin1String("(_ent=?)"));
                    const bool rangeOnly = search && inSubquery;
                    const bool oneSided = search && !inSubquery
                                          && !(detail.contains(QLatin1String(">?")) && detail.contains(QLatin1String("<?")));
                    if (scan || byEntity || rangeOnly || oneSided)
                        found << detail + QStringLiteral("  in  ") + sql;
                }
            }
            sqlite3_finalize(plan);
        }
        return found;
    }
};

TEST_F(QueryPlanTest, DayWeekAndSeriesQueriesUseIndexesWithAndWithoutStatistics)
{
    km::ostore::Context *context = store()->managedObjectContext();
    const auto model = context->coordinator()->model();
    auto single = context->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    single->setTitle(QStringLiteral("single"));
    single->setStartDate(kFirstDay.addingTimeInterval(8 * 3600));
    single->setEndDate(kFirstDay.addingTimeInterval(9 * 3600));
    auto task = context->insert(model->entity(u"KMCalTask"));
    task->setValue(u"title", QStringLiteral("task"));
    task->setValue(u"isAllDay", false);
    task->setValue(u"startDateInternal", QVariant::fromValue(kFirstDay.addingTimeInterval(10 * 3600)));
    task->setValue(u"endDateInternal", QVariant::fromValue(kFirstDay.addingTimeInterval(10 * 3600)));
    for (int i = 0; i < 20; ++i) {
        auto e = context->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("series %1").arg(i));
        const Date start = kFirstDay.addingTimeInterval(i * 86400.0 + 5 * 3600);
        e->setStartDate(start);
        e->setEndDate(start.addingTimeInterval(3600));
        auto rule = context->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(0);
        rule->setInterval(1);
        rule->setRecurrenceEnd(std::nullopt);
        e->setRecurrenceRuleFixRule(rule.get(), false);
    }
    ASSERT_TRUE(context->save());
    const QString events = tableOf("KMCalEvent"), tasks = tableOf("KMCalTask");
    copyRow(events, single->objectID().primaryKey(), 14000, 10'000'000);
    copyRow(tasks, task->objectID().primaryKey(), 6000, 20'000'000);
    context->reset();

    const Date dayEnd = kToday.addingTimeInterval(86399), weekEnd = kToday.addingTimeInterval(7 * 86400 - 1);
    const KMFetchRequest requests[] = {
        Requests::eventFetchRequestWithStartDateEndDate(kToday, dayEnd),
        Requests::eventFetchRequestWithStartDateEndDate(kToday, weekEnd),
        Requests::eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars(kToday, weekEnd, std::nullopt),
        Requests::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(kToday, dayEnd, false,
                                                                                   std::nullopt),
    };
    // Without statistics (a new store, before its first ANALYZE) and with them.
    for (const bool analyzed : {false, true}) {
        SCOPED_TRACE(analyzed ? "after ANALYZE" : "without statistics");
        if (analyzed)
            exec(QStringLiteral("ANALYZE"));
        context->reset();
        qsizetype rows = 0;
        for (const KMFetchRequest &r : requests)
            rows += KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &r).size();
        // The series with what the occurrence step reads of them: the exceptions, kept by a key
        // that almost every row leaves empty, are found through it.
        KMFetchRequest series = requests[2];
        series.returnsObjectsAsFaults = false;
        series.relationshipKeyPathsForPrefetching = {QStringLiteral("recurrenceRule"), QStringLiteral("exceptions")};
        km::Error error;
        const km::ostore::ObjectList roots = context->fetch(series, &error);
        ASSERT_EQ(roots.size(), 20);
        const km::ostore::ObjectID first = roots.first()->objectID();
        // One root's exceptions on their own, as a root faults them.
        context->reset();
        const km::ostore::ObjectRef<> root = context->existingObject(first);
        ASSERT_TRUE(root);
        EXPECT_TRUE(root->toMany(u"exceptions").isEmpty());
        EXPECT_GT(rows, 0);
        // A subquery runs once per outer row: it finds its rows by key; the outer queries bound a
        // date or key index.
        const QStringList scans = fullScans({events, tasks}, OuterToo::Yes);
        EXPECT_TRUE(scans.isEmpty()) << scans.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace

} // namespace query_plan_test
