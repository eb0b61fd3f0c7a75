// A private folder for targets that write files, made once per process. It lies in memory
// (/dev/shm) where there is one, so that the syncs of each input cost little; logging is off.
#pragma once

#include "platform/base/Log.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace fuzz {

inline QString folder()
{
    static QTemporaryDir dir([] {
        km::log::setLevelFilter(0);
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return base + QStringLiteral("/km-fuzz-XXXXXX");
    }());
    return dir.path();
}

} // namespace fuzz
