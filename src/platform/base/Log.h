// The logging facility's call-site interface. Every message carries its file, function and line.
//
//   KM_LOG_ERROR(QStringLiteral("[KMCalCalendarStore save] failed: %1").arg(error.toString()));
//   KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask, QStringLiteral("[SyncOperation start] ..."));
//
// Errors are written synchronously; the rest goes through the asynchronous queue.
#pragma once

#include <QString>
#include <source_location>

namespace km::log {

// Message flags.
enum Level : int { Error = 1, Warning = 2, Info = 4, Debug = 8, Verbose = 16 };
// Level masks a call site logs under; the tag of a line is chosen by its mask.
enum Mask : int { ErrorMask = 1, WarningMask = 3, InfoMask = 7, DebugMask = 15, VerboseMask = 31, AllMask = -1 };
// Topic switches of the "KMLogging" setting.
enum Topic : int { Sync = 2, Alarms = 4, DebugOnly = 8, RecurrenceOnly = 16, EK = 32 };

// Writes one message under a level mask.
void write(int levelMask, const QString &message, const std::source_location &where = std::source_location::current());

// The process-wide "KMLogging" topic mask (atomic).
int topicMask();
void setTopicMask(int mask);
inline bool topicEnabled(int topic) { return (topicMask() & topic) != 0; }

// The process-wide level filter: messages whose mask shares no bit with it are dropped (default: all).
int levelFilter();
void setLevelFilter(int levelBits);

} // namespace km::log

#define KM_LOG_ERROR(msg) ::km::log::write(::km::log::ErrorMask, (msg), std::source_location::current())
#define KM_LOG_WARN(msg) ::km::log::write(::km::log::WarningMask, (msg), std::source_location::current())
#define KM_LOG_INFO(msg) ::km::log::write(::km::log::InfoMask, (msg), std::source_location::current())
#define KM_LOG_DEBUG(msg) ::km::log::write(::km::log::DebugMask, (msg), std::source_location::current())
#define KM_LOG_VERBOSE(msg) ::km::log::write(::km::log::VerboseMask, (msg), std::source_location::current())
// Logged only when the "KMLogging" topic switch is on.
#define KM_LOG_TOPIC(topic, mask, msg)                                                                  \
    do {                                                                                               \
        if (::km::log::topicEnabled(topic))                                                            \
            ::km::log::write((mask), (msg), std::source_location::current());                          \
    } while (0)
