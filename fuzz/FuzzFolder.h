// A private folder for targets that write files, made once per process: $KM_FUZZ_DIR when set
// (scripts/fuzz makes one in memory and removes it after the run, since libFuzzer's exit skips
// destructors), else a temporary folder in /dev/shm where there is one, so that the syncs of each
// input cost little. Logging is off.
#pragma once

#include "platform/base/Log.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace fuzz {

inline QString folder()
{
    static const QString path = [] {
        km::log::setLevelFilter(0);
        const QString given = qEnvironmentVariable("KM_FUZZ_DIR");
        if (!given.isEmpty() && QDir().mkpath(given))
            return given;
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        static QTemporaryDir dir(base + QStringLiteral("/km-fuzz-XXXXXX"));
        return dir.path();
    }();
    return path;
}

} // namespace fuzz
