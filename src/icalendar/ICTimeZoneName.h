// The TZNAME property: the abbreviation, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICTextProperty.h"

// Adds no state of its own: name and setName work on the text of ICTextProperty, so whatever
// changes that text changes the abbreviation too.
class ICTimeZoneName : public ICTextProperty {
public:
    ICTimeZoneName() = default;
    explicit ICTimeZoneName(const QString &name) : ICTextProperty(name) {}

    static std::shared_ptr<ICTimeZoneName> timeZoneNameWithTZName(const QString &n) { return std::make_shared<ICTimeZoneName>(n); }
    static std::shared_ptr<ICTimeZoneName> timeZoneNameWithProperty(icalproperty *p);

    const QString &name() const { return text(); }
    void setName(const QString &n) { setText(n); }

    // Gives null for a null name.
    ic::PropertyPtr newIcalproperty() const override;
};

using ICTimeZoneNamePtr = std::shared_ptr<ICTimeZoneName>;
