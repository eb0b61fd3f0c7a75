/*
 * Reads an ORGANIZER property into an address, its person parameters and a list of further
 * parameters, and writes them back as a libical property or a text line. Both writers give nothing
 * when the address is empty, and both put the parameters in the same order.
 */
#include "icalendar/ICOrganizer.h"

#include "icalendar/ICContentLine.h"

#include "icalendar/ICPersonParameters.h"

ICOrganizer::ICOrganizer(const QString &email)
{
    // The prefix test ignores case, so "MAILTO:" is kept as given and not doubled; an address
    // without a prefix gets "mailto:".
    m_email = email.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? email : QStringLiteral("mailto:%1").arg(email);
}

std::shared_ptr<ICOrganizer> ICOrganizer::organizerWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = organizerWithEmail(ic::str(icalproperty_get_organizer(p), QStringLiteral("")));
    // Holds pointers into the new object, so that readPersonParameter() can fill its fields
    // directly.
    const ic::PersonParameters person{"ICOrganizer", &o->m_commonName, &o->m_directory, &o->m_sentBy, &o->m_language, &o->m_xParameters};
    for (icalparameter *x : ic::parameters(p)) {
        // A parameter that is not taken as a person field is offered to keptParameter(), and a
        // non-null result joins the X- list so that it is written back.
        if (!ic::readPersonParameter(x, person))
            if (auto kept = ic::keptParameter(x))
                o->m_xParameters.append(kept);
    }
    return o;
}

ic::PropertyPtr ICOrganizer::newIcalproperty() const
{
    if (m_email.isEmpty())
        return nullptr;
    ic::PropertyPtr p(icalproperty_new_organizer(m_email.toUtf8().constData()));
    // Tests for null and not for empty, so a name that was present but empty is still written.
    if (!m_commonName.isNull())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_cn(m_commonName.toUtf8().constData())));
    // The fully encoded form keeps spaces and non-ASCII characters of the URL percent-encoded.
    if (m_directory.isValid())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_dir(m_directory.toString(QUrl::FullyEncoded).toUtf8().constData())));
    if (!m_sentBy.isNull())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_sentby(m_sentBy.toUtf8().constData())));
    if (!m_language.isNull())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_language(m_language.toUtf8().constData())));
    ic::addXParameters(p.get(), m_xParameters);
    return p;
}

bool ICOrganizer::writeText(QByteArray &out) const
{
    if (m_email.isEmpty())
        return false;
    ic::ContentLine line(out, "ORGANIZER");
    // Each optional part reads as "absent, or written". The && chain stops at the first part that
    // fails, and finishIf() gets the combined result.
    return line.finishIf((m_commonName.isNull() || line.parameter("CN", m_commonName))
                         && (!m_directory.isValid() || line.parameter("DIR", m_directory.toString(QUrl::FullyEncoded)))
                         && (m_sentBy.isNull() || line.parameter("SENT-BY", m_sentBy))
                         && ic::writeLanguageAndXParameters(line, m_language, m_xParameters) && line.plainValue(m_email.toUtf8()));
}
