// Resident memory of the idle program, offscreen, under a private session bus with an unlocked
// keyring, on the 10,000-event spread vdir tree (BenchVdirTree.h) of the start-up benchmark. A first
// start builds the database and the folder index and is ended; the second start is measured once it
// idles (its processor time grows by at most 20 ms in 3 s), then again after a second start of the
// program asks it to show its Today window (as a user's second launch does) and it idles again.
//   idle_rss_no_window      resident size without a window, against the goal of 60 MB
//   idle_rss_today_window   resident size with the Today window, against the goal of 75 MB
// Both are printed as the size over the goal (goal 1). The counters give the sizes in MB, with the
// anonymous and file-backed parts. KM_BENCH_SMAPS=1 also prints, for each state, the resident size of
// every mapping group (a file's mappings together; the heap, thread stacks and other anonymous
// mappings by kind), largest first; KM_BENCH_SMAPS_DIR=DIR saves each state's /proc/PID/smaps there.
// KM_BENCH_WRAPPER (a command and its arguments, split at spaces) runs the measured start under it,
// as scripts/startup-order does to list the code a start and the Today window run.
#include "BenchFigures.h"
#include "BenchIdleChild.h"
#include "BenchKeyringSession.h"
#include "BenchStoreHome.h"
#include "BenchVdirTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr double kGoalNoWindowMB = 60, kGoalTodayWindowMB = 75;
constexpr int kTimeoutMs = km::bench::kChildTimeoutMs;
using km::bench::childEnvironment;
using km::bench::waitUntilIdle;

// The "Rss*" lines of /proc/PID/status in kB.
struct Rss {
    double totalMB = 0, anonMB = 0, fileMB = 0;
};

Rss residentSize(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    Rss r;
    if (!status.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2)
            continue;
        const double mb = f[1].toDouble() / 1024.0;
        if (f[0] == "VmRSS:")
            r.totalMB = mb;
        else if (f[0] == "RssAnon:")
            r.anonMB = mb;
        else if (f[0] == "RssFile:")
            r.fileMB = mb;
    }
    return r;
}

// /proc/PID/smaps summed by what is mapped: a file's path, or [heap], [stack], [anon] and the like.
void printMappings(qint64 pid, const char *state)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = smaps.readAll();
    if (const QString dir = qEnvironmentVariable("KM_BENCH_SMAPS_DIR"); !dir.isEmpty()) {
        QFile copy(dir + QLatin1Char('/') + QString::fromLatin1(state).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".smaps"));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(text);
    }
    std::map<QByteArray, std::pair<long long, long long>> byName; // rss kB, anonymous kB
    QByteArray current;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.isEmpty() || f[0].isEmpty())
            continue;
        if (f[0].contains('-') && !f[0].endsWith(':')) {
            current = f.size() >= 6 ? f.mid(5).join(' ') : QByteArray("[anon]");
            if (qEnvironmentVariableIntValue("KM_BENCH_SMAPS_EACH") == 1 && f.size() < 6)
                current += ' ' + f[0];
            continue;
        }
        if (f.size() >= 2 && f[0] == "Rss:")
            byName[current].first += f[1].toLongLong();
        else if (f.size() >= 2 && f[0] == "Anonymous:")
            byName[current].second += f[1].toLongLong();
    }
    std::vector<std::pair<long long, QByteArray>> order;
    for (const auto &[name, kb] : byName)
        order.push_back({kb.first, name});
    std::sort(order.rbegin(), order.rend());
    std::fprintf(stderr, "mappings (%s): rss kB, of which anonymous kB\n", state);
    for (const auto &[rss, name] : order)
        if (rss >= 64)
            std::fprintf(stderr, "  %8lld %8lld  %s\n", rss, byName[name].second, name.constData());
}

bool endProgram(QProcess &p)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    if (p.waitForFinished(kTimeoutMs))
        return p.exitStatus() == QProcess::NormalExit;
    p.kill();
    p.waitForFinished();
    return false;
}

void startProgram(QProcess &p, bool wrapped = false)
{
    p.setProcessEnvironment(childEnvironment());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QStringList wrapper = qEnvironmentVariable("KM_BENCH_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wrapped && !wrapper.isEmpty()) {
        const QString program = wrapper.takeFirst();
        p.start(program, wrapper << QStringLiteral(KM_HELPER_PATH));
    } else {
        p.start(QStringLiteral(KM_HELPER_PATH), {});
    }
    p.waitForStarted();
}

void report(benchmark::State &state, const std::string &name, const Rss &rss, double goalMB)
{
    state.counters[name + "_mb"] = rss.totalMB;
    state.counters[name + "_anon_mb"] = rss.anonMB;
    state.counters[name + "_file_mb"] = rss.fileMB;
    km::bench::figures()[name] = {rss.totalMB / goalMB, 1.0};
}

void BM_IdleMemory(benchmark::State &state)
{
    km::bench::vdir::writeSpreadTree(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/calendars"));
    // Files older than a moment are trusted by the next start's reading (coarse timestamps).
    QThread::msleep(2500);
    {
        QProcess first;
        startProgram(first);
        if (!waitUntilIdle(first.processId()) || !endProgram(first)) {
            state.SkipWithError("the first start did not settle and end");
            return;
        }
    }
    for (auto _ : state) {
        QProcess p;
        startProgram(p, true);
        if (!waitUntilIdle(p.processId())) {
            state.SkipWithError("the program did not settle");
            return;
        }
        const Rss noWindow = residentSize(p.processId());
        const bool mappings = qEnvironmentVariableIntValue("KM_BENCH_SMAPS") == 1 || qEnvironmentVariableIsSet("KM_BENCH_SMAPS_DIR");
        if (mappings)
            printMappings(p.processId(), "no window");
        QProcess second;
        second.setProcessEnvironment(childEnvironment());
        second.start(QStringLiteral(KM_HELPER_PATH), {});
        if (!second.waitForFinished(kTimeoutMs) || second.exitCode() != 0) {
            state.SkipWithError(("the second start did not hand over: " + second.readAllStandardError().toStdString()).c_str());
            endProgram(p);
            return;
        }
        if (!waitUntilIdle(p.processId())) {
            state.SkipWithError("the program did not settle with the Today window");
            return;
        }
        const Rss todayWindow = residentSize(p.processId());
        if (mappings)
            printMappings(p.processId(), "Today window");
        endProgram(p);
        report(state, "idle_rss_no_window", noWindow, kGoalNoWindowMB);
        report(state, "idle_rss_today_window", todayWindow, kGoalTodayWindowMB);
    }
}
BENCHMARK(BM_IdleMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // A private session bus that activates nothing, with an unlocked keyring.
    return km::bench::runInKeyringSessionAndTemporaryHome(argc, argv, KM_TEST_BUS_CONFIG);
}
