// Helpers of the iCalendar tests: property lines through libical, the independent checker, zones.
#pragma once

#include "icalendar/ICLibical.h"
#include "icalendar/ICTime.h"
#include "support/TimeZonePin.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace ictest {

// Parses one content line inside a VEVENT; the component holds it (first property of the event).
struct ParsedLine {
    ic::ComponentPtr calendar;
    icalproperty *property = nullptr;
    int errors = 0;
};
ParsedLine parseLine(const QString &line);

// The line libical writes for p (unfolded, without the CR LF).
QString lineOf(icalproperty *p);
QString unfold(const QByteArray &text);

// Runs python3-icalendar over text; returns its stdout (the script prints one line per property of
// the first VEVENT/VTODO/VJOURNAL/VTIMEZONE found: NAME|params|value as python re-serialises it),
// or an empty list and a failure when it raises.
QStringList pythonReadComponent(const QByteArray &icsText, QString *errorOut = nullptr);

// Pins the program's default zone (the model's default zone) for the scope of a test.
class ScopedDefaultZone {
public:
    explicit ScopedDefaultZone(const QByteArray &ianaId) : m_pin(QString::fromUtf8(ianaId)) {}

private:
    km::test::TimeZonePin m_pin;
};

QString dataPath(const QString &name);
QByteArray readData(const QString &name);

// Collects the model's log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString &needle) const;
    QStringList lines;

private:
    ic::LogObserver m_old;
};

} // namespace ictest

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
