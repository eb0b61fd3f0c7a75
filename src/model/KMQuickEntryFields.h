// The fields of a quick-entry parser's dictionary that events and tasks read alike: the title, the
// meal hour, the repetition, the place and the tags.
#pragma once

#include "model/KMCalCalendarItem.h"

#include <QVariantMap>
#include <optional>

class KMCalCalendarStore;

namespace km::model::quickentry {

// "description" when it is not empty, else the whole typed text.
QString titleFrom(const QVariantMap &fields, const QString &text);
// 8 for "breakfast", 12 for "lunch", 18 for "dinner" (the first present wins); none without a meal.
std::optional<int> mealHour(const QVariantMap &fields);
// The date moved to the hour on its day in the default zone.
km::Date atHour(km::Date date, int hour);
// The first object of the entity (sub-entities included) whose title matches ignoring case; null
// for an empty title or when none matches.
km::ostore::ManagedObject *firstWithTitle(KMCalCalendarStore *store, const QString &entity, const QString &title);
// Deletes the rule the item got from its defaults.
void deleteDefaultRule(KMCalCalendarItem *item, KMCalCalendarStore *store);
// A new rule without end for "repeatFrequency" and "repeatInterval" (1 when absent or below 1);
// null when the dictionary has no frequency or one of no known rule.
km::ostore::ObjectRef<> repeatRule(const QVariantMap &fields, KMCalCalendarStore *store);
// A non-empty "location" becomes the item's only location.
void setLocation(KMCalCalendarItem *item, const QVariantMap &fields, KMCalCalendarStore *store);
// The tags named in "tags" (separated by ",", matched ignoring case) that exist become the item's
// tags; titles without a tag are dropped, and when none exists the item keeps its tags.
void setTags(KMCalCalendarItem *item, const QVariantMap &fields, KMCalCalendarStore *store);

} // namespace km::model::quickentry
