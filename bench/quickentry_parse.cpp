// Quick-entry parsing against the time one keystroke may take (one frame, 16.7 ms): every sentence
// of the parser tests' pipeline table is parsed by the task and the event parser, 25 runs each, at a
// fixed clock and zone. The figure "parse_p95_of_frame" is the 95th percentile of the per-sentence
// medians over 16.7 ms (goal <= 0.1). Reported beside it, from the same run: the same sentences
// through the rewrite patterns and the word iterator alone ("rewrites_words_p95_of_frame"). The live
// summary ("summary_p95_of_frame", goal <= 0.25): each sentence summarised as a task and as an event
// by the summary generator, as one keystroke of the quick entry window does, over an open store in a
// temporary home; the conflict searches it queues run between sentences, outside the timing.
// Many names ("names_10000_tags_p95_of_frame", goal <= 0.25): sentences that name projects,
// contexts, tags and calendars, typed one keystroke at a time (every prefix of 3 characters or more
// summarised as a task and as an event), over a store with 500 projects, 500 contexts and 10,000
// tags; "names_growth_100_to_10000_tags" (goal <= 2) is its p95 over the same run with 100 tags.
// Reported beside them: building the item from such a sentence, as Return does, with 10,000 tags
// against 100 ("names_return_growth_100_to_10000_tags").
#include "BenchFigures.h"
#include "BenchStoreHome.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/text/WordEnumerator.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLParserAttributedStringGenerator.h"
#include "quickentry/NLParserRegistry.h"
#include "quickentry/NLParsersService.h"
#include "quickentry/NLTaskParser_en.h"
#include "model/KMCalTask.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QApplication>
#include <QTextDocument>
#include <QVariant>

namespace {

constexpr int kRuns = 25;
constexpr double kFrame = 1.0 / 60.0;

const char *const kSentences[] = {
    "Lunch at 1pm", "Meeting on friday", "Dinner tomorrow at 7pm at Luigi's", "Standup weekdays 9am",
    "Gym 6 to 8pm every other week", "remind me to call mum tomorrow", "Workshop dec 6-8 cal: wo",
    "Nap for 2 hours tomorrow at 3pm", "Party from 2pm to 4pm", "Call the plumber (urgent) by friday",
    "Buy milk (2 l) (skimmed)", "Buy milk project: Home context: errands tags: shop, food",
    "Sprint review next tue 10am @ office", "drive to work friday", "Check in with Bob", "I sat down",
    "tomorrow at 1pm tomorrow at 2pm", "\xC3\x9Fig thing"};

double fixedNow() { return 787914000; } // Saturday 2025-12-20 10:00 in Paris

void pinClockAndZone()
{
    static const bool once = [] {
        km::datetime::setSettingReader([](const QString &key) {
            return key == QLatin1String("KMTimeZoneSupport") ? QVariant(QStringLiteral("Europe/Paris")) : QVariant();
        });
        resetDateTimeCaches();
        resetTornelCachedCalendar();
        km::Date::setNowSource(&fixedNow);
        km::log::setLevelFilter(0);
        return true;
    }();
    (void)once;
}

double percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(0.95 * double(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

// Queued main-queue work (the summary's conflict searches) and posted events.
void drainMainQueue()
{
    for (int i = 0; i < 5; ++i) {
        km::MainQueue::runPendingHops();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

// The per-sentence medians (seconds) of body(sentence) over kRuns runs; between runs, between.
template <class Body> std::vector<double> sentenceMedians(Body body, void (*between)() = nullptr)
{
    std::vector<double> medians;
    for (const char *s : kSentences) {
        const QString text = QString::fromUtf8(s);
        std::vector<double> runs;
        for (int i = 0; i < kRuns; ++i) {
            const auto start = km::bench::Clock::now();
            body(text);
            runs.push_back(km::bench::seconds(start, km::bench::Clock::now()));
            if (between)
                between();
        }
        medians.push_back(km::bench::median(runs));
    }
    return medians;
}

void BM_ParseTaskAndEvent(benchmark::State &state)
{
    pinClockAndZone();
    std::vector<double> medians;
    for (auto _ : state) {
        medians = sentenceMedians([](const QString &text) {
            benchmark::DoNotOptimize(NLTaskParser_en::parser()->parseText(text));
            benchmark::DoNotOptimize(NLEventParser_en::parser()->parseText(text));
        });
    }
    const double p95 = percentile95(medians);
    state.counters["p95_ms"] = p95 * 1000.0;
    km::bench::figures()["parse_p95_of_frame"] = {p95 / kFrame, 0.1};
}

// The rewrite steps and the word iteration alone, on a bare parser.
void BM_RewritesAndWords(benchmark::State &state)
{
    pinClockAndZone();
    std::vector<double> medians;
    for (auto _ : state) {
        medians = sentenceMedians([](const QString &text) {
            NLParser p;
            p.setText(text);
            p.setParsedObjects(std::make_shared<QVariantMap>());
            p.setAmPmAffinity(QStringLiteral("o'clock"));
            p.extractTextWithLabelObjectKey(QStringLiteral("prj|project|/"), QStringLiteral("project"));
            p.swapIgnoreTextForMarker();
            p.handleRecurrenceWithFrequencyKeyIntervalKey(QStringLiteral("repeatFrequency"), QStringLiteral("repeatInterval"));
            p.swapCommonDates();
            p.fix24HourTimes();
            p.swapNumbersForTimes();
            p.swapAtSign();
            p.swapInLocation();
            p.swapSingleDigitDates();
            p.obfuscateMeals();
            benchmark::DoNotOptimize(km::text::WordEnumerator().words(p.text()));
        });
    }
    const double p95 = percentile95(medians);
    state.counters["p95_ms"] = p95 * 1000.0;
    km::bench::figures()["rewrites_words_p95_of_frame"] = {p95 / kFrame, km::bench::kNoGoal};
}

// One keystroke's summary, as the quick entry window makes it: the task summary without a
// preferred date, the event summary with now as the preferred date. Each kind is one entry.
void BM_LiveSummary(benchmark::State &state)
{
    pinClockAndZone();
    km::quickentry::NLParserAttributedStringGenerator generator;
    std::vector<double> medians;
    for (auto _ : state) {
        medians = sentenceMedians(
            [&](const QString &text) {
                generator.clearPreferredDate();
                benchmark::DoNotOptimize(generator.documentForTaskNLPString(text));
            },
            &drainMainQueue);
        const std::vector<double> events = sentenceMedians(
            [&](const QString &text) {
                generator.setPreferredDate(km::Date::now());
                benchmark::DoNotOptimize(generator.documentForEventNLPString(text));
            },
            &drainMainQueue);
        medians.insert(medians.end(), events.begin(), events.end());
    }
    const double p95 = percentile95(medians);
    state.counters["p95_ms"] = p95 * 1000.0;
    km::bench::figures()["summary_p95_of_frame"] = {p95 / kFrame, 0.25};
}

// Sentences that name the store's projects, contexts, tags and calendars.
const char *const kNamingSentences[] = {
    "Buy milk project: Project 250 context: Context 42 tags: Tag 90, Tag 17",
    "Call Ann tomorrow at 5pm prj: project 499 ctx: context 1 tag: tag 43",
    "Standup at 9am every weekday cal: wo tags: tag 77",
    "Review plan friday 10am to 11am calendar: Home tags: tag 5, tag 6",
    "todo file the taxes by friday project: Project 3 context: Context 300",
};

void insertNamed(const char *entity, const char *title, int from, int to)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    for (int i = from; i < to; ++i)
        if (km::ostore::ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QString::fromLatin1(entity)))
            o->setValue(u"title", QStringLiteral("%1 %2").arg(QLatin1String(title)).arg(i));
    (void)store->saveChanges();
    drainMainQueue();
}

// p95 over every keystroke of the naming sentences: each prefix summarised as a task and as an event
// (median of 3 runs each).
double keystrokeP95()
{
    km::quickentry::NLParserAttributedStringGenerator generator;
    std::vector<double> keystrokes;
    for (const char *s : kNamingSentences) {
        const QString sentence = QString::fromUtf8(s);
        for (qsizetype n = 3; n <= sentence.size(); ++n) {
            const QString typed = sentence.left(n);
            for (const bool task : {true, false}) {
                std::vector<double> runs;
                for (int i = 0; i < 3; ++i) {
                    const auto start = km::bench::Clock::now();
                    if (task) {
                        generator.clearPreferredDate();
                        benchmark::DoNotOptimize(generator.documentForTaskNLPString(typed));
                    } else {
                        generator.setPreferredDate(km::Date::now());
                        benchmark::DoNotOptimize(generator.documentForEventNLPString(typed));
                    }
                    runs.push_back(km::bench::seconds(start, km::bench::Clock::now()));
                    drainMainQueue();
                }
                keystrokes.push_back(km::bench::median(runs));
            }
        }
    }
    return percentile95(keystrokes);
}

// Median time of building (not saving) a task from a sentence with tags, projects and contexts,
// as Return does; the changes are rolled back.
double returnSeconds()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) {
        const auto start = km::bench::Clock::now();
        benchmark::DoNotOptimize(KMCalTask::taskFromNLPString(QString::fromUtf8(kNamingSentences[0])));
        runs.push_back(km::bench::seconds(start, km::bench::Clock::now()));
        store->managedObjectContext()->rollback();
    }
    return km::bench::median(runs);
}

void BM_KeystrokesWithManyNames(benchmark::State &state)
{
    pinClockAndZone();
    double few = 0;
    double many = 0;
    double returnFew = 0;
    double returnMany = 0;
    for (auto _ : state) {
        static const bool filled = [] {
            insertNamed("KMCalCalendar", "Calendar", 0, 20);
            insertNamed("KMProject", "Project", 0, 500);
            insertNamed("KMContext", "Context", 0, 500);
            insertNamed("KMTag", "Tag", 0, 100);
            return true;
        }();
        (void)filled;
        few = keystrokeP95();
        returnFew = returnSeconds();
        insertNamed("KMTag", "Tag", 100, 10000);
        many = keystrokeP95();
        returnMany = returnSeconds();
    }
    // The names are in the store, not only in the context.
    KMFetchRequest tags(QStringLiteral("KMTag"));
    KMFetchRequest projects(QStringLiteral("KMProject"));
    state.counters["tags"] = double(KMCalCalendarStoreFetching::objectsForFetchRequest(KMCalCalendarStore::defaultCalendarStore(), &tags).size());
    state.counters["projects"] =
        double(KMCalCalendarStoreFetching::objectsForFetchRequest(KMCalCalendarStore::defaultCalendarStore(), &projects).size());
    state.counters["p95_100_tags_ms"] = few * 1000.0;
    state.counters["p95_10000_tags_ms"] = many * 1000.0;
    // Against a 16 ms frame: the goal is 4 ms.
    constexpr double frame16 = 0.016;
    km::bench::figures()["names_10000_tags_p95_of_frame"] = {many / frame16, 0.25};
    km::bench::figures()["names_growth_100_to_10000_tags"] = {many / few, 2.0};
    state.counters["return_100_tags_ms"] = returnFew * 1000.0;
    state.counters["return_10000_tags_ms"] = returnMany * 1000.0;
    km::bench::figures()["names_return_growth_100_to_10000_tags"] = {returnMany / returnFew, km::bench::kNoGoal};
}

BENCHMARK(BM_ParseTaskAndEvent)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewritesAndWords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSummary)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokesWithManyNames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The summary's parsers and the default store (opened here, before the timing).
void prepareStore()
{
    NLParserRegistry::setPreferredLanguagesSource([] { return QStringList{QStringLiteral("en")}; });
    NLParsersService::registerEnglishParsers();
    SeriesServices::registerServices();
    (void)KMCalCalendarStore::defaultCalendarStore();
    drainMainQueue();
}

} // namespace

int main(int argc, char **argv)
{
    return km::bench::runInTemporaryHome<QApplication>(argc, argv, prepareStore);
}
