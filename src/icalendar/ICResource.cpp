/*
 * Splits one RESOURCES property into separate resource objects that each carry the shared
 * parameters, and writes each object back as a property or line of its own. Reading therefore
 * gathers all parameters first and splits the text afterwards.
 */
#include "icalendar/ICResource.h"

#include "icalendar/ICTime.h"

QList<std::shared_ptr<ICResource>> ICResource::resourcesWithProperty(icalproperty *p)
{
    QList<std::shared_ptr<ICResource>> out;
    if (!p)
        return out;
    const QString text = ic::str(icalproperty_get_resources(p), QStringLiteral(""));
    QUrl altrep;
    QString language;
    bool haveAltrep = false, haveLanguage = false;
    ICXParameterList xs;
    for (icalparameter *x : ic::parameters(p)) {
        switch (icalparameter_isa(x)) {
        case ICAL_ALTREP_PARAMETER:
            // The flag, not the URL, decides that the first ALTREP wins: if ic::url rejects the
            // first one, a later ALTREP is still ignored.
            if (!haveAltrep)
                altrep = ic::url(ic::str(icalparameter_get_altrep(x)));
            haveAltrep = true;
            break;
        case ICAL_LANGUAGE_PARAMETER:
            if (!haveLanguage)
                language = ic::str(icalparameter_get_language(x), QStringLiteral(""));
            haveLanguage = true;
            break;
        case ICAL_X_PARAMETER:
            xs.append(ICXParameter::parameterWithIcalparameter(x));
            break;
        default:
            break;
        }
    }
    // Empty pieces are kept: "A,,B, C" gives four resources, "A", an empty one, "B" and " C".
    for (const QString &piece : text.split(QLatin1Char(','))) {
        auto r = resourceWithResource(piece);
        r->setAlternateRepresentation(altrep);
        r->setLanguage(language);
        // Builds the parameter anew from name and value for each resource, so that the resources
        // do not share x.
        for (const auto &x : xs)
            r->xParameters().append(ICXParameter::parameterWithNameAndValue(x->name(), x->value()));
        out.append(r);
    }
    return out;
}

ic::PropertyPtr ICResource::newIcalproperty() const
{
    ic::PropertyPtr p = buildText(ICAL_RESOURCES_PROPERTY);
    // buildText returns null for a null text, which writeParameters accepts and skips.
    writeParameters(p.get());
    return p;
}

bool ICResource::writeText(QByteArray &out) const
{
    return writeTextLine(out, "RESOURCES", true, true);
}
