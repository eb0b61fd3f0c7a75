// Cold occurrence cache: 1,000 weekly and monthly roots (09:00 series begun in 2023, Europe/Paris)
// with no rows yet, and one events-and-occurrences fetch over 2024 through the store, which expands
// every series, inserts its rows and saves them. Floor, in the same run: the rule expansion of the
// same rules plus a raw sqlite3 insert of as many rows, one transaction, into a table made as the
// store's event table is, with the same indexes (its stored columns filled). Between iterations the cache is reset (not timed); teardown is timed on
// both sides. Figures: ours over the floor, and ours over the expansion alone.
#include "BenchStoreHome.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "recurrence/KMRecurringEventExpander.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <sqlite3.h>

namespace {

namespace zc = km::zonecal;
using km::Date;
using km::bench::Clock;
using km::bench::seconds;

constexpr int kRoots = 1000;

struct Fixture {
    km::TimeZone zone = km::TimeZone::named(QStringLiteral("Europe/Paris")).value();
    std::vector<std::unique_ptr<KMCalInMemoryRecurrenceRule>> rules;
    std::vector<double> starts;
    double from = 0, to = 0;
    QStringList columns;   // stored attributes of KMCalEvent
    QStringList schema;    // the store's CREATE statements of the event table and its indexes
    QString scratchPath;
};

// The rule mix of the expansion benchmark: weekly on the start's weekday or up to three weekdays,
// monthly on the start's day, on two days, or on an nth weekday; interval 1 or 2.
void makeRules(Fixture &fx)
{
    std::mt19937 rng(1000);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < kRoots; ++n) {
        const int month = pick(1, 12), day = pick(1, 28);
        const int weekday = zc::weekdayOfDayNumber(zc::dayNumberFromCivil(2023, month, day));
        const quint64 interval = quint64(pick(1, 2));
        const int variant = pick(0, 2);
        auto rule = std::make_unique<KMCalInMemoryRecurrenceRule>();
        rule->setCreationTimeZone(fx.zone);
        if (n < kRoots / 2) {
            QList<int> days{weekday};
            for (int k = 0; k < variant; ++k)
                if (const int d = pick(1, 7); !days.contains(d))
                    days.append(d);
            if (variant == 0)
                rule->setWeeklyRecurrenceWithIntervalEnd(interval, std::nullopt);
            else
                rule->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(interval, days, std::nullopt);
        } else if (variant == 0) {
            rule->setMonthlyRecurrenceWithIntervalEnd(interval, std::nullopt);
        } else if (variant == 1) {
            QList<int> days{day};
            if (const int other = pick(1, 31); other != day)
                days.append(other);
            rule->setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(interval, days, std::nullopt);
        } else {
            const int week = day + 7 > zc::daysInMonth(2023, month) ? -1 : (day + 6) / 7;
            rule->setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(interval, quint64(weekday), week,
                                                                                     std::nullopt);
        }
        fx.rules.push_back(std::move(rule));
        fx.starts.push_back(zc::timeFromComponents(fx.zone, 2023, month, day, 9, 0, 0));
    }
}

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture fx;
        fx.from = zc::timeFromComponents(fx.zone, 2024, 1, 1, 0, 0, 0);
        fx.to = zc::timeFromComponents(fx.zone, 2024, 12, 31, 23, 59, 59);
        makeRules(fx);
        SeriesServices::registerServices();
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *ctx = store->managedObjectContext();
        for (const auto *a : ctx->coordinator()->model()->entity(u"KMCalEvent")->attributes())
            if (!a->transient)
                fx.columns << a->name;
        for (int n = 0; n < kRoots; ++n) {
            auto root = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
            root->setTitle(QStringLiteral("Series %1").arg(n));
            root->setIsAllDay(false);
            root->setStartDate(Date(fx.starts[size_t(n)]));
            root->setEndDate(Date(fx.starts[size_t(n)] + 3600));
            auto rule = ctx->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
            rule->copyDataFromRecurrenceRule(*fx.rules[size_t(n)]);
            root->setRecurrenceRuleFixRule(rule.get(), false);
        }
        if (store->saveChanges())
            abort();
        ctx->reset();
        fx.scratchPath = QFileInfo(ctx->coordinator()->storePath()).absolutePath() + QStringLiteral("/floor.sqlite");
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(ctx->coordinator()->storePath()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT sql FROM sqlite_master WHERE tbl_name = 'KMCalEvent' AND type IN ('table', 'index') "
                           "AND sql IS NOT NULL ORDER BY type DESC",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            fx.schema << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return fx;
    }();
    return f;
}

qsizetype expandAll(const Fixture &f)
{
    qsizetype n = 0;
    for (size_t i = 0; i < f.rules.size(); ++i) {
        const auto &rule = *f.rules[i];
        const QList<Date> got =
            rule.recurrenceType() == KMCalRecurrenceWeekly
                ? KMRecurringEventExpander::PerformWeeklyExpansionWithRecurrenceRule(rule, f.starts[i], 3600, false,
                                                                                      f.from, f.to, 2147483647)
                : KMRecurringEventExpander::PerformMonthlyExpansionWithRecurrenceRule(rule, f.starts[i], 3600, false,
                                                                                       f.from, f.to, 2147483647);
        n += got.size();
        benchmark::DoNotOptimize(got.constData());
    }
    return n;
}

// The expansion, then as many rows inserted in one transaction; the database is closed at the end.
qsizetype floorRun(const Fixture &f)
{
    const qsizetype rows = expandAll(f);
    QFile::remove(f.scratchPath);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(f.scratchPath).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    QStringList defs, marks;
    for (const QString &c : f.columns) {
        defs << QStringLiteral("\"%1\"").arg(c);
        marks << QStringLiteral("?");
    }
    for (const QString &sql : f.schema)
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db,
                       QStringLiteral("INSERT INTO KMCalEvent (_ent, %1) VALUES (2, %2)")
                           .arg(defs.join(u','), marks.join(u','))
                           .toUtf8()
                           .constData(),
                       -1, &s, nullptr);
    const QByteArray title = QByteArrayLiteral("Series");
    for (qsizetype r = 0; r < rows; ++r) {
        for (int c = 0; c < int(f.columns.size()); ++c) {
            if (c % 3 == 0)
                sqlite3_bind_double(s, c + 1, f.from + double(r));
            else if (c % 3 == 1)
                sqlite3_bind_text(s, c + 1, title.constData(), int(title.size()), SQLITE_STATIC);
            else
                sqlite3_bind_int64(s, c + 1, r);
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rows;
}

qsizetype storeRun(const Fixture &f)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const KMFetchRequest request =
        KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(Date(f.from), Date(f.to));
    qsizetype n = 0;
    {
        const km::ostore::ObjectList found = KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(store, &request);
        n = found.size();
    }
    store->managedObjectContext()->reset();
    return n;
}

void BM_StoreOccurrencesCold(benchmark::State &state)
{
    const Fixture &f = fixture();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::bench::Pairs pairs, toExpansion;
    qsizetype rows = 0, objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KMCalCalendarStoreOccurrenceCache::resetOccurrenceCache(store);
        store->managedObjectContext()->reset();
        state.ResumeTiming();
        auto t0 = Clock::now();
        rows = floorRun(f);
        const double floor = seconds(t0, Clock::now());
        t0 = Clock::now();
        expandAll(f);
        const double expansion = seconds(t0, Clock::now());
        t0 = Clock::now();
        objects = storeRun(f);
        const double ours = seconds(t0, Clock::now());
        // Every occurrence of 2024 is a row, or the root of a series whose first occurrence is in 2024.
        if (objects < rows || rows == 0) {
            state.SkipWithError("the store answered fewer occurrences than the expansion gives");
            break;
        }
        pairs.add(ours, floor);
        toExpansion.add(ours, expansion);
        state.SetIterationTime(ours);
    }
    state.counters["rows"] = double(rows);
    state.counters["objects"] = double(objects);
    // Informational: no goal is set for the ratio to the expansion alone. Reported first so the
    // counters show the main figure.
    toExpansion.report(state, "store_occurrences_cold_1k_vs_expansion", km::bench::kNoGoal);
    pairs.report(state, "store_occurrences_cold_1k", 2.0);
}
BENCHMARK(BM_StoreOccurrencesCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
