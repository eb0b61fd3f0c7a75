// The vdir trees of the start-up benchmarks, written where the program looks by default
// ($XDG_DATA_HOME/calendars): 10,000 event files, fixed seed, dates relative to today.
//   writeSpreadTree   four calendars; single events with their VTIMEZONE, all-day ones, weekly and
//                     daily series with an exception and a moved occurrence, alarms; spread over a
//                     year either side of today.
//   writeWeeklyTree   two calendars of 5,000 files; every file a weekly series of 1 to 78 weeks
//                     begun up to 540 days back (many of them reach today), every third with an alarm.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <random>

namespace km::bench::vdir {

constexpr int kEvents = 10000;

inline QByteArray berlinZone()
{
    return "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
           "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

inline QByteArray day(QDate d) { return d.toString(QStringLiteral("yyyyMMdd")).toLatin1(); }
inline QByteArray at(QDate d, int hour, int minute = 0) { return day(d) + QString::asprintf("T%02d%02d00", hour, minute).toLatin1(); }

// Item i: a date within a year of today; 10 % all-day, 15 % weekly series, 5 % daily series of a
// month with an exception and a moved occurrence; every third with an alarm.
inline QByteArray item(int i, QDate date, int hour)
{
    const int kind = i % 20;
    QByteArray t = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    const QByteArray uid = "UID:start-" + QByteArray::number(i) + "@example.org\r\nDTSTAMP:20260101T000000Z\r\n";
    QByteArray body = uid + "SUMMARY:Item " + QByteArray::number(i) + "\r\nDESCRIPTION:Notes for item "
        + QByteArray::number(i) + "\\, with some text\r\nLOCATION:Room " + QByteArray::number(i % 40) + "\r\n";
    if (kind < 2) {
        body += "DTSTART;VALUE=DATE:" + day(date) + "\r\nDTEND;VALUE=DATE:" + day(date.addDays(1)) + "\r\n";
    } else {
        t += berlinZone();
        body += "DTSTART;TZID=Europe/Berlin:" + at(date, hour) + "\r\nDTEND;TZID=Europe/Berlin:" + at(date, hour, 45) + "\r\n";
    }
    if (kind >= 2 && kind <= 4)
        body += "RRULE:FREQ=WEEKLY;COUNT=30;BYDAY=" + QByteArray(date.dayOfWeek() % 2 ? "MO,WE,FR" : "TU,TH") + "\r\n";
    if (kind == 5)
        body += "RRULE:FREQ=DAILY;COUNT=30\r\nEXDATE;TZID=Europe/Berlin:" + at(date.addDays(3), hour) + "\r\n";
    if (i % 3 == 0)
        body += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Item " + QByteArray::number(i) + "\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
    t += "BEGIN:VEVENT\r\n" + body + "END:VEVENT\r\n";
    if (kind == 5)
        t += "BEGIN:VEVENT\r\n" + uid + "SUMMARY:Moved " + QByteArray::number(i) + "\r\nRECURRENCE-ID;TZID=Europe/Berlin:"
            + at(date.addDays(1), hour) + "\r\nDTSTART;TZID=Europe/Berlin:" + at(date.addDays(1), hour + 2)
            + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";
    return t + "END:VCALENDAR\r\n";
}

inline void writeCalendarFolder(const QString &dir, const QString &name)
{
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/displayname"));
    if (file.open(QIODevice::WriteOnly))
        file.write(name.toUtf8());
}

inline void writeSpreadTree(const QString &root)
{
    std::mt19937 random(20261229);
    std::uniform_int_distribution<int> offset(-365, 365), hour(7, 19);
    const QDate today = QDate::currentDate();
    constexpr int kCalendars = 4;
    for (int f = 0; f < kCalendars; ++f)
        writeCalendarFolder(QStringLiteral("%1/cal%2").arg(root).arg(f), QStringLiteral("Calendar %1").arg(f));
    for (int i = 0; i < kEvents; ++i) {
        QFile file(QStringLiteral("%1/cal%2/start-%3.ics").arg(root).arg(i % kCalendars).arg(i));
        const QDate date = today.addDays(offset(random));
        const int h = hour(random);
        if (file.open(QIODevice::WriteOnly))
            file.write(item(i, date, h));
    }
}

inline void writeWeeklyTree(const QString &root)
{
    std::mt19937 random(20261230);
    std::uniform_int_distribution<int> back(0, 540), weeks(1, 78), hour(7, 19);
    const QDate today = QDate::currentDate();
    for (int f = 0; f < 2; ++f)
        writeCalendarFolder(QStringLiteral("%1/weekly%2").arg(root).arg(f), QStringLiteral("Weekly %1").arg(f));
    for (int i = 0; i < kEvents; ++i) {
        const QDate date = today.addDays(-back(random));
        const int count = weeks(random), h = hour(random);
        const QByteArray uid = "UID:weekly-" + QByteArray::number(i) + "@example.org\r\nDTSTAMP:20260101T000000Z\r\n";
        QByteArray t = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" + berlinZone() + "BEGIN:VEVENT\r\n" + uid
            + "SUMMARY:Weekly " + QByteArray::number(i) + "\r\nLOCATION:Room " + QByteArray::number(i % 40)
            + "\r\nDTSTART;TZID=Europe/Berlin:" + at(date, h) + "\r\nDTEND;TZID=Europe/Berlin:" + at(date, h, 45)
            + "\r\nRRULE:FREQ=WEEKLY;COUNT=" + QByteArray::number(count) + "\r\n";
        if (i % 3 == 0)
            t += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Weekly " + QByteArray::number(i) + "\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
        t += "END:VEVENT\r\nEND:VCALENDAR\r\n";
        QFile file(QStringLiteral("%1/weekly%2/weekly-%3.ics").arg(root).arg(i % 2).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(t);
    }
}

} // namespace km::bench::vdir
