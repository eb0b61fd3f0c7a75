// A large contacts folder (300 MB of vCards by default, written at run time; KM_BENCH_CONTACTS_MB
// sets the size): the first read of every card, and then lookups by address after one file
// changed, which read only that file again. The floors, measured in the same run: reading every
// file's bytes (the first read), and listing the folder, stating every file and reading the
// changed one (a lookup). Figures are medians of paired ratios; both are reported, with no goal.
// Memory: a child process reads the folder (a name search that matches nothing) and prints its
// peak resident size, another does the same read and then lookups by address and by identifier;
// the figure is the second peak over the first (the lookups should keep only what they find).
#include "BenchChildFields.h"
#include "BenchFigures.h"
#include "platform/contacts/VCardFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;
using km::contacts::VCardFolder;

constexpr int kCardsPerFile = 200;

struct Folder {
    QTemporaryDir dir;
    QStringList paths;
    qint64 bytes = 0;
    int cards = 0;
};

QByteArray card(int file, int i, int generation)
{
    const QByteArray n = QByteArray::number(file) + "-" + QByteArray::number(i);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:uid-" + n + "\r\nFN:Person " + n + "\r\nN:" + n + ";Person;;;\r\n"
           "EMAIL;TYPE=INTERNET:person" + n + "@example.org\r\nEMAIL;TYPE=WORK:p" + n + "." +
           QByteArray::number(generation) + "@work.example.com\r\n"
           "ADR;TYPE=HOME:;;" + n + " Long Street;Springfield;State;12345;Country\r\n"
           "TEL;TYPE=CELL:+1 555 0100 " + n + "\r\n"
           "NOTE:" + QByteArray(180, 'n') + "\r\nEND:VCARD\r\n";
}

void writeFile(const QString &path, int file, int generation)
{
    QByteArray text;
    for (int i = 0; i < kCardsPerFile; ++i)
        text += card(file, i, generation);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

Folder &folder()
{
    // Destroyed at exit, which removes the folder (300 MB).
    static const std::unique_ptr<Folder> f = [] {
        auto made = std::make_unique<Folder>();
        const char *mb = std::getenv("KM_BENCH_CONTACTS_MB");
        const qint64 target = qint64(mb && std::atoi(mb) > 0 ? std::atoi(mb) : 300) * 1000 * 1000;
        for (int file = 0; made->bytes < target; ++file) {
            const QString path = made->dir.filePath(QStringLiteral("c%1.vcf").arg(file, 5, 10, QLatin1Char('0')));
            writeFile(path, file, 0);
            made->paths << path;
            made->bytes += QFileInfo(path).size();
            made->cards += kCardsPerFile;
        }
        return made;
    }();
    return *f;
}

// Moves every file's time, so the next read takes each file in again.
void touchAll(const Folder &f, int step)
{
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 100000 - step;
    times[1] = times[0];
    for (const QString &p : f.paths)
        ::utimes(QFile::encodeName(p).constData(), times);
}

qint64 readAllBytes(const Folder &f)
{
    qint64 n = 0;
    for (const QString &p : f.paths) {
        QFile file(p);
        file.open(QIODevice::ReadOnly);
        n += file.readAll().count("BEGIN:VCARD");
    }
    return n;
}

qint64 statAllAndRead(const Folder &f, const QString &changed)
{
    qint64 n = 0;
    const QDir dir(f.dir.path());
    for (const QString &name : dir.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files, QDir::Name)) {
        struct stat st;
        n += ::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) == 0 ? st.st_size : 0;
    }
    QFile file(changed);
    file.open(QIODevice::ReadOnly);
    return n + file.readAll().count("BEGIN:VCARD");
}

void BM_ContactsFirstRead(benchmark::State &state)
{
    Folder &f = folder();
    const VCardFolder contacts(f.dir.path());
    km::bench::Pairs pairs;
    int step = 0;
    qsizetype cards = 0;
    for (auto _ : state) {
        touchAll(f, ++step);
        const auto a = Clock::now();
        benchmark::DoNotOptimize(readAllBytes(f));
        const auto b = Clock::now();
        cards = contacts.allCards().size();
        const auto c = Clock::now();
        pairs.add(seconds(b, c), seconds(a, b));
        state.SetIterationTime(seconds(b, c));
    }
    state.counters["cards"] = double(cards);
    state.counters["MB"] = double(f.bytes) / 1e6;
    pairs.report(state, "contacts_first_read_vs_raw_read", km::bench::kNoGoal);
}
BENCHMARK(BM_ContactsFirstRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ContactsLookupAfterOneChange(benchmark::State &state)
{
    Folder &f = folder();
    const VCardFolder contacts(f.dir.path());
    contacts.allCards(); // read once
    km::bench::Pairs pairs;
    int generation = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const int file = generation % int(f.paths.size());
        writeFile(f.paths[file], file, ++generation);
        const auto a = Clock::now();
        benchmark::DoNotOptimize(statAllAndRead(f, f.paths[file]));
        const auto b = Clock::now();
        found = contacts.cardsWithEmail(QStringLiteral("P%1-7.%2@WORK.example.com").arg(file).arg(generation)).size();
        const auto c = Clock::now();
        pairs.add(seconds(b, c), seconds(a, b));
        state.SetIterationTime(seconds(b, c));
    }
    state.counters["found"] = double(found); // 1: the changed file was read again
    pairs.report(state, "contacts_lookup_after_one_change_vs_stat_all", km::bench::kNoGoal);
}
BENCHMARK(BM_ContactsLookupAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The child: reads the folder, then (with lookups) finds cards by address and identifier.
int peakChild(const QString &dir, bool lookups)
{
    const VCardFolder contacts(dir);
    qsizetype found = contacts.cardsMatchingName(QStringLiteral("no such name at all")).size();
    if (lookups)
        for (int i = 0; i < 5; ++i) {
            found += contacts.cardsWithEmail(QStringLiteral("person%1-3@example.org").arg(i * 7)).size();
            found += contacts.cardWithIdentifier(QStringLiteral("uid-%1-5").arg(i * 11)) ? 1 : 0;
        }
    std::printf("found=%lld peak_kb=%ld\n", static_cast<long long>(found), peakKB());
    return 0;
}

void BM_ContactsLookupPeakRss(benchmark::State &state)
{
    Folder &f = folder();
    qint64 read = 0, lookups = 0, found = 0;
    for (auto _ : state) {
        read = km::bench::childFields({QStringLiteral("--peak-child"), f.dir.path(), QStringLiteral("read")}).value("peak_kb");
        const auto fields = km::bench::childFields({QStringLiteral("--peak-child"), f.dir.path(), QStringLiteral("lookups")});
        lookups = fields.value("peak_kb");
        found = fields.value("found");
    }
    if (read <= 0 || lookups <= 0 || found != 10) {
        state.SkipWithError("a child failed or found the wrong cards");
        return;
    }
    state.counters["read_MB"] = double(read) / 1024.0;
    state.counters["lookups_MB"] = double(lookups) / 1024.0;
    km::bench::figures()["contacts_lookup_peak_rss_vs_read"] = {double(lookups) / double(read), 1.05};
}
BENCHMARK(BM_ContactsLookupPeakRss)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak-child") == 0)
        return peakChild(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "lookups") == 0);
    QCoreApplication app(argc, argv);
    return km::bench::runAndPrintFigures(argc, argv);
}
