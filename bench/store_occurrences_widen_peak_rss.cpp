// Peak memory of the occurrence cache's background widening (what follows the main application's
// notice of new series): a child process stores N weekly and daily 09:00 series (Europe/Paris) with
// no rows yet, lets go of them, then widens every span to 2024 in the background and prints its peak
// resident size (getrusage) before and after. 2,000 series are ~105k rows of a year, 8,000 four
// times as many. Figure: the widening's growth of the peak at 8,000 series against that at 2,000
// (goal 1.3: flat with the number of rows; SQLite's page cache, up to 32 MB, fills at first).
#include "BenchChildFields.h"
#include "BenchStoreHome.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/OperationQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

namespace zc = km::zonecal;
using km::Date;

long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int widenChild(int series)
{
    SeriesServices::registerServices();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || !store->managedObjectContext())
        return 2;
    km::ostore::Context *ctx = store->managedObjectContext();
    const km::TimeZone zone = km::TimeZone::named(QStringLiteral("Europe/Paris")).value();
    for (int n = 0; n < series; ++n) {
        const double start = zc::timeFromComponents(zone, 2023, 1 + n % 12, 1 + n % 28, 9, 0, 0);
        auto root = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        root->setTitle(QStringLiteral("Series %1").arg(n));
        root->setIsAllDay(false);
        root->setStartDate(Date(start));
        root->setEndDate(Date(start + 3600));
        KMCalInMemoryRecurrenceRule pattern;
        pattern.setCreationTimeZone(zone);
        if (n % 8 == 0)
            pattern.setDailyRecurrenceWithIntervalEnd(7, std::nullopt);
        else
            pattern.setWeeklyRecurrenceWithIntervalEnd(1, std::nullopt);
        auto rule = ctx->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->copyDataFromRecurrenceRule(pattern);
        root->setRecurrenceRuleFixRule(rule.get(), false);
        if ((n + 1) % 1000 == 0 || n + 1 == series) {
            if (store->saveChanges())
                return 3;
            ctx->reset();
        }
    }
    km::ostore::FetchRequest roots(QStringLiteral("KMCalEvent"));
    roots.includesSubentities = false;
    const QList<km::ostore::ObjectID> ids = ctx->fetchIDs(roots);
    const long before = peakKB();
    const Date from(zc::timeFromComponents(zone, 2024, 1, 1, 0, 0, 0));
    const Date to(zc::timeFromComponents(zone, 2024, 12, 31, 23, 59, 59));
    KMCalCalendarStoreOccurrenceCache::_doCacheExpansionForEventData(
        store, {QVariantMap{{QStringLiteral("ExpansionKeyIDDictionary"),
                             QVariantMap{{NSInsertedObjectsKey, QVariant::fromValue(ids)}}},
                            {QStringLiteral("ExpansionKeyStartDate"), QVariant::fromValue(from)},
                            {QStringLiteral("ExpansionKeyEndDate"), QVariant::fromValue(to)}}});
    // The main thread serves the saves' merges meanwhile, as the running program does.
    km::MainThreadWait::until([store] { return store->backgroundWorkQueue()->operationCount() == 0; }, 3600);
    store->backgroundWorkQueue()->waitUntilAllOperationsAreFinished();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const qint64 rows = ctx->count(km::ostore::FetchRequest(QStringLiteral("KMCalEventOccurrence")));
    std::printf("rows=%lld before_kb=%ld peak_kb=%ld\n", static_cast<long long>(rows), before, peakKB());
    return 0;
}

struct ChildRun {
    long beforeKB = 0, peakKB = 0;
    qint64 rows = 0;
};

ChildRun runChild(int series)
{
    const auto fields = km::bench::childFields({QStringLiteral("--widen-child"), QString::number(series)});
    ChildRun run;
    run.beforeKB = long(fields.value("before_kb"));
    run.peakKB = long(fields.value("peak_kb"));
    run.rows = fields.value("rows");
    return run;
}

void BM_WidenPeakRss(benchmark::State &state)
{
    ChildRun small, large;
    for (auto _ : state) {
        small = runChild(2000);
        large = runChild(8000);
    }
    if (small.rows < 100000 || large.rows < 4 * 100000) {
        state.SkipWithError("the widening stored fewer rows than a year of the series holds");
        return;
    }
    const double smallMB = double(small.peakKB - small.beforeKB) / 1024.0;
    const double largeMB = double(large.peakKB - large.beforeKB) / 1024.0;
    state.counters["rows_2k"] = double(small.rows);
    state.counters["rows_8k"] = double(large.rows);
    state.counters["growth_2k_MB"] = smallMB;
    state.counters["growth_8k_MB"] = largeMB;
    km::bench::figures()["store_occurrences_widen_peak_rss_8k_vs_2k"] = {largeMB / std::max(smallMB, 1.0), 1.3};
}
BENCHMARK(BM_WidenPeakRss)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--widen-child") == 0) {
        const int series = std::atoi(argv[2]);
        QTemporaryDir home;
        km::bench::useTemporaryHome(home);
        int one = 1;
        QCoreApplication app(one, argv);
        return widenChild(series);
    }
    return km::bench::runInTemporaryHome(argc, argv);
}
