// Turns one log message into its line: "%@[%@][%@] %@" = tag, time stamp, thread, text.
#pragma once

#include <QString>
#include <QTimeZone>
#include <chrono>
#include <cstddef>

class TornelLoggingFormatter {
public:
    // By the level mask the call site logged under: 1 "ERR: ", 3 "WRN: ", 7 "INF: ", else "VER: ".
    static QString tagForLevel(int levelMask);
    // "EEE yyyy-MMM-dd hh:mm:ss.S aaa zzz" in en_US: the wall clock of `zone` (offset from
    // QTimeZone), tenths of a second truncated, the zone's abbreviation at that instant.
    // One ICU formatter per calling thread.
    static QString timestamp(std::chrono::system_clock::time_point time, const QTimeZone &zone);
    static QString formatLogMessage(int levelMask, std::chrono::system_clock::time_point time, std::size_t threadId,
                                    const QString &text, const QTimeZone &zone);
};
