/*
 * Writes calendar folders and builds iCalendar text for tests that need files as another program
 * would leave them.
 */
#include "support/VdirFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace km::test {

void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion returns from this function alone; the caller goes on, with the test
    // marked as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QString makeCalendarFolder(const QString &path, const QString &displayName, const QString &color)
{
    QDir().mkpath(path);
    // An empty string that is not null still writes a file, of no bytes.
    if (!displayName.isNull())
        writeTestFile(path + QStringLiteral("/displayname"), displayName.toUtf8());
    if (!color.isNull())
        writeTestFile(path + QStringLiteral("/color"), color.toUtf8());
    return path;
}

QByteArray calendarText(const QStringList &componentLines)
{
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//test//EN")};
    lines += componentLines;
    lines.append(QStringLiteral("END:VCALENDAR"));
    // join() puts CRLF between lines only, so the last one gets its own.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace km::test
