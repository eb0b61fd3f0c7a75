/*
 * Times a block of work, or the span between two calls with the same key, and passes the result
 * line to a replaceable sink or to stderr. One mutex guards both the key table and the sink, which
 * pool threads reach too.
 */
#include "foundation/TWTiming.h"

#include "platform/base/Date.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThreadPool>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
QHash<QString, double> g_starts;
std::function<void(const QString &)> g_sink;

void writeLine(const QString &line)
{
    // The sink is copied under the lock and called after its release: the mutex is not recursive,
    // so a sink that itself calls a timing method would otherwise deadlock.
    std::function<void(const QString &)> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

void TWTiming::setLineSink(std::function<void(const QString &)> sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void TWTiming::synchronouslyRunCodeNamedWithBlock(const QString &name, const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    if (work)
        work();
    writeLine(QString::asprintf("(TWTiming) => '%s' took %f seconds", name.toUtf8().constData(), t.nsecsElapsed() / 1e9));
}

void TWTiming::synchronouslyRunBlock(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    if (work)
        work();
    writeLine(QString::asprintf("[TWTiming synchronouslyRunBlock:] took %.4f seconds", t.nsecsElapsed() / 1e9));
}

void TWTiming::asynchronouslyRunBlock(std::function<void()> work)
{
    QElapsedTimer t;
    t.start();
    // The running timer is copied into the task, so the figure includes the wait for a free pool
    // thread.
    QThreadPool::globalInstance()->start([t, work = std::move(work)] {
        if (work)
            work();
        writeLine(QString::asprintf("[TWTiming asynchronouslyRunBlock:] took %.4f seconds", t.nsecsElapsed() / 1e9));
    });
}

void TWTiming::beginTimingForKey(const QString &key)
{
    std::lock_guard lock(g_mutex);
    g_starts.insert(key, km::Date::now().seconds());
}

void TWTiming::endTimingForKey(const QString &key)
{
    double start = 0;
    {
        std::lock_guard lock(g_mutex);
        // take() removes the entry and gives 0 for an unknown key. The lock ends with this block
        // because writeLine() locks the same mutex.
        start = g_starts.take(key);
    }
    const double elapsed = km::Date::now().seconds() - start;
    writeLine(QString::asprintf("(TWTiming) => '%s' took %f seconds", key.toUtf8().constData(), elapsed));
}
