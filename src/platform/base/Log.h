// The logging facility's call-site interface. Every message carries its file, function and line.
//
//   KM_LOG_ERROR(QStringLiteral("[KMCalCalendarStore save] failed: %1").arg(error.toString()));
//   KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask, QStringLiteral("[SyncOperation start] ..."));
//
// Errors are written synchronously; the rest goes through the asynchronous queue.
#pragma once

#include <QString>
#include <QTimeZone>
#include <functional>
#include <source_location>

#if defined(__clang__) && !__has_builtin(__builtin_source_location)
// Clang before 15 lacks the builtin that libstdc++'s std::source_location needs, so the library
// leaves the class out; this stand-in with the same members lets such compilers (the fuzz build)
// take the call sites as written.
namespace std {
struct source_location {
    static constexpr source_location current(const char *file = __builtin_FILE(), const char *function = __builtin_FUNCTION(),
                                             unsigned line = __builtin_LINE(), unsigned column = __builtin_COLUMN()) noexcept
    {
        source_location l;
        l.m_file = file;
        l.m_function = function;
        l.m_line = line;
        l.m_column = column;
        return l;
    }
    constexpr const char *file_name() const noexcept { return m_file; }
    constexpr const char *function_name() const noexcept { return m_function; }
    constexpr unsigned line() const noexcept { return m_line; }
    constexpr unsigned column() const noexcept { return m_column; }
    const char *m_file = "";
    const char *m_function = "";
    unsigned m_line = 0;
    unsigned m_column = 0;
};
} // namespace std
#endif

namespace km::log {

// Message flags.
enum Level : int { Error = 1, Warning = 2, Info = 4, Debug = 8, Verbose = 16 };
// Level masks a call site logs under; the tag of a line is chosen by its mask.
enum Mask : int { ErrorMask = 1, WarningMask = 3, InfoMask = 7, DebugMask = 15, VerboseMask = 31, AllMask = -1 };
// Topic switches of the "KMLogging" setting.
enum Topic : int { Sync = 2, Alarms = 4, DebugOnly = 8, RecurrenceOnly = 16, EK = 32 };

// True when a message under the level mask passes the level filter; the macros below test it
// before the message is formatted.
bool isLogged(int levelMask);

// Writes one message under a level mask.
void write(int levelMask, const QString &message, const std::source_location &where = std::source_location::current());

// The process-wide "KMLogging" topic mask (atomic).
int topicMask();
void setTopicMask(int mask);
inline bool topicEnabled(int topic) { return (topicMask() & topic) != 0; }

// The process-wide level filter: a message is dropped when its flag (the highest bit of the mask
// it is logged under; verbose for "all") is not in it (default: all).
int levelFilter();
void setLevelFilter(int levelBits);

// Starts the one log destination, the rolling file logger: lines go to files named
// "<bundleIdentifier> <creation minute in GMT>.log" in the folder "Logs" of containerPath (at most
// 8 files, 4 MiB each, rolled daily; only files beginning with the bundle identifier and a space
// are rolled or deleted). Until then lines go to standard error. A second call restarts the logger
// with the new place. False when the folder or file cannot be made (lines keep going to stderr).
struct FileLoggingOptions {
    qint64 maximumFileSize = 4 * 1024 * 1024; // 4 times a 1 MiB default
    double rollingPeriodSeconds = 24 * 60 * 60;
    int maximumNumberOfLogFiles = 8;
};
bool startFileLogging(const QString &containerPath, const QString &bundleIdentifier);
bool startFileLogging(const QString &containerPath, const QString &bundleIdentifier, const FileLoggingOptions &options);
// Writes out the queued lines and closes the file; lines go to standard error again.
void stopFileLogging();
// Stops the file logger when the process leaves through exit() without stopping it (Qt ends the
// process that way when the display server goes): the queued lines are written while the zone and
// locale data they are stamped with still stand. Call it late in start-up, once: what is built
// after the call is torn down before it runs.
void stopFileLoggingAtExit();
// Returns once every line logged before the call is in the file.
void flush();
// The file being written (empty when not logging to a file).
QString currentLogFilePath();

// The zone of the time stamps; the default is the system zone. Called for every line.
void setTimeZoneProvider(std::function<QTimeZone()> provider);

} // namespace km::log

// The message expression is evaluated only when its level passes the filter.
#define KM_LOG_AT(mask, msg)                                                                            \
    do {                                                                                               \
        if (::km::log::isLogged(mask))                                                                 \
            ::km::log::write((mask), (msg), std::source_location::current());                          \
    } while (0)
#define KM_LOG_ERROR(msg) KM_LOG_AT(::km::log::ErrorMask, msg)
#define KM_LOG_WARN(msg) KM_LOG_AT(::km::log::WarningMask, msg)
#define KM_LOG_INFO(msg) KM_LOG_AT(::km::log::InfoMask, msg)
#define KM_LOG_DEBUG(msg) KM_LOG_AT(::km::log::DebugMask, msg)
#define KM_LOG_VERBOSE(msg) KM_LOG_AT(::km::log::VerboseMask, msg)
// Logged only when the "KMLogging" topic switch is on.
#define KM_LOG_TOPIC(topic, mask, msg)                                                                  \
    do {                                                                                               \
        if (::km::log::topicEnabled(topic))                                                            \
            KM_LOG_AT(mask, msg);                                                                      \
    } while (0)
