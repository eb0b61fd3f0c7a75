// KM_BENCH_PLANS output of the store benchmarks: the sqlite3 plans of the floors' queries and of
// the SELECTs the store's connections keep prepared.
#pragma once

#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/SqliteConnection.h"
#include "store/KMCalCalendarStore.h"

#include <QByteArray>
#include <cstdio>
#include <sqlite3.h>

namespace km::bench {

// "plan of SIDE SQL" (or "plan of SQL" without a side), then one indented line a plan step.
inline void printPlan(sqlite3 *db, const char *side, const QByteArray &sql)
{
    if (side)
        std::printf("plan of %s %s\n", side, sql.constData());
    else
        std::printf("plan of %s\n", sql.constData());
    sqlite3_stmt *plan = nullptr;
    if (sqlite3_prepare_v2(db, "EXPLAIN QUERY PLAN " + sql, -1, &plan, nullptr) != SQLITE_OK)
        return;
    while (sqlite3_step(plan) == SQLITE_ROW)
        std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
}

// The plan of every SELECT the connection keeps prepared.
inline void printKeptPlans(sqlite3 *db, const char *side)
{
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        const QByteArray sql = sqlite3_sql(s);
        if (sql.startsWith("SELECT"))
            printPlan(db, side, sql);
    }
}

// The kept SELECTs of the default store on each thread's connection: the main thread's and the
// store's work queue's.
inline void printStorePlans()
{
    const auto printKept = [](const char *side) {
        printKeptPlans(
            KMCalCalendarStore::defaultCalendarStore()->managedObjectContext()->coordinator()->connection()->handle(), side);
    };
    printKept("ours (main thread)");
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([&](KMCalCalendarStore *) { printKept("ours (work queue)"); });
}

} // namespace km::bench
