// The limits of the rolling file logger (see km::log::startFileLogging); the file sink reads them too.
#pragma once

#include <QtGlobal>

namespace km::log {

struct FileLoggingOptions {
    qint64 maximumFileSize = 4 * 1024 * 1024; // 4 times a 1 MiB default
    double rollingPeriodSeconds = 24 * 60 * 60;
    int maximumNumberOfLogFiles = 8;
};

} // namespace km::log
