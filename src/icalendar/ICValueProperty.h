// Common shape of single-value properties: the value and one X- parameter.
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

class ICValueProperty : public ICProperty {
public:
    const ICXParameterPtr &xParameter() const { return m_xParameter; }
    void setXParameter(const ICXParameterPtr &x) { m_xParameter = x; }

protected:
    // The first X- parameter becomes xParameter; others are dropped.
    void readFirstXParameter(icalproperty *p);
    // Adds xParameter to p and returns p.
    ic::PropertyPtr withXParameter(ic::PropertyPtr p) const;

private:
    ICXParameterPtr m_xParameter;
};
