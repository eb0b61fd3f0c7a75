// Start to Today content as a whole process, warm, on a 10,000-event vdir tree (four calendars;
// single events with their VTIMEZONE, all-day ones, weekly and daily series with an exception and
// a moved occurrence, alarms; spread over a year either side of today, fixed seed), against
// `khal list today 1d` over the same folders in the same run.
//   start_today_khal   AlmanderHelper from exec until its Today window shows the day's events
//                      (ALMANDER_EXIT_WHEN_TODAY_SHOWS, offscreen), against khal's whole run;
//                      median of the paired ratios of 15 warm pairs, which side runs first
//                      alternating from pair to pair (the machine's load moves within seconds).
//                      The first run of each, which builds khal's cache and our database and
//                      folder index, is reported apart.
// The events each side lists for the day are compared; a difference fails the benchmark.
#include "BenchFigures.h"
#include "BenchStoreHome.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <benchmark/benchmark.h>
#include <random>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr double kGoal = 0.5;
constexpr int kEvents = 10000, kCalendars = 4, kWarmRuns = 15;
constexpr unsigned kSeed = 20261229;
constexpr int kTimeoutMs = 120 * 1000;
// khal's first run builds its cache of every file.
constexpr int kFirstTimeoutMs = 30 * 60 * 1000;

QByteArray berlinZone()
{
    return "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
           "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

QByteArray day(QDate d) { return d.toString(QStringLiteral("yyyyMMdd")).toLatin1(); }
QByteArray at(QDate d, int hour, int minute = 0) { return day(d) + QString::asprintf("T%02d%02d00", hour, minute).toLatin1(); }

// Item i: a date within a year of today; 10 % all-day, 15 % weekly series, 5 % daily series of a
// month with an exception and a moved occurrence; every third with an alarm.
QByteArray item(int i, QDate date, int hour)
{
    const int kind = i % 20;
    QByteArray t = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    const QByteArray uid = "UID:start-" + QByteArray::number(i) + "@example.org\r\nDTSTAMP:20260101T000000Z\r\n";
    QByteArray body = uid + "SUMMARY:Item " + QByteArray::number(i) + "\r\nDESCRIPTION:Notes for item "
        + QByteArray::number(i) + "\\, with some text\r\nLOCATION:Room " + QByteArray::number(i % 40) + "\r\n";
    if (kind < 2) {
        body += "DTSTART;VALUE=DATE:" + day(date) + "\r\nDTEND;VALUE=DATE:" + day(date.addDays(1)) + "\r\n";
    } else {
        t += berlinZone();
        body += "DTSTART;TZID=Europe/Berlin:" + at(date, hour) + "\r\nDTEND;TZID=Europe/Berlin:" + at(date, hour, 45) + "\r\n";
    }
    if (kind >= 2 && kind <= 4)
        body += "RRULE:FREQ=WEEKLY;COUNT=30;BYDAY=" + QByteArray(date.dayOfWeek() % 2 ? "MO,WE,FR" : "TU,TH") + "\r\n";
    if (kind == 5)
        body += "RRULE:FREQ=DAILY;COUNT=30\r\nEXDATE;TZID=Europe/Berlin:" + at(date.addDays(3), hour) + "\r\n";
    if (i % 3 == 0)
        body += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Item " + QByteArray::number(i) + "\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
    t += "BEGIN:VEVENT\r\n" + body + "END:VEVENT\r\n";
    if (kind == 5)
        t += "BEGIN:VEVENT\r\n" + uid + "SUMMARY:Moved " + QByteArray::number(i) + "\r\nRECURRENCE-ID;TZID=Europe/Berlin:"
            + at(date.addDays(1), hour) + "\r\nDTSTART;TZID=Europe/Berlin:" + at(date.addDays(1), hour + 2)
            + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";
    return t + "END:VCALENDAR\r\n";
}

void writeTree(const QString &root)
{
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> offset(-365, 365), hour(7, 19);
    const QDate today = QDate::currentDate();
    for (int f = 0; f < kCalendars; ++f) {
        const QString dir = QStringLiteral("%1/cal%2").arg(root).arg(f);
        QDir().mkpath(dir);
        QFile name(dir + QStringLiteral("/displayname"));
        if (name.open(QIODevice::WriteOnly))
            name.write(QStringLiteral("Calendar %1").arg(f).toUtf8());
    }
    for (int i = 0; i < kEvents; ++i) {
        QFile file(QStringLiteral("%1/cal%2/start-%3.ics").arg(root).arg(i % kCalendars).arg(i));
        const QDate date = today.addDays(offset(random));
        const int h = hour(random);
        if (file.open(QIODevice::WriteOnly))
            file.write(item(i, date, h));
    }
}

struct Run {
    double seconds = 0;
    int events = -1;
    bool ok = false;
    QByteArray out, err;
};

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both sides read the day and the floating values in one zone.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No session bus: no link, no well-known name taken from a desktop the benchmark runs in.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    return env;
}

// khal's whole run.
Run runKhal(const QString &khal, const QStringList &args, int timeoutMs = kTimeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    const auto t0 = Clock::now();
    p.start(khal, args);
    const bool finished = p.waitForFinished(timeoutMs);
    Run r;
    r.seconds = seconds(t0, Clock::now());
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.events = int(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    return r;
}

// Ours until the line saying the Today list shows at least `wanted` events; then it quits on its own.
Run runOurs(const QString &program, int wanted, int timeoutMs = kTimeoutMs)
{
    QProcessEnvironment env = childEnvironment();
    env.insert(QStringLiteral("ALMANDER_EXIT_WHEN_TODAY_SHOWS"), QString::number(wanted));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    static const QRegularExpression shown(QStringLiteral("^today shown: \\d+ ms, (\\d+) events$"));
    Run r;
    const auto t0 = Clock::now();
    p.start(program, {});
    QByteArray pending;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (!p.canReadLine() && !p.waitForReadyRead(timeoutMs) && !p.canReadLine())
            break;
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            r.out += line.toUtf8() + '\n';
            const auto m = shown.match(line);
            if (m.hasMatch() && m.captured(1).toInt() >= wanted && r.events < 0) {
                r.seconds = seconds(t0, Clock::now());
                r.events = m.captured(1).toInt();
            }
        }
        if (r.events >= 0)
            break;
    }
    const bool finished = p.waitForFinished(kTimeoutMs);
    if (!finished)
        p.kill(), p.waitForFinished();
    r.err = p.readAllStandardError();
    r.ok = r.events >= 0 && finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

void BM_StartTodayVersusKhal(benchmark::State &state)
{
    const QString khal = QStandardPaths::findExecutable(QStringLiteral("khal"));
    if (khal.isEmpty()) {
        state.SkipWithError("khal is not installed");
        return;
    }
    // The program's default folder tree, so no setting is needed: $XDG_DATA_HOME/calendars.
    const QString root = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/calendars");
    writeTree(root);
    // A user's files are older than a moment: readings right after a change are not trusted by
    // the next start (coarse timestamps), and would be read again at each warm start.
    QThread::msleep(2500);
    const QString conf = root + QStringLiteral("/../khal.conf");
    {
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            abort();
        file.write(QStringLiteral("[calendars]\n[[bench]]\npath = %1/*\ntype = discover\n[locale]\n"
                                  "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                  "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                  "local_timezone = UTC\ndefault_timezone = UTC\n[sqlite]\npath = %1/../khal.db\n")
                       .arg(root).toUtf8());
    }
    const QStringList args{QStringLiteral("-c"), conf, QStringLiteral("list"), QStringLiteral("--format"),
                           QStringLiteral("{title}"), QStringLiteral("--day-format"), QString(),
                           QStringLiteral("today"), QStringLiteral("1d")};
    // KM_BENCH_HELPER: another build of the program (a baseline), run the same way.
    const QString program = qEnvironmentVariableIsSet("KM_BENCH_HELPER") ? qEnvironmentVariable("KM_BENCH_HELPER")
                                                                          : QStringLiteral(KM_HELPER_PATH);

    const Run khalFirst = runKhal(khal, args, kFirstTimeoutMs);
    if (!khalFirst.ok || khalFirst.events <= 0) {
        state.SkipWithError(("khal list failed: " + khalFirst.err.toStdString()).c_str());
        return;
    }
    const int wanted = khalFirst.events;
    const Run oursFirst = runOurs(program, wanted, kFirstTimeoutMs);
    if (!oursFirst.ok) {
        state.SkipWithError(("the first start did not show the day: " + oursFirst.out.toStdString() + oursFirst.err.toStdString()).c_str());
        return;
    }
    km::bench::Pairs pairs;
    std::vector<double> oursRuns, khalRuns;
    int pair = 0;
    for (auto _ : state) {
        Run ours, warm;
        if (pair++ % 2 == 0) {
            ours = runOurs(program, wanted);
            warm = runKhal(khal, args);
        } else {
            warm = runKhal(khal, args);
            ours = runOurs(program, wanted);
        }
        if (!ours.ok || !warm.ok || ours.events != wanted || warm.events != wanted) {
            state.SkipWithError(QStringLiteral("different days: khal %1, ours %2 (%3)")
                                    .arg(warm.events).arg(ours.events).arg(QString::fromUtf8(ours.out + ours.err).right(400))
                                    .toStdString().c_str());
            return;
        }
        oursRuns.push_back(ours.seconds);
        khalRuns.push_back(warm.seconds);
        pairs.add(ours.seconds, warm.seconds);
        state.SetIterationTime(ours.seconds);
    }
    state.counters["events"] = wanted;
    state.counters["ours_first_s"] = oursFirst.seconds;
    state.counters["khal_first_s"] = khalFirst.seconds;
    state.counters["ours_warm_s"] = km::bench::median(oursRuns);
    state.counters["khal_warm_s"] = km::bench::median(khalRuns);
    pairs.report(state, "start_today_khal", kGoal);
}
BENCHMARK(BM_StartTodayVersusKhal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kWarmRuns);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome(argc, argv); }
