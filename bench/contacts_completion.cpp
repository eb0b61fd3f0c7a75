// Attendee completions for a two-letter prefix over 5,000 contact cards, in one file and in 5,000
// files. Warm (the parsed files kept): against listing the folder and stat-ing its files in the
// same run, goal <= 5. Cold (the first read): against reading the same bytes, goal <= 3. The
// figures are median ratios of paired runs.
#include "BenchStoreHome.h"
#include "invitations/AttendeeChooserController.h"
#include "platform/contacts/VCardFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr int kCards = 5000;
constexpr double kWarmGoal = 5.0, kColdGoal = 3.0;

QByteArray card(int i)
{
    static const char *const first[] = {"Anna", "Bo", "Cecilia", "Dan", "Erik", "Frida", "Gustav", "Hanna", "Ivan", "Jana"};
    static const char *const last[] = {"Berg", "Lund", "Strand", "Holm", "Andersson", "Nyman", "Ek", "Dahl", "Sand", "Falk"};
    const QByteArray name = QByteArray(first[i % 10]) + ' ' + last[(i / 10) % 10] + ' ' + QByteArray::number(i);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + QByteArray::number(i) + "\r\nFN:" + name +
           "\r\nN:" + last[(i / 10) % 10] + ";" + first[i % 10] + ";;;\r\nEMAIL;TYPE=work:person" + QByteArray::number(i) +
           "@work.example\r\nEMAIL;TYPE=home:person" + QByteArray::number(i) +
           "@home.example\r\nTEL:+46 46 123 45 67\r\nADR;TYPE=home:;;Storgatan " + QByteArray::number(i % 90 + 1) +
           ";Lund;;22350;Sweden\r\nEND:VCARD\r\n";
}

struct Folders {
    QTemporaryDir oneFile, manyFiles;
    Folders()
    {
        QByteArray all;
        for (int i = 0; i < kCards; ++i) {
            all += card(i);
            QFile f(manyFiles.filePath(QStringLiteral("card%1.vcf").arg(i, 5, 10, QLatin1Char('0'))));
            f.open(QIODevice::WriteOnly);
            f.write(card(i));
        }
        QFile f(oneFile.filePath(QStringLiteral("all.vcf")));
        f.open(QIODevice::WriteOnly);
        f.write(all);
    }
};

Folders &folders()
{
    static Folders f;
    return f;
}

QString pathOf(int which) { return which == 0 ? folders().oneFile.path() : folders().manyFiles.path(); }

// The floor of a warm request: the folder listed and every file stat-ed.
size_t listAndStat(const QString &path)
{
    const QDir dir(path);
    size_t bytes = 0;
    for (const QString &file : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
        struct stat st;
        if (::stat(QFile::encodeName(dir.filePath(file)).constData(), &st) == 0)
            bytes += size_t(st.st_size);
    }
    return bytes;
}

// The floor of a cold request: the same bytes read.
size_t readAll(const QString &path)
{
    const QDir dir(path);
    size_t bytes = 0;
    for (const QString &file : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            bytes += size_t(f.readAll().size());
    }
    return bytes;
}

void BM_Completions(benchmark::State &state)
{
    const int which = int(state.range(0));
    const bool cold = state.range(1) != 0;
    AttendeeChooserController pane;
    pane.setContactFolders({pathOf(which)});
    km::bench::Pairs pairs;
    size_t found = 0;
    if (!cold)
        pane.completionsForSubstring(QStringLiteral("an"));
    for (auto _ : state) {
        if (cold)
            km::contacts::VCardFolder::clearCache();
        const auto t0 = Clock::now();
        const auto completions = pane.completionsForSubstring(QStringLiteral("an"));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(cold ? readAll(pathOf(which)) : listAndStat(pathOf(which)));
        const auto t2 = Clock::now();
        found = completions ? size_t(completions->size()) : 0;
        state.SetIterationTime(seconds(t0, t1));
        pairs.add(seconds(t0, t1), seconds(t1, t2));
    }
    state.counters["completions"] = double(found);
    pairs.report(state, std::string("contacts_completion_") + (cold ? "cold_" : "warm_") + (which == 0 ? "one_file" : "5000_files"),
                 cold ? kColdGoal : kWarmGoal);
}

BENCHMARK(BM_Completions)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome<QApplication>(argc, argv); }
