// The time an idle program takes to end, offscreen, under a private session bus with an unlocked
// keyring, on the 10,000-event spread vdir tree (BenchVdirTree.h) of the start-up benchmark. A first
// start builds the database and the folder index and is ended; each round then starts the program,
// waits until it idles (its processor time grows by at most 20 ms in 3 s) and ends it, from the
// moment the request is sent to the process's exit:
//   quit_sigterm_seconds  by SIGTERM, as a session's logout sends it
//   quit_menu_seconds     by the status menu's Quit, clicked over com.canonical.dbusmenu as a
//                         status area host sends it
// Each figure is the median over the rounds against the goal of 0.3 s (printed as goal 1); the
// order of the two ways rotates from round to round. The counters give the medians in ms.
#include "BenchFigures.h"
#include "BenchIdleChild.h"
#include "BenchKeyringSession.h"
#include "BenchStoreHome.h"
#include "BenchVdirTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <benchmark/benchmark.h>
#include <csignal>
#include <functional>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr double kGoalSeconds = 0.3;
constexpr int kRounds = 9;
constexpr int kTimeoutMs = km::bench::kChildTimeoutMs;
using km::bench::childEnvironment;
using km::bench::waitUntilIdle;

void startProgram(QProcess &p)
{
    p.setProcessEnvironment(childEnvironment());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral(KM_HELPER_PATH), {});
    p.waitForStarted();
}

// The seconds from `end` to the process's exit; negative when it did not end cleanly.
double timeToExit(QProcess &p, const std::function<bool()> &end)
{
    const auto t0 = Clock::now();
    if (!end())
        return -1;
    const bool finished = p.waitForFinished(kTimeoutMs);
    const double s = seconds(t0, Clock::now());
    if (!finished) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? s : -1;
}

QString itemService(qint64 pid) { return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(pid); }
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The id of the status menu's top-level entry with that label, as the host reads the layout; -1
// when there is none.
int menuEntry(const QString &service, const QString &label)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, kMenuPath, kMenuInterface, QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u(ia{sv}av)"))
        return -1;
    const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
    int rootId = -1;
    QVariantMap rootProperties;
    int found = -1;
    layout.beginStructure();
    layout >> rootId >> rootProperties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument c = child.variant().value<QDBusArgument>();
        int id = -1;
        QVariantMap properties;
        c.beginStructure();
        c >> id >> properties;
        if (found < 0 && properties.value(QStringLiteral("label")).toString() == label)
            found = id;
    }
    layout.endArray();
    layout.endStructure();
    return found;
}

// One idle program ended by `end`; the seconds to its exit, negative on a failure (why says which).
double runOnce(const std::function<bool(QProcess &)> &end, std::string *why)
{
    QProcess p;
    startProgram(p);
    if (!waitUntilIdle(p.processId())) {
        *why = "the program did not settle";
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const double s = timeToExit(p, [&] { return end(p); });
    if (s < 0)
        *why = "the program did not end cleanly";
    return s;
}

bool sendSigterm(QProcess &p) { return ::kill(pid_t(p.processId()), SIGTERM) == 0; }

bool clickQuit(QProcess &p)
{
    const QString service = itemService(p.processId());
    const int quit = menuEntry(service, QStringLiteral("Quit"));
    if (quit < 0)
        return false;
    QDBusMessage event = QDBusMessage::createMethodCall(service, kMenuPath, kMenuInterface, QStringLiteral("Event"));
    event << quit << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    // A host does not wait for the answer either; the program may be gone before it gives one.
    return QDBusConnection::sessionBus().send(event);
}

void recordFigure(benchmark::State &state, const std::string &name, const std::vector<double> &runs)
{
    const double s = km::bench::median(runs);
    state.counters[name.substr(0, name.size() - std::string("_seconds").size()) + "_ms"] = s * 1000;
    km::bench::figures()[name] = {s / kGoalSeconds, 1.0};
}

void BM_QuitIdleProgram(benchmark::State &state)
{
    km::bench::vdir::writeSpreadTree(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/calendars"));
    // Files older than a moment are trusted by the next start's reading (coarse timestamps).
    QThread::msleep(2500);
    std::string why;
    if (runOnce(sendSigterm, &why) < 0) {
        state.SkipWithError(("the first start: " + why).c_str());
        return;
    }
    std::vector<double> sigterm, menu;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const bool bySignal = (round + i) % 2 == 0;
            const double s = runOnce(bySignal ? sendSigterm : clickQuit, &why);
            if (s < 0) {
                state.SkipWithError(((bySignal ? "SIGTERM: " : "Quit: ") + why).c_str());
                return;
            }
            (bySignal ? sigterm : menu).push_back(s);
            if (bySignal)
                state.SetIterationTime(s);
        }
        ++round;
    }
    state.counters["sigterm_max_ms"] = *std::max_element(sigterm.begin(), sigterm.end()) * 1000;
    state.counters["menu_max_ms"] = *std::max_element(menu.begin(), menu.end()) * 1000;
    recordFigure(state, "quit_sigterm_seconds", sigterm);
    recordFigure(state, "quit_menu_seconds", menu);
}
BENCHMARK(BM_QuitIdleProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

} // namespace

int main(int argc, char **argv)
{
    // A private session bus that activates nothing, with an unlocked keyring.
    if (!qEnvironmentVariableIsSet("KM_BENCH_KEYRING_SESSION")) {
        km::bench::execInKeyringSession(argc, argv, KM_TEST_BUS_CONFIG);
        return 1;
    }
    return km::bench::runInTemporaryHome(argc, argv);
}
