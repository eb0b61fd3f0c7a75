/*
 * Reads an EXRULE property into a recurrence rule plus one X- parameter, and writes the pair back
 * as a libical property or as a text line. Both ways of writing start from a cleared libical rule,
 * so an object without a rule still has defined content to write.
 */
#include "icalendar/ICExceptionRule.h"

#include "icalendar/ICContentLine.h"

std::shared_ptr<ICExceptionRule> ICExceptionRule::exceptionRuleWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICExceptionRule>();
    o->m_rule = ICRecurrenceRule::ruleWithIcalRuleStruct(icalproperty_get_exrule(p));
    for (icalparameter *x : ic::parameters(p)) {
        // There is one slot, so with several X- parameters the last one read stays.
        if (icalparameter_isa(x) == ICAL_X_PARAMETER)
            o->m_xParameter = ICXParameter::parameterWithIcalparameter(x);
        else
            ic::log(QStringLiteral("ICExceptionRule: unknown parameter type found: %1").arg(ic::parameterKindName(x)));
    }
    return o;
}

ic::PropertyPtr ICExceptionRule::newIcalproperty() const
{
    icalrecurrencetype r;
    icalrecurrencetype_clear(&r);
    if (m_rule)
        r = m_rule->toIcalRecurrenceType();
    ic::PropertyPtr p(icalproperty_new_exrule(r));
    ic::addXParameter(p.get(), m_xParameter);
    return p;
}

bool ICExceptionRule::writeText(QByteArray &out) const
{
    icalrecurrencetype r;
    icalrecurrencetype_clear(&r);
    if (m_rule)
        r = m_rule->toIcalRecurrenceType();
    ic::ContentLine line(out, "EXRULE");
    // Parameters come before the value in a content line, and the && skips the value once a
    // parameter has failed.
    return line.finishIf(ic::writeXParameter(line, m_xParameter) && line.ruleValue(r));
}
