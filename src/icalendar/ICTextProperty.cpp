/*
 * Implements reading and writing for properties made of a text and parameters. Subclasses call
 * buildText and then writeParameters to get a libical property, or writeTextLine to append the
 * same content as text without libical objects.
 */
#include "icalendar/ICTextProperty.h"
#include "icalendar/ICContentLine.h"

#include "icalendar/ICTime.h"

void ICTextProperty::readParameters(icalproperty *p, const QString &logName, bool withAltrep)
{
    for (icalparameter *x : ic::parameters(p)) {
        if (ic::readLanguageOrXParameter(x, &m_language, &m_xParameters))
            continue;
        // Without withAltrep an ALTREP falls through to ic::keptParameter; with it, the last
        // ALTREP wins.
        if (withAltrep && icalparameter_isa(x) == ICAL_ALTREP_PARAMETER)
            m_altrep = ic::url(ic::str(icalparameter_get_altrep(x)));
        else if (auto kept = ic::keptParameter(x))
            m_xParameters.append(kept);
    }
}

void ICTextProperty::writeParameters(icalproperty *p, bool withAltrep) const
{
    if (!p)
        return;
    // A default or rejected URL is invalid and so adds no ALTREP.
    if (withAltrep && m_altrep.isValid())
        ic::addParameter(p, ic::ParameterPtr(icalparameter_new_altrep(m_altrep.toString(QUrl::FullyEncoded).toUtf8().constData())));
    ic::addLanguageAndXParameters(p, m_language, m_xParameters);
}

ic::PropertyPtr ICTextProperty::buildText(icalproperty_kind kind) const
{
    if (m_text.isNull())
        return nullptr;
    ic::PropertyPtr p(icalproperty_new(kind));
    // The property takes ownership of the new value, so it must not be freed here.
    icalproperty_set_value(p.get(), icalvalue_new_text(m_text.toUtf8().constData()));
    return p;
}

bool ICTextProperty::writeTextLine(QByteArray &out, const char *name, bool withAltrep, bool list) const
{
    if (m_text.isNull())
        return false;
    ic::ContentLine line(out, name);
    // The chain stops at the first parameter that cannot be written, and the value is then left
    // out; a missing ALTREP counts as success.
    const bool written = (!withAltrep || !m_altrep.isValid() || line.parameter("ALTREP", m_altrep.toString(QUrl::FullyEncoded)))
                         && ic::writeLanguageAndXParameters(line, m_language, m_xParameters);
    if (written)
        line.textValue(m_text, list ? ic::ContentLine::Escaping::List : ic::ContentLine::Escaping::Text);
    return line.finishIf(written);
}
