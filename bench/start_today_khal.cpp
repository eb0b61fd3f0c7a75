// Start to Today content as a whole process, warm, against khal over the same folders in the same
// run, on two 10,000-event vdir trees (BenchVdirTree.h): the spread tree (four calendars, events a
// year either side of today) and the weekly tree (two calendars of 5,000 weekly series reaching
// back up to 540 days). The benchmark runs under a private session bus with an unlocked keyring,
// as a desktop session has them; ours takes its bus name and serves the link as it does there.
//   start_today_khal           spread tree: AlmanderHelper from exec until it exits once its Today
//                              window shows the day's events (ALMANDER_EXIT_WHEN_TODAY_SHOWS,
//                              offscreen), against `khal list today` (khal's default two days)
//   start_today_khal_1d        the same against `khal list today 1d`
//   start_today_khal_weekly    weekly tree, against `khal list today`
//   start_today_khal_weekly_1d weekly tree, against `khal list today 1d`
//   start_today_khal_shown_no_bus  the earlier figure: spread tree, no session bus, clock stopped at
//                              the "today shown" line, against `khal list today 1d`
// Each figure is the median of the paired ratios of 15 warm rounds; the order of the runs in a
// round rotates from round to round (the machine's load moves within seconds). The first run of
// each side, which builds khal's cache and our database and folder index, is reported apart.
// The events each side lists for the day are compared; a difference fails the benchmark.
#include "BenchFigures.h"
#include "BenchKeyringSession.h"
#include "BenchStoreHome.h"
#include "BenchVdirTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr double kGoal = 0.5;
constexpr int kWarmRuns = 15;
constexpr int kTimeoutMs = 120 * 1000;
// khal's first run builds its cache of every file.
constexpr int kFirstTimeoutMs = 30 * 60 * 1000;

struct Run {
    double seconds = 0;     // to the process's exit
    double lineSeconds = 0; // to the "today shown" line with the day's events (ours)
    int events = -1;
    bool ok = false;
    QByteArray out, err;
};

// One tree with its own home: data (the program's default vdir folder and khal's files), settings,
// caches and container.
struct Tree {
    QString home;
    QString khalConf;

    QProcessEnvironment environment(bool sessionBus) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both sides read the day and the floating values in one zone.
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), home + QStringLiteral("/container"));
        if (!sessionBus)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        return env;
    }
};

Tree makeTree(const QString &home, const std::function<void(const QString &)> &write)
{
    Tree tree{home, home + QStringLiteral("/data/khal.conf")};
    const QString root = home + QStringLiteral("/data/calendars");
    for (const char *dir : {"/data", "/config", "/cache", "/container"})
        QDir().mkpath(home + QLatin1String(dir));
    write(root);
    QFile file(tree.khalConf);
    if (!file.open(QIODevice::WriteOnly))
        abort();
    file.write(QStringLiteral("[calendars]\n[[bench]]\npath = %1/*\ntype = discover\n[locale]\n"
                              "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                              "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                              "local_timezone = UTC\ndefault_timezone = UTC\n[sqlite]\npath = %1/../khal.db\n")
                   .arg(root).toUtf8());
    return tree;
}

QStringList khalArgs(const Tree &tree, bool oneDay)
{
    QStringList args{QStringLiteral("-c"), tree.khalConf, QStringLiteral("list"), QStringLiteral("--format"),
                     QStringLiteral("{title}"), QStringLiteral("--day-format"), QString(), QStringLiteral("today")};
    if (oneDay)
        args << QStringLiteral("1d");
    return args;
}

// khal's whole run.
Run runKhal(const QString &khal, const Tree &tree, bool oneDay, int timeoutMs = kTimeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(tree.environment(true));
    const auto t0 = Clock::now();
    p.start(khal, khalArgs(tree, oneDay));
    const bool finished = p.waitForFinished(timeoutMs);
    Run r;
    r.seconds = seconds(t0, Clock::now());
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.events = int(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    return r;
}

// Ours until it exits after the line saying the Today list shows at least `wanted` events.
Run runOurs(const QString &program, const Tree &tree, bool sessionBus, int wanted, int timeoutMs = kTimeoutMs)
{
    QProcessEnvironment env = tree.environment(sessionBus);
    env.insert(QStringLiteral("ALMANDER_EXIT_WHEN_TODAY_SHOWS"), QString::number(wanted));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    static const QRegularExpression shown(QStringLiteral("^today shown: \\d+ ms, (\\d+) events$"));
    Run r;
    const auto t0 = Clock::now();
    p.start(program, {});
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (!p.canReadLine() && !p.waitForReadyRead(timeoutMs) && !p.canReadLine())
            break;
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            r.out += line.toUtf8() + '\n';
            const auto m = shown.match(line);
            if (m.hasMatch() && m.captured(1).toInt() >= wanted && r.events < 0) {
                r.lineSeconds = seconds(t0, Clock::now());
                r.events = m.captured(1).toInt();
            }
        }
        if (r.events >= 0)
            break;
    }
    const bool finished = p.waitForFinished(timeoutMs);
    r.seconds = seconds(t0, Clock::now());
    if (!finished)
        p.kill(), p.waitForFinished();
    r.err = p.readAllStandardError();
    r.ok = r.events >= 0 && finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

QString ourProgram()
{
    // KM_BENCH_HELPER: another build of the program (a baseline), run the same way.
    return qEnvironmentVariableIsSet("KM_BENCH_HELPER") ? qEnvironmentVariable("KM_BENCH_HELPER")
                                                        : QStringLiteral(KM_HELPER_PATH);
}

void recordFigure(benchmark::State &state, const std::string &name, const std::vector<double> &ratios, double goal)
{
    const double r = km::bench::median(ratios);
    state.counters[name] = r;
    km::bench::figures()[name] = {r, goal};
}

// Warm rounds on one tree; withOldFigure adds the earlier measurement (no bus, to the line).
void startVersusKhal(benchmark::State &state, const QString &name, const std::function<void(const QString &)> &write,
                     bool withOldFigure)
{
    const QString khal = QStandardPaths::findExecutable(QStringLiteral("khal"));
    if (khal.isEmpty()) {
        state.SkipWithError("khal is not installed");
        return;
    }
    const Tree tree = makeTree(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/') + name, write);
    // A user's files are older than a moment: readings right after a change are not trusted by
    // the next start (coarse timestamps), and would be read again at each warm start.
    QThread::msleep(2500);
    const QString program = ourProgram();

    const Run khalFirst = runKhal(khal, tree, true, kFirstTimeoutMs);
    if (!khalFirst.ok || khalFirst.events <= 0) {
        state.SkipWithError(("khal list failed: " + khalFirst.err.toStdString()).c_str());
        return;
    }
    const int wanted = khalFirst.events;
    const Run oursFirst = runOurs(program, tree, true, wanted, kFirstTimeoutMs);
    if (!oursFirst.ok) {
        state.SkipWithError(("the first start did not show the day: " + oursFirst.out.toStdString() + oursFirst.err.toStdString()).c_str());
        return;
    }
    std::vector<double> oursRuns, khalTodayRuns, khalDayRuns, oldRuns;
    std::vector<double> versusToday, versusDay, oldVersusDay;
    int round = 0;
    for (auto _ : state) {
        Run ours, today, oneDay, old;
        std::vector<std::function<void()>> runs{[&] { ours = runOurs(program, tree, true, wanted); },
                                                [&] { today = runKhal(khal, tree, false); },
                                                [&] { oneDay = runKhal(khal, tree, true); }};
        if (withOldFigure)
            runs.push_back([&] { old = runOurs(program, tree, false, wanted); });
        const size_t n = runs.size();
        for (size_t i = 0; i < n; ++i)
            runs[(round + i) % n]();
        ++round;
        if (!ours.ok || !today.ok || !oneDay.ok || ours.events != wanted || oneDay.events != wanted
            || (withOldFigure && (!old.ok || old.events != wanted))) {
            state.SkipWithError(QStringLiteral("different days: khal %1, ours %2 (%3)")
                                    .arg(oneDay.events).arg(ours.events).arg(QString::fromUtf8(ours.out + ours.err).right(400))
                                    .toStdString().c_str());
            return;
        }
        oursRuns.push_back(ours.seconds);
        khalTodayRuns.push_back(today.seconds);
        khalDayRuns.push_back(oneDay.seconds);
        versusToday.push_back(ours.seconds / today.seconds);
        versusDay.push_back(ours.seconds / oneDay.seconds);
        if (withOldFigure) {
            oldRuns.push_back(old.lineSeconds);
            oldVersusDay.push_back(old.lineSeconds / oneDay.seconds);
        }
        state.SetIterationTime(ours.seconds);
    }
    state.counters["events"] = wanted;
    state.counters["ours_first_s"] = oursFirst.seconds;
    state.counters["khal_first_s"] = khalFirst.seconds;
    state.counters["ours_warm_s"] = km::bench::median(oursRuns);
    state.counters["khal_today_s"] = km::bench::median(khalTodayRuns);
    state.counters["khal_today_1d_s"] = km::bench::median(khalDayRuns);
    const std::string figure = name.toStdString();
    recordFigure(state, figure, versusToday, kGoal);
    recordFigure(state, figure + "_1d", versusDay, km::bench::kNoGoal);
    if (withOldFigure) {
        state.counters["ours_shown_no_bus_s"] = km::bench::median(oldRuns);
        recordFigure(state, figure + "_shown_no_bus", oldVersusDay, km::bench::kNoGoal);
    }
}

void BM_StartTodayVersusKhal(benchmark::State &state)
{
    startVersusKhal(state, QStringLiteral("start_today_khal"), km::bench::vdir::writeSpreadTree, true);
}
BENCHMARK(BM_StartTodayVersusKhal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kWarmRuns);

void BM_StartTodayVersusKhalWeeklyTree(benchmark::State &state)
{
    startVersusKhal(state, QStringLiteral("start_today_khal_weekly"), km::bench::vdir::writeWeeklyTree, false);
}
BENCHMARK(BM_StartTodayVersusKhalWeeklyTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kWarmRuns);

} // namespace

int main(int argc, char **argv)
{
    // A private session bus that activates nothing, with an unlocked keyring.
    return km::bench::runInKeyringSessionAndTemporaryHome(argc, argv, KM_TEST_BUS_CONFIG);
}
