// The EXRULE property: kept and written back, never evaluated.
#pragma once

#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICXParameter.h"

// Carries the rule as data for a round trip. Reading a null property gives a null pointer, not an
// empty object.
class ICExceptionRule : public ICProperty {
public:
    static std::shared_ptr<ICExceptionRule> exceptionRuleWithProperty(icalproperty *p);
    ic::PropertyPtr newIcalproperty() const override;

    const ICRecurrenceRulePtr &recurrenceRule() const { return m_rule; }
    void setRecurrenceRule(const ICRecurrenceRulePtr &r) { m_rule = r; }
    const ICXParameterPtr &xParameter() const { return m_xParameter; }
    void setXParameter(const ICXParameterPtr &x) { m_xParameter = x; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    // Null is allowed and is written as a cleared libical rule.
    ICRecurrenceRulePtr m_rule;
    // A single parameter, unlike the list an ICExceptionDate keeps.
    ICXParameterPtr m_xParameter;
};

using ICExceptionRulePtr = std::shared_ptr<ICExceptionRule>;
