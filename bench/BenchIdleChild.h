// The program under a benchmark as a child process: its environment (offscreen, UTC, C locale) and
// the wait until it idles (its processor time grows by at most kIdleTicks in kSettleMs).
#pragma once

#include "BenchFigures.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QThread>

namespace km::bench {

constexpr int kSettleMs = 3000, kIdleTicks = 2, kChildTimeoutMs = 180 * 1000;

inline QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// utime + stime of the process in clock ticks; -1 once it is gone.
inline long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

// Waits until the process's processor time stays still; false when it ended or never settled.
inline bool waitUntilIdle(qint64 pid)
{
    const auto t0 = Clock::now();
    long long last = cpuTicks(pid);
    while (seconds(t0, Clock::now()) * 1000 < kChildTimeoutMs) {
        QThread::msleep(kSettleMs);
        const long long now = cpuTicks(pid);
        if (now < 0)
            return false;
        if (now - last <= kIdleTicks)
            return true;
        last = now;
    }
    return false;
}

} // namespace km::bench
