// The RELATED-TO property: an identifier, RELTYPE and X- parameters.
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

// Holds a related identifier with its relationship type and extra parameters, filled from a
// libical property or by setters. The fields are turned into output only when newIcalproperty or
// writeText runs, so setters need no particular order.
class ICRelatedTo : public ICProperty {
public:
    ICRelatedTo() = default;
    explicit ICRelatedTo(const QString &identifier) : m_identifier(identifier) {}

    static std::shared_ptr<ICRelatedTo> relatedToWithProperty(icalproperty *p);

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &i) { m_identifier = i; }
    // libical's RELTYPE value; 0 = none.
    int relationshipType() const { return m_relationshipType; }
    void setRelationshipType(int t) { m_relationshipType = t; }
    // Hands out the member list itself, so what the caller appends is part of the next output.
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    // Null until set, in which case newIcalproperty returns null and writeText false.
    QString m_identifier;
    int m_relationshipType = 0;
    ICXParameterList m_xParameters;
};
using ICRelatedToPtr = std::shared_ptr<ICRelatedTo>;
