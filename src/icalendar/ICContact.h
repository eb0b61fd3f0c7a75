// The CONTACT property: contact text with ALTREP, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICTextProperty.h"

// A thin face over ICTextProperty: contact() and setContact() work on the inherited text, so no
// second copy can get out of step, and the overrides supply what is particular to CONTACT.
class ICContact : public ICTextProperty {
public:
    ICContact() = default;
    explicit ICContact(const QString &contact) : ICTextProperty(contact) {}

    static std::shared_ptr<ICContact> contactWithProperty(icalproperty *p);

    const QString &contact() const { return text(); }
    void setContact(const QString &v) { setText(v); }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;
};

using ICContactPtr = std::shared_ptr<ICContact>;
