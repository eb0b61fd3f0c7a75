// The file destination of the logger: an spdlog sink that writes each message as a formatted
// line into the current log file of a TornelLogFileManagerDefault, rolling it by size and age.
#pragma once

#include "platform/base/FileLoggingOptions.h"
#include "platform/base/TornelLogFileManagerDefault.h"

#include <QFile>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <mutex>
#include <spdlog/sinks/base_sink.h>

namespace km::log {

class LogFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    LogFileSink(TornelLogFileManagerDefault manager, FileLoggingOptions options, std::function<QTimeZone()> zone);
    ~LogFileSink() override;

    // Opens the newest own file when it can take more lines, else a new one. False on failure.
    bool open();
    QString currentFilePath();
    // Messages written so far (the asynchronous queue's progress).
    quint64 writtenCount() const { return m_written.load(); }

    // The spdlog level a call site's mask travels as, and back.
    static spdlog::level::level_enum levelForMask(int levelMask);
    static int maskForLevel(spdlog::level::level_enum level);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override;

private:
    bool openNew();
    void rollIfNeeded();

    TornelLogFileManagerDefault m_manager;
    FileLoggingOptions m_options;
    std::function<QTimeZone()> m_zone;
    QFile m_file;
    QDateTime m_created;
    std::atomic<quint64> m_written{0};
};

} // namespace km::log
