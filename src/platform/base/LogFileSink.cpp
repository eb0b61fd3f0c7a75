/*
 * Turns logged messages into formatted lines in one open file, and replaces that file once it is
 * too big or too old. open() must succeed before lines are kept; from then on spdlog calls
 * sink_it_ for a message, which writes it and then checks the limits. The spdlog base class holds
 * mutex_ around sink_it_, so nothing called from there may lock it again.
 */
#include "platform/base/LogFileSink.h"

#include "platform/base/TornelLoggingFormatter.h"

#include <QFileInfo>

namespace km::log {

LogFileSink::LogFileSink(TornelLogFileManagerDefault manager, Rolling rolling, std::function<QTimeZone()> zone)
    : m_manager(std::move(manager)), m_options(rolling), m_zone(std::move(zone))
{
}

LogFileSink::~LogFileSink()
{
    m_file.close();
}

// Debug (15), verbose (31) and all (-1) share trace, so maskForLevel turns each of them back into
// 31.
spdlog::level::level_enum LogFileSink::levelForMask(int levelMask)
{
    switch (levelMask) {
    case 1: return spdlog::level::err;
    case 3: return spdlog::level::warn;
    case 7: return spdlog::level::info;
    default: return spdlog::level::trace;
    }
}

int LogFileSink::maskForLevel(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::err: return 1;
    case spdlog::level::warn: return 3;
    case spdlog::level::info: return 7;
    default: return 31;
    }
}

bool LogFileSink::open()
{
    std::lock_guard lock(mutex_);
    const QStringList own = m_manager.ownLogFilePaths();
    if (!own.isEmpty()) {
        const QString newest = own.last();
        const QDateTime created = TornelLogFileManagerDefault::creationDateOf(newest);
        // A file whose creation date is invalid counts as too old and is not reused. With a period
        // of 86,400 seconds, one aged 86,399 still is.
        const bool young = created.isValid()
            && created.secsTo(QDateTime::currentDateTimeUtc()) < m_options.rollingPeriodSeconds;
        if (!TornelLogFileManagerDefault::isArchived(newest) && young
            && QFileInfo(newest).size() < m_options.maximumFileSize) {
            m_file.setFileName(newest);
            if (m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                // A file an earlier version made readable by others is narrowed.
                m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                m_created = created;
                m_manager.deleteOldLogFiles(newest);
                return true;
            }
        }
    }
    return openNew();
}

QString LogFileSink::currentFilePath()
{
    std::lock_guard lock(mutex_);
    return m_file.fileName();
}

bool LogFileSink::openNew()
{
    m_file.close();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString path = m_manager.createNewLogFile(now);
    if (path.isEmpty())
        return false;
    m_file.setFileName(path);
    m_created = now;
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void LogFileSink::rollIfNeeded()
{
    // Tested after the write, so a line is never split between files and the last one may overrun
    // the size limit.
    const bool big = m_file.size() >= m_options.maximumFileSize;
    const bool old = m_created.isValid()
        && m_created.secsTo(QDateTime::currentDateTimeUtc()) >= m_options.rollingPeriodSeconds;
    if (!big && !old)
        return;
    const QString path = m_file.fileName();
    m_file.close();
    // The archived name makes a later open() pass this file over.
    QFile::rename(path, TornelLogFileManagerDefault::archivedPath(path));
    openNew();
}

void LogFileSink::sink_it_(const spdlog::details::log_msg &msg)
{
    const QString text = QString::fromUtf8(msg.payload.data(), static_cast<qsizetype>(msg.payload.size()));
    // The zone provider runs with mutex_ held, so logging an error from it would deadlock.
    const QString line = TornelLoggingFormatter::formatLogMessage(maskForLevel(msg.level), msg.time, msg.thread_id, text,
                                                                  m_zone ? m_zone() : QTimeZone::systemTimeZone());
    if (m_file.isOpen()) {
        QByteArray bytes = line.toUtf8();
        bytes.append('\n');
        m_file.write(bytes);
        m_file.flush();
        rollIfNeeded();
    }
    // Counted even when no file is open; otherwise km::log::flush() would wait for ever on a line
    // that was dropped.
    ++m_written;
}

void LogFileSink::flush_()
{
    if (m_file.isOpen())
        m_file.flush();
}

} // namespace km::log
