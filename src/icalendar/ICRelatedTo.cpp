/*
 * Converts RELATED-TO in both directions: relatedToWithProperty fills an object from a libical
 * property, while newIcalproperty and writeText carry its fields out again, as a new libical
 * property or directly as a text line. Both outputs refuse a null identifier.
 */
#include "icalendar/ICRelatedTo.h"

#include "icalendar/ICContentLine.h"

std::shared_ptr<ICRelatedTo> ICRelatedTo::relatedToWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICRelatedTo>(ic::str(icalproperty_get_relatedto(p), QStringLiteral("")));
    // X- parameters and those ic::keptParameter accepts go into one list in the order met; a
    // repeated RELTYPE overwrites the earlier one.
    for (icalparameter *x : ic::parameters(p)) {
        if (icalparameter_isa(x) == ICAL_X_PARAMETER)
            o->m_xParameters.append(ICXParameter::parameterWithIcalparameter(x));
        else if (icalparameter_isa(x) == ICAL_RELTYPE_PARAMETER)
            o->m_relationshipType = icalparameter_get_reltype(x);
        else if (auto kept = ic::keptParameter(x))
            o->m_xParameters.append(kept);
    }
    return o;
}

ic::PropertyPtr ICRelatedTo::newIcalproperty() const
{
    if (m_identifier.isNull())
        return nullptr;
    ic::PropertyPtr p(icalproperty_new_relatedto(m_identifier.toUtf8().constData()));
    if (m_relationshipType != 0)
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_reltype(static_cast<icalparameter_reltype>(m_relationshipType))));
    ic::addXParameters(p.get(), m_xParameters);
    return p;
}

bool ICRelatedTo::writeText(QByteArray &out) const
{
    if (m_identifier.isNull())
        return false;
    ic::ContentLine line(out, "RELATED-TO");
    // Both bounds are excluded, so type stays null for 0, ICAL_RELTYPE_X and ICAL_RELTYPE_NONE.
    const char *type = m_relationshipType > ICAL_RELTYPE_X && m_relationshipType < ICAL_RELTYPE_NONE
                           ? icalparameter_enum_to_string(m_relationshipType)
                           : nullptr;
    if (type)
        line.plainParameter("RELTYPE", type);
    // Zero means no RELTYPE and may go on; a nonzero value without a name makes written false
    // before the X- parameters are tried.
    const bool written = (m_relationshipType == 0 || type) && ic::writeXParameters(line, m_xParameters);
    if (written)
        line.textValue(m_identifier);
    return line.finishIf(written);
}
