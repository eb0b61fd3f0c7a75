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
    // Appends "NAME;<xParameter>:value" as libical writes withXParameter's property: the value as
    // it stands, or escaped as TEXT; false, out unchanged, where libical must write the parameter.
    bool writeValueLine(QByteArray &out, const char *name, QByteArrayView value, bool escapedText = false) const;

private:
    ICXParameterPtr m_xParameter;
};
