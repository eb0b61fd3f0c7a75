// The RECURRENCE-ID property: the start of the replaced occurrence, RANGE and X- parameters.
#pragma once

#include "icalendar/ICDate.h"
#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

class ICRecurrenceID : public ICProperty {
public:
    ICRecurrenceID() = default;
    explicit ICRecurrenceID(const ICDatePtr &date) : m_date(date) {}

    static std::shared_ptr<ICRecurrenceID> recurrenceIDWithProperty(icalproperty *p);
    ic::PropertyPtr newIcalproperty() const override;
    // The same with the value made from t (the to-do writer's date-only form).
    ic::PropertyPtr newIcalpropertyWithTime(const ICTimeValue &t) const;

    const ICDatePtr &date() const { return m_date; }
    void setDate(const ICDatePtr &d) { m_date = d; }
    // 0, or libical's RANGE value (THISANDPRIOR 20701, THISANDFUTURE 20702).
    int range() const { return m_range; }
    void setRange(int r) { m_range = r; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

private:
    ICDatePtr m_date;
    int m_range = 0;
    ICXParameterList m_xParameters;
};

using ICRecurrenceIDPtr = std::shared_ptr<ICRecurrenceID>;
