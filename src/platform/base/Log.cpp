#include "platform/base/Log.h"

#include "platform/base/AppGroupContainer.h"
#include "platform/base/BackgroundThread.h"
#include "platform/base/LogFileSink.h"
#include "platform/base/TornelLoggingFormatter.h"

#include <QByteArray>
#include <QDir>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/logger.h>

namespace km::log {

namespace {

std::atomic<int> g_topics{0};
std::atomic<int> g_levels{-1};

std::mutex g_zoneMutex;
std::function<QTimeZone()> g_zoneProvider;

QTimeZone currentZone()
{
    std::function<QTimeZone()> provider;
    {
        std::lock_guard lock(g_zoneMutex);
        provider = g_zoneProvider;
    }
    return provider ? provider() : QTimeZone::systemTimeZone();
}

// One running file logger: errors go straight through `sync`, the rest through the queue of
// `async` (one worker thread; callers wait when the queue is full rather than lose lines).
struct FileLogger {
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<LogFileSink> sink;
    std::shared_ptr<spdlog::async_logger> async;
    std::shared_ptr<spdlog::logger> sync;
    std::atomic<quint64> posted{0}; // lines handed to the sink, either way

    ~FileLogger()
    {
        // The pool drains its queue into the sink and joins its worker when it goes. It goes first,
        // so the queued lines let go of the logger on the worker before the logger goes here.
        pool.reset();
        async.reset();
        sync.reset();
    }
};

std::mutex g_loggerMutex;
std::shared_ptr<FileLogger> g_logger;

std::shared_ptr<FileLogger> currentLogger()
{
    std::lock_guard lock(g_loggerMutex);
    return g_logger;
}

} // namespace

int topicMask() { return g_topics.load(std::memory_order_relaxed); }
void setTopicMask(int mask) { g_topics.store(mask, std::memory_order_relaxed); }
int levelFilter() { return g_levels.load(std::memory_order_relaxed); }
void setLevelFilter(int levelBits) { g_levels.store(levelBits, std::memory_order_relaxed); }

void setTimeZoneProvider(std::function<QTimeZone()> provider)
{
    std::lock_guard lock(g_zoneMutex);
    g_zoneProvider = std::move(provider);
}

// The flag of a message logged under a mask: its highest level bit.
int flagOfMask(int levelMask)
{
    const int bits = levelMask & (Error | Warning | Info | Debug | Verbose);
    if (levelMask < 0 || bits == 0)
        return Verbose;
    int flag = Verbose;
    while (!(bits & flag))
        flag >>= 1;
    return flag;
}

bool isLogged(int levelMask) { return (flagOfMask(levelMask) & levelFilter()) != 0; }

void write(int levelMask, const QString &message, const std::source_location &where)
{
    if (!isLogged(levelMask))
        return;
    const auto logger = currentLogger();
    if (!logger) {
        const QByteArray tag = TornelLoggingFormatter::tagForLevel(levelMask).toUtf8();
        const QByteArray text = message.toUtf8();
        std::fprintf(stderr, "%s%s\n", tag.constData(), text.constData());
        return;
    }
    const QByteArray text = message.toUtf8();
    const spdlog::source_loc loc{where.file_name(), static_cast<int>(where.line()), where.function_name()};
    const auto level = LogFileSink::levelForMask(levelMask);
    ++logger->posted;
    if (levelMask == ErrorMask)
        logger->sync->log(loc, level, spdlog::string_view_t(text.constData(), static_cast<size_t>(text.size())));
    else
        logger->async->log(loc, level, spdlog::string_view_t(text.constData(), static_cast<size_t>(text.size())));
}

bool startFileLogging(const QString &containerPath, const QString &bundleIdentifier)
{
    return startFileLogging(containerPath, bundleIdentifier, FileLoggingOptions{});
}

bool startFileLogging(const QString &containerPath, const QString &bundleIdentifier, const FileLoggingOptions &options)
{
    stopFileLogging();
    const QString logs = QDir(containerPath).filePath(QStringLiteral("Logs"));
    TornelLogFileManagerDefault manager(logs, bundleIdentifier, appGroupIdentifier());
    manager.setMaximumNumberOfLogFiles(options.maximumNumberOfLogFiles);
    auto sink = std::make_shared<LogFileSink>(manager, LogFileSink::Rolling{options.maximumFileSize, options.rollingPeriodSeconds},
                                              [] { return currentZone(); });
    if (!sink->open()) {
        std::fprintf(stderr, "ERR: log files cannot be written in %s\n", QFile::encodeName(logs).constData());
        return false;
    }
    auto logger = std::make_shared<FileLogger>();
    logger->sink = sink;
    // The writer formats and writes each line; it waits its turn instead of taking the processor
    // from the thread that logged. The queue's slots are allocated up front (about 400 bytes
    // each): 1,024 lines ahead of the writer, a thread that logs more waits for room.
    logger->pool = std::make_shared<spdlog::details::thread_pool>(1024, 1, [] { km::markThisThreadAsBackgroundWork(); });
    logger->async = std::make_shared<spdlog::async_logger>("almander", sink, logger->pool,
                                                           spdlog::async_overflow_policy::block);
    logger->sync = std::make_shared<spdlog::logger>("almander-errors", sink);
    for (auto *l : {static_cast<spdlog::logger *>(logger->async.get()), logger->sync.get()}) {
        l->set_level(spdlog::level::trace);
        l->flush_on(spdlog::level::off);
    }
    std::lock_guard lock(g_loggerMutex);
    g_logger = std::move(logger);
    return true;
}

void stopFileLogging()
{
    std::shared_ptr<FileLogger> old;
    {
        std::lock_guard lock(g_loggerMutex);
        old.swap(g_logger);
    }
    // Lines still being handed in by other threads keep it alive; the last owner drains it.
    old.reset();
}

void stopFileLoggingAtExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The stamp of a line builds zone data on first use; built now, it is torn down after the
        // handler below has run.
        (void)TornelLoggingFormatter::timestamp(std::chrono::system_clock::now(), currentZone());
        std::atexit([] { stopFileLogging(); });
    });
}

void flush()
{
    const auto logger = currentLogger();
    if (!logger)
        return;
    const quint64 target = logger->posted.load();
    while (logger->sink->writtenCount() < target)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString currentLogFilePath()
{
    const auto logger = currentLogger();
    return logger ? logger->sink->currentFilePath() : QString();
}

} // namespace km::log
