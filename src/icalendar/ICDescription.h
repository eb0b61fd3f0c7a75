// The DESCRIPTION property: icalDescription text with ALTREP, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICTextProperty.h"

// Presents the inherited text under the name icalDescription: getter and setter pass straight to
// text() and setText(), so no second copy exists to keep in step. The overrides supply the
// DESCRIPTION-specific output.
class ICDescription : public ICTextProperty {
public:
    ICDescription() = default;
    explicit ICDescription(const QString &icalDescription) : ICTextProperty(icalDescription) {}

    static std::shared_ptr<ICDescription> descriptionWithProperty(icalproperty *p);

    const QString &icalDescription() const { return text(); }
    void setIcalDescription(const QString &v) { setText(v); }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;
};

using ICDescriptionPtr = std::shared_ptr<ICDescription>;
