// Calendar folders and items written the way other programs leave them in a vdir tree.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace km::test {

// Writes (replacing) one file, making its folder; fails the test when it cannot.
void writeTestFile(const QString &path, const QByteArray &bytes);
// A calendar folder at path with its "displayname" and "color" files, each only when given (not null).
QString makeCalendarFolder(const QString &path, const QString &displayName, const QString &color);
// A VCALENDAR around the component lines, CRLF-terminated.
QByteArray calendarText(const QStringList &componentLines);

} // namespace km::test
