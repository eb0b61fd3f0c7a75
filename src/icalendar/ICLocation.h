// The LOCATION property: location text with ALTREP, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICTextProperty.h"

// Adds only the LOCATION name and conversions to ICTextProperty and has no fields of its own, so
// location() and setLocation() work directly on the base's text.
class ICLocation : public ICTextProperty {
public:
    ICLocation() = default;
    explicit ICLocation(const QString &location) : ICTextProperty(location) {}

    static std::shared_ptr<ICLocation> locationWithProperty(icalproperty *p);
    static std::shared_ptr<ICLocation> locationWithLocation(const QString &location);

    const QString &location() const { return text(); }
    void setLocation(const QString &v) { setText(v); }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;
};

using ICLocationPtr = std::shared_ptr<ICLocation>;
