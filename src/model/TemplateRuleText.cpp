/*
 * Both directions go through an ICRecurrenceRule: text is parsed into iCalendar properties and the
 * first recurrence rule among them becomes a stored rule, while a stored rule is turned into its
 * iCalendar form and printed.
 */
#include "model/TemplateRuleText.h"

#include "icalendar/ICPropertyLines.h"
#include "icalendar/ICRecurrenceRule.h"
#include "model/KMCalRecurrenceRule.h"

namespace {

km::ostore::ObjectRef<KMCalRecurrenceRule> convertFromICal(const ICRecurrenceRulePtr &rule, KMCalCalendarStore *store)
{
    return KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rule, store, {}, std::nullopt);
}

ICRecurrenceRulePtr convertToICal(const KMCalRecurrenceRule *rule, std::optional<km::Date> start, bool isDateOnly)
{
    // The conversion takes a plain date, so the distant future stands in when the caller has no
    // start.
    return rule->iCRecurrenceRuleWithStartDateIsDateOnly(start.value_or(km::Date::distantFuture()), isDateOnly);
}

} // namespace

namespace TemplateRuleText {

km::ostore::ObjectRef<KMCalRecurrenceRule> ruleFromText(const QString &text, KMCalCalendarStore *store)
{
    const std::optional<QList<ICPropertyPtr>> properties = propertiesWithStrings({text});
    if (!properties)
        return nullptr;
    // Properties of other kinds are passed over; the first recurrence rule decides, and later ones
    // are not read.
    for (const ICPropertyPtr &property : *properties)
        if (auto rule = std::dynamic_pointer_cast<ICRecurrenceRule>(property))
            return convertFromICal(rule, store);
    return nullptr;
}

std::optional<QString> textForRule(const KMCalRecurrenceRule *rule, std::optional<km::Date> start, bool isDateOnly)
{
    if (!rule)
        return std::nullopt;
    const ICRecurrenceRulePtr ical = convertToICal(rule, start, isDateOnly);
    if (!ical)
        return std::nullopt;
    // Empty text counts as no rule, so a returned value is never an empty string.
    const QString text = ical->iCalString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace TemplateRuleText
