// Header-only: writes a vdir tree of N event files (four collection folders) the way khal and
// vdirsyncer lay them out: single timed events with a VTIMEZONE, all-day ones, weekly and daily
// series with exceptions and overrides, alarms. Shared by the system calendar benchmarks.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace km::syscal::bench {

inline QByteArray berlinZone()
{
    return "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
           "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

// The text of item i (of the year `year`).
inline QByteArray fixtureItem(int i, int year)
{
    const int month = 1 + i % 12, day = 1 + (i / 12) % 27, hour = 7 + i % 11;
    const QByteArray date = QString::asprintf("%04d%02d%02d", year, month, day).toLatin1();
    const QByteArray next = QString::asprintf("%04d%02d%02d", year, month, day + 1).toLatin1();
    const QByteArray start = date + QString::asprintf("T%02d0000", hour).toLatin1();
    QByteArray t = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    const QByteArray uid = "UID:bench-" + QByteArray::number(i) + "@example.org\r\nDTSTAMP:20260101T000000Z\r\n";
    QByteArray body = uid + "SUMMARY:Item " + QByteArray::number(i) + "\r\nDESCRIPTION:Notes for item "
        + QByteArray::number(i) + "\\, with some text\r\nLOCATION:Room " + QByteArray::number(i % 40) + "\r\n";
    const int kind = i % 20;
    if (kind == 0 || kind == 1) { // all-day
        body += "DTSTART;VALUE=DATE:" + date + "\r\nDTEND;VALUE=DATE:" + next + "\r\n";
    } else {
        t += berlinZone();
        body += "DTSTART;TZID=Europe/Berlin:" + start + "\r\nDTEND;TZID=Europe/Berlin:" + date
            + QString::asprintf("T%02d4500", hour).toLatin1() + "\r\n";
    }
    if (kind == 2 || kind == 3 || kind == 4)
        body += "RRULE:FREQ=WEEKLY;COUNT=20;BYDAY=MO,WE\r\n";
    if (kind == 5)
        body += "RRULE:FREQ=DAILY;UNTIL=" + QByteArray::number(year) + "1231T235959Z\r\nEXDATE;TZID=Europe/Berlin:"
            + date + QString::asprintf("T%02d0000", hour).toLatin1() + "\r\n";
    if (i % 3 == 0)
        body += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Item " + QByteArray::number(i) + "\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
    t += "BEGIN:VEVENT\r\n" + body + "END:VEVENT\r\n";
    if (kind == 5) {
        // The occurrence of the next day moved by two hours.
        t += "BEGIN:VEVENT\r\n" + uid + "SUMMARY:Moved " + QByteArray::number(i) + "\r\nRECURRENCE-ID;TZID=Europe/Berlin:" + next
            + QString::asprintf("T%02d0000", hour).toLatin1() + "\r\nDTSTART;TZID=Europe/Berlin:" + next
            + QString::asprintf("T%02d0000", hour + 2).toLatin1() + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";
    }
    t += "END:VCALENDAR\r\n";
    return t;
}

// Writes `count` items into root/cal0 .. root/cal3; returns the file paths.
inline QStringList writeFixtureTree(const QString &root, int count, int year)
{
    QStringList paths;
    for (int f = 0; f < 4; ++f) {
        const QString dir = QStringLiteral("%1/cal%2").arg(root).arg(f);
        QDir().mkpath(dir);
        QFile name(dir + QStringLiteral("/displayname"));
        if (name.open(QIODevice::WriteOnly))
            name.write(QStringLiteral("Calendar %1").arg(f).toUtf8());
    }
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/cal%2/bench-%3.ics").arg(root).arg(i % 4).arg(i);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(fixtureItem(i, year));
        paths.append(path);
    }
    return paths;
}

} // namespace km::syscal::bench
