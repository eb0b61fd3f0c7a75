#include "icalendar/ICOrganizer.h"

#include "icalendar/ICTime.h"

ICOrganizer::ICOrganizer(const QString &email)
{
    m_email = email.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? email : QStringLiteral("mailto:%1").arg(email);
}

std::shared_ptr<ICOrganizer> ICOrganizer::organizerWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = organizerWithEmail(ic::str(icalproperty_get_organizer(p), QStringLiteral("")));
    for (icalparameter *x : ic::parameters(p)) {
        switch (icalparameter_isa(x)) {
        case ICAL_CN_PARAMETER:
            o->m_commonName = ic::str(icalparameter_get_cn(x), QStringLiteral(""));
            break;
        case ICAL_DIR_PARAMETER:
            o->m_directory = ic::url(ic::str(icalparameter_get_dir(x)));
            break;
        case ICAL_LANGUAGE_PARAMETER:
            o->m_language = ic::str(icalparameter_get_language(x), QStringLiteral(""));
            break;
        case ICAL_SENTBY_PARAMETER:
            o->m_sentBy = ic::str(icalparameter_get_sentby(x), QStringLiteral(""));
            break;
        case ICAL_X_PARAMETER:
            o->m_xParameters.append(ICXParameter::parameterWithIcalparameter(x));
            break;
        default:
            ic::log(QStringLiteral("ICOrganizer: unknown parameter type found: %1").arg(ic::parameterKindName(x)));
            break;
        }
    }
    return o;
}

ic::PropertyPtr ICOrganizer::newIcalproperty() const
{
    if (m_email.isEmpty())
        return nullptr;
    ic::PropertyPtr p(icalproperty_new_organizer(m_email.toUtf8().constData()));
    if (!m_commonName.isNull())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_cn(m_commonName.toUtf8().constData())));
    if (m_directory.isValid())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_dir(m_directory.toString(QUrl::FullyEncoded).toUtf8().constData())));
    if (!m_sentBy.isNull())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_sentby(m_sentBy.toUtf8().constData())));
    if (!m_language.isNull())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_language(m_language.toUtf8().constData())));
    return p;
}
