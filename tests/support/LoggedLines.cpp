/*
 * Runs a callback with file logging on and answers the lines it added, by reading the log file
 * from the size it had beforehand.
 */
#include "support/LoggedLines.h"

#include "platform/base/Log.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace km::test {

QStringList linesLoggedBy(const QString &folder, const QString &name, const std::function<void()> &fn)
{
    EXPECT_TRUE(km::log::startFileLogging(folder, name));
    const QString path = km::log::currentLogFilePath();
    // An existing log may already hold text; the read below starts past it.
    const qint64 before = QFileInfo(path).size();
    fn();
    km::log::flush();
    km::log::stopFileLogging();
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    f.seek(before);
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace km::test
