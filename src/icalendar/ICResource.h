// One resource of a RESOURCES property.
#pragma once

#include "icalendar/ICTextProperty.h"

class ICResource : public ICTextProperty {
public:
    ICResource() = default;
    explicit ICResource(const QString &resource) : ICTextProperty(resource) {}

    static std::shared_ptr<ICResource> resourceWithResource(const QString &r) { return std::make_shared<ICResource>(r); }
    // One resource per comma-separated piece (not trimmed), each with the property's first ALTREP
    // and LANGUAGE and all of its X- parameters.
    static QList<std::shared_ptr<ICResource>> resourcesWithProperty(icalproperty *p);

    // One RESOURCES property per resource, with its ALTREP, LANGUAGE and X- parameters.
    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;
};

using ICResourcePtr = std::shared_ptr<ICResource>;
