/*
 * Converts between an EXDATE property and model objects that hold one excluded date each. Reading
 * splits the property's value at its commas and then hands the property's parameters to each
 * object made. Writing goes one object at a time, either as a new libical property or as a text
 * line, and both ways leave out the time zone name when the date is UTC.
 */
#include "icalendar/ICExceptionDate.h"

#include "icalendar/ICContentLine.h"
#include "icalendar/ICUsedZoneScope.h"


QList<ICExceptionDatePtr> ICExceptionDate::exceptionDatesWithProperty(icalproperty *p)
{
    QList<ICExceptionDatePtr> out;
    if (!p)
        return out;
    const QString text = ic::str(icalproperty_get_value_as_string(p), QStringLiteral(""));
    // "20240101T090000,20240108T090000" gives two objects. split() keeps empty parts, so an empty
    // value or a doubled comma also adds an object.
    for (const QString &piece : text.split(QLatin1Char(',')))
        out.append(exceptionDateWithDate(ICDate::dateWithString(piece.trimmed())));
    for (icalparameter *x : ic::parameters(p)) {
        switch (icalparameter_isa(x)) {
        case ICAL_X_PARAMETER:
            // A parameter belongs to the whole property, so it is repeated on each date split from
            // it.
            for (const auto &d : out)
                d->m_xParameters.append(ICXParameter::parameterWithIcalparameter(x));
            break;
        case ICAL_TZID_PARAMETER: {
            const QString name = ic::str(icalparameter_get_tzid(x), QStringLiteral(""));
            for (const auto &d : out) {
                // Each date gets its own parameter object, so changing one date's zone name later
                // leaves its siblings alone.
                d->m_timeZone = std::make_shared<ICTimeZoneParameter>(name);
                d->m_date->setTimeZone(ic::zoneNamed(name));
            }
            break;
        }
        default:
            ic::log(QStringLiteral("ICExceptionDate: unknown parameter type found: %1").arg(ic::parameterKindName(x)));
            break;
        }
    }
    return out;
}

ic::PropertyPtr ICExceptionDate::newIcalproperty() const
{
    ic::PropertyPtr p(icalproperty_new_exdate(m_date ? m_date->icaltimetype() : icaltime_null_time()));
    if (!p)
        return p;
    // A UTC date carries a trailing Z, and iCalendar does not allow a TZID beside it, so the
    // stored zone name is held back.
    if (m_timeZone && !(m_date && m_date->isUTC()))
        ic::addTzidParameter(p.get(), m_timeZone->timeZoneName());
    ic::addXParameters(p.get(), m_xParameters);
    return p;
}

bool ICExceptionDate::writeText(QByteArray &out) const
{
    if (!m_date || m_date->dateTime().isNull())
        return false;
    // A null string means no TZID is wanted. The check below needs it kept apart from a zone whose
    // name is empty.
    const QString tzid = m_timeZone && !m_date->isUTC() ? m_timeZone->timeZoneName() : QString();
    // An empty TZID is written by libical (as TZID="").
    if (!tzid.isNull() && tzid.isEmpty())
        return false;
    return ICDate::appendDateLine(out, "EXDATE", m_date->icaltimetype(), tzid,
                                  [this](ic::ContentLine &line) { return ic::writeXParameters(line, m_xParameters); });
}
