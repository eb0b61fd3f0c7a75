// The recurrence of a template is kept as the text of one RRULE property; these turn that text into a
// stored rule and back. The rule conversions themselves are members of KMCalRecurrenceRule.
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QString>
#include <optional>

class KMCalCalendarStore;
class KMCalRecurrenceRule;

namespace TemplateRuleText {

// A new rule inserted into the store from RRULE text; null when the text holds no rule the store can
// keep. The caller owns the rule: it attaches it to an item or deletes it.
km::ostore::ObjectRef<KMCalRecurrenceRule> ruleFromText(const QString &text, KMCalCalendarStore *store);
// The RRULE text of a rule; nothing when the rule yields none.
std::optional<QString> textForRule(const KMCalRecurrenceRule *rule, std::optional<km::Date> start, bool isDateOnly);

} // namespace TemplateRuleText
