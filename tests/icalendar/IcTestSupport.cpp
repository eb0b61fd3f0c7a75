/*
 * Gives the iCalendar tests their fixtures, their view of single property lines, a second opinion
 * from Python and a record of log output. A line is wrapped in a minimal calendar, parsed by
 * libical and handed back together with the component that owns it. Text to be judged from outside
 * is piped into a Python process, whose output or error text comes back. The log record takes over
 * the one observer of the model while it lives and then puts the previous one back, so nested
 * records must end in reverse order.
 */
#include "IcTestSupport.h"

#include "support/TestContainer.h"

#include <QFile>
#include <QProcess>

namespace ictest {

// The returned property points into the returned calendar and is valid only as long as that
// calendar lives. It stays null when the text or the event could not be parsed.
ParsedLine parseLine(const QString &line)
{
    ic::ensureInitialised();
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n" + line.toUtf8()
                            + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ParsedLine out;
    out.calendar.reset(icalcomponent_new_from_string(text.constData()));
    if (!out.calendar)
        return out;
    out.errors = ic::countParseErrors(out.calendar.get());
    icalcomponent *ev = icalcomponent_get_first_component(out.calendar.get(), ICAL_VEVENT_COMPONENT);
    out.property = ev ? icalcomponent_get_first_property(ev, ICAL_ANY_PROPERTY) : nullptr;
    return out;
}

QString unfold(const QByteArray &text)
{
    QString s = QString::fromUtf8(text);
    // The CR LF form has to go first; removing "\n " first would leave the CR of each fold in the
    // text.
    s.replace(QLatin1String("\r\n "), QString());
    s.replace(QLatin1String("\n "), QString());
    while (s.endsWith(QLatin1Char('\n')) || s.endsWith(QLatin1Char('\r')))
        s.chop(1);
    return s;
}

QString lineOf(icalproperty *p)
{
    return unfold(ic::propertyText(p));
}

QStringList pythonReadComponent(const QByteArray &icsText, QString *errorOut)
{
    // walk() visits nested components too, so each prints only its own properties
    // (recursive=False) under a "#NAME" line; otherwise an alarm's lines would appear under its
    // event as well.
    static const char *script = R"PY(
import sys
from icalendar import Calendar
data = sys.stdin.buffer.read()
cal = Calendar.from_ical(data)
def show(c):
    for name, value in c.property_items(recursive=False):
        if name in ('BEGIN', 'END'):
            continue
        params = ';'.join('%s=%s' % (k, v) for k, v in sorted(getattr(value, 'params', {}).items()))
        v = value.to_ical() if hasattr(value, 'to_ical') else value
        if isinstance(v, bytes):
            v = v.decode('utf-8')
        print('%s|%s|%s' % (name, params, v))
for c in cal.walk():
    if c.name in ('VEVENT', 'VTODO', 'VJOURNAL', 'VTIMEZONE', 'VALARM', 'STANDARD', 'DAYLIGHT'):
        print('#' + c.name)
        show(c)
)PY";
    QProcess py;
    py.start(QString::fromLatin1(km::test::systemPython()), {QStringLiteral("-c"), QString::fromLatin1(script)});
    if (!py.waitForStarted(60000)) {
        if (errorOut)
            *errorOut = QStringLiteral("python3 did not start");
        return {};
    }
    py.write(icsText);
    // The script reads its input to the end, so it would wait forever if the channel stayed open.
    py.closeWriteChannel();
    py.waitForFinished(60000);
    // An uncaught Python exception gives a non-zero exit code and leaves its traceback on standard
    // error, which becomes the error text.
    if (py.exitCode() != 0) {
        if (errorOut)
            *errorOut = QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString dataPath(const QString &name)
{
    return QStringLiteral(KM_ICAL_TEST_DATA "/") + name;
}

// A file that cannot be opened gives an empty array and no message of its own.
QByteArray readData(const QString &name)
{
    QFile f(dataPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

LogCapture::LogCapture()
{
    m_old = ic::setLogObserver([this](const QString &l) { lines.append(l); });
}

LogCapture::~LogCapture()
{
    ic::setLogObserver(m_old);
}

bool LogCapture::contains(const QString &needle) const
{
    for (const QString &l : lines)
        if (l.contains(needle))
            return true;
    return false;
}

} // namespace ictest
