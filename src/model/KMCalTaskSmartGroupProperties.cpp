// Members of KMCalTask: the task properties of smart-group rules and their value lists.
#include "model/KMCalTask.h"

#include "model/ItemContainers.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTaskValueNames.h"
#include "model/PredicateBuilderProperty.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"

#include <algorithm>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

using Type = PredicateBuilderProperty::Type;

// The localized text is the map key and the stored number its value, the shape namesOf also
// returns.
QVariantMap noYes()
{
    return {{KMLocalizedString(QStringLiteral("No")), qlonglong(0)}, {KMLocalizedString(QStringLiteral("Yes")), qlonglong(1)}};
}

// The first syncAccounts entry that really is a KMSyncAccount supplies the name. An object without
// such an account keeps its plain title.
QString shownTitle(const ManagedObject &object)
{
    const QString title = object.value(u"title").toString();
    for (const ObjectRef<> &account : object.toMany(u"syncAccounts"))
        if (const auto *a = dynamic_cast<const KMSyncAccount *>(account.get()))
            return QStringLiteral("%1 (%2)").arg(title, a->titleWithAccountName());
    return title;
}

// The objects by title, each under its title, or with an account's name where a neighbour in the
// sorted list has the same title.
QVariantMap byShownTitle(ObjectList objects)
{
    const auto title = [](const ObjectRef<> &o) { return o->value(u"title").toString(); };
    // Sorting puts equal titles side by side, so the twin test below needs to look at the direct
    // neighbours only. The sort is stable, so objects with equal titles keep the order they came
    // in.
    std::stable_sort(objects.begin(), objects.end(), [&](const ObjectRef<> &a, const ObjectRef<> &b) { return title(a) < title(b); });
    QVariantMap list;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // A QVariantMap holds one value per key, so two objects under the same title would
        // collapse into one entry. With the titles Home, Home, Work, index 0 matches its successor
        // and index 1 its predecessor, so both get the account name, while Work stays plain. The
        // bounds checks keep the first and last object from looking outside the list.
        const bool twin = (i > 0 && title(objects[i - 1]) == title(objects[i])) ||
                          (i + 1 < objects.size() && title(objects[i + 1]) == title(objects[i]));
        list.insert(twin ? shownTitle(*objects[i]) : title(objects[i]), QVariant::fromValue(objects[i]));
    }
    return list;
}

QVariantMap namesOf(const QList<qint64> &values, QString (*name)(qint64))
{
    // The map orders itself by name, not by the order of the values passed in. A list that must
    // follow the numbers needs sortSelectListByValue, as the priorities do.
    QVariantMap list;
    for (qint64 v : values)
        list.insert(name(v), qlonglong(v));
    return list;
}

} // namespace

QList<PredicateBuilderProperty> KMCalTask::smartGroupProperties()
{
    // The order of this table is the order of the returned properties. A ChoiceType field also
    // needs a branch in _selectListValuesForProperty, otherwise its list is empty and the property
    // is dropped.
    const struct {
        const char *field;
        Type type;
        bool allowsNull;
    } fields[] = {
        {"actionInteger", Type::ChoiceType, false},  {"context", Type::ChoiceType, true},
        {"completedDate", Type::DateType, true},     {"createdDate", Type::DateType, false},
        {"endDateInternal", Type::DateType, true},   {"percentComplete", Type::NumberType, false},
        {"priorityInteger", Type::ChoiceType, false}, {"project", Type::ChoiceType, true},
        {"flaggedInteger", Type::ChoiceType, false}, {"startDateInternal", Type::DateType, true},
        {"typeInteger", Type::ChoiceType, false},    {"title", Type::TextType, false},
    };
    QList<PredicateBuilderProperty> properties;
    for (const auto &f : fields)
        _addPropertyFieldToArrayAsTypeAllowsNull(QString::fromLatin1(f.field), properties, f.type, f.allowsNull);
    return properties;
}

void KMCalTask::_addPropertyFieldToArrayAsTypeAllowsNull(const QString &fieldName, QList<PredicateBuilderProperty> &array,
                                                        unsigned type, bool allowsNull)
{
    PredicateBuilderProperty property;
    property.type = type;
    property.fieldName = fieldName;
    property.allowsNull = allowsNull;
    // The lookup key is the field name behind a class prefix, such as KMCalTask:title.
    property.displayName = KMLocalizedString(QStringLiteral("KMCalTask:") + fieldName);
    if (type == Type::ChoiceType) {
        property.selectListValues = _selectListValuesForProperty(fieldName);
        // A choice with nothing to choose from is left out, for example context while no contexts
        // exist. The return comes before the append, so the array stays as it was.
        if (property.selectListValues.isEmpty())
            return;
        // Sorted by name the priorities would come out in alphabetical order. This flag asks for
        // the order 0, 1, 5, 10, 15 instead.
        property.sortSelectListByValue = fieldName == QLatin1String("priorityInteger");
    }
    array.append(property);
}

QVariantMap KMCalTask::_selectListValuesForProperty(const QString &property)
{
    if (property == QLatin1String("isAllDay") || property == QLatin1String("flaggedInteger"))
        return noYes();
    if (property == QLatin1String("priorityInteger"))
        return namesOf({0, 1, 5, 10, 15}, &taskPriorityDisplayName);
    if (property == QLatin1String("actionInteger"))
        return namesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, &taskActionDisplayName);
    if (property == QLatin1String("project"))
        return byShownTitle(KMProject::allOpenProjects());
    if (property == QLatin1String("context"))
        return byShownTitle(ItemContainers::fetch(KMCalCalendarStore::defaultCalendarStore(), QStringLiteral("KMContext"), false));
    if (property == QLatin1String("typeInteger"))
        return {{KMLocalizedString(QStringLiteral("Task")), qlonglong(0)}, {KMLocalizedString(QStringLiteral("Checklist")), qlonglong(1)}};
    // An empty map is the answer for an unknown field, and the caller takes it as the sign to skip
    // the property.
    return {};
}
