/*
 * Wraps loose lines in a VCALENDAR so that libical can parse them, then collects the rules and
 * exception dates.
 */
#include "icalendar/ICPropertyLines.h"

#include "icalendar/ICExceptionDate.h"
#include "icalendar/ICRecurrenceRule.h"

std::optional<QList<ICPropertyPtr>> propertiesWithStrings(const QStringList &lines)
{
    ic::ensureInitialised();
    QByteArray text("BEGIN:VCALENDAR\r\n");
    for (const QString &l : lines)
        text += l.toUtf8() + "\r\n";
    text += "\r\nEND:VCALENDAR\r\n";
    ic::ComponentPtr cal = ic::componentWithText(text);
    if (!cal || ic::countParseErrors(cal.get()) > 0)
        return std::nullopt;
    QList<ICPropertyPtr> out;
    for (icalproperty *p : ic::properties(cal.get())) {
        switch (icalproperty_isa(p)) {
        case ICAL_RRULE_PROPERTY:
            // A rule that ruleWithProperty() refuses is left out without failing the rest.
            if (auto r = ICRecurrenceRule::ruleWithProperty(p))
                out.append(r);
            break;
        case ICAL_EXDATE_PROPERTY:
            // One EXDATE property can give several entries, so the result may be longer than the
            // input.
            for (const auto &d : ICExceptionDate::exceptionDatesWithProperty(p))
                out.append(d);
            break;
        default:
            break;
        }
    }
    return out;
}
