/*
 * Turns the entries of a quick-entry dictionary into a title, an hour, a recurrence rule, a
 * location and tags for a calendar item. The functions share no state; those that change objects
 * work through the store's object context or the item passed in, and none of them calls for a
 * save. repeatRule only returns its new rule, so the caller has to attach it, after
 * deleteDefaultRule has removed the one the item already had.
 */
#include "KMQuickEntryFields.h"

#include "foundation/dates/NSDateExtensions.h"
#include "model/ItemContainers.h"
#include "model/KMCalRecurrenceRule.h"
#include "store/KMCalCalendarStore.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace km::model::quickentry {

namespace {

// "repeatFrequency" values of every weekday and of the weekend.
constexpr qint64 kWeekdays = -57;
constexpr qint64 kWeekends = -27;

const QString kTitleMatches = QStringLiteral("title ==[c] %@");

} // namespace

QString titleFrom(const QVariantMap &fields, const QString &text)
{
    const QString description = fields.value(QStringLiteral("description")).toString();
    return description.isEmpty() ? text : description;
}

std::optional<int> mealHour(const QVariantMap &fields)
{
    // Only the presence of the key counts, whatever its value.
    if (fields.contains(QStringLiteral("breakfast")))
        return 8;
    if (fields.contains(QStringLiteral("lunch")))
        return 12;
    if (fields.contains(QStringLiteral("dinner")))
        return 18;
    return std::nullopt;
}

// If no such time can be built, the date comes back unchanged.
km::Date atHour(km::Date date, int hour) { return km::dateUsingHourMinuteSecond(date, hour, 0, 0).value_or(date); }

ManagedObject *firstWithTitle(KMCalCalendarStore *store, const QString &entity, const QString &title)
{
    if (title.isEmpty())
        return nullptr;
    const ObjectList found = ItemContainers::fetch(store, entity, true, kTitleMatches, {title});
    return found.isEmpty() ? nullptr : found.first().get();
}

void deleteDefaultRule(KMCalCalendarItem *item, KMCalCalendarStore *store)
{
    if (ManagedObject *rule = item->safeRecurrenceRule()) {
        // The item lets go of the rule before it is deleted. The test that follows avoids a second
        // delete in case detaching has already deleted it.
        item->setRecurrenceRuleFixRule(nullptr, false);
        if (!rule->isDeleted())
            store->managedObjectContext()->deleteObject(rule);
    }
}

ObjectRef<> repeatRule(const QVariantMap &fields, KMCalCalendarStore *store)
{
    const QVariant frequency = fields.value(QStringLiteral("repeatFrequency"));
    if (!frequency.isValid() || frequency.isNull())
        return {};
    // Raised to at least 1 before the cast to unsigned: -3 gives 1, where a bare cast would give a
    // huge number. Text that is not a number reads as 0 and so gives 1 too.
    const quint64 interval = quint64(std::max<qlonglong>(1, fields.value(QStringLiteral("repeatInterval"), 1).toLongLong()));
    auto rule = store->managedObjectContext()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    switch (frequency.toLongLong()) {
    case 0:
        rule->setDailyRecurrenceWithIntervalEnd(interval, std::nullopt);
        break;
    case 1:
        rule->setWeeklyRecurrenceWithIntervalEnd(interval, std::nullopt);
        break;
    case 2:
        rule->setMonthlyRecurrenceWithIntervalEnd(interval, std::nullopt);
        break;
    case 3:
        rule->setYearlyRecurrenceWithIntervalEnd(interval, std::nullopt);
        break;
    case kWeekdays:
        // Days are numbered so that 1 and 7 form the weekend. The interval is fixed at 1 here and
        // for weekends, so a "repeatInterval" of 2 has no effect.
        rule->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{2, 3, 4, 5, 6}, std::nullopt);
        break;
    case kWeekends:
        rule->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{1, 7}, std::nullopt);
        break;
    default:
        // The rule was inserted before the frequency was examined, so it has to be removed again
        // or an empty rule would stay in the context.
        store->managedObjectContext()->deleteObject(rule.get());
        return {};
    }
    return ObjectRef<>(rule.get());
}

void setLocation(KMCalCalendarItem *item, const QVariantMap &fields, KMCalCalendarStore *store)
{
    const QString text = fields.value(QStringLiteral("location")).toString();
    if (text.isEmpty())
        return;
    ObjectRef<> location = store->managedObjectContext()->insert(QStringLiteral("KMLocation"));
    location->setValue(u"title", text);
    item->setToMany(u"locations", {location});
}

void setTags(KMCalCalendarItem *item, const QVariantMap &fields, KMCalCalendarStore *store)
{
    const QString text = fields.value(QStringLiteral("tags")).toString();
    if (text.isEmpty())
        return;
    QStringList terms;
    QVariantList titles;
    // Terms and titles grow together, one placeholder for each argument. "home, ,Work" gives two
    // of each, because the blank part is dropped.
    for (const QString &part : text.split(u',')) {
        if (const QString title = part.trimmed(); !title.isEmpty()) {
            terms << kTitleMatches;
            titles << title;
        }
    }
    // Text such as ", ," leaves no titles, and the fetch would then get an empty condition.
    if (titles.isEmpty())
        return;
    // Each title is a bound argument; only the fixed comparison is repeated in the format.
    const ObjectList found = ItemContainers::fetch(store, QStringLiteral("KMTag"), false, terms.join(QStringLiteral(" OR ")), titles);
    if (!found.isEmpty())
        item->setToMany(u"tags", found);
}

} // namespace km::model::quickentry
