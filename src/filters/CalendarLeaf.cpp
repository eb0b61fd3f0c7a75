/*
 * Builds the rows of the filter list and compares them in two ways. isEqual asks whether two rows
 * stand for the same object and goes by identifier where there is one; allPropertiesMatch asks
 * whether they also look the same. The branch versions apply the leaf version of the same name to
 * the children in order. Comparing object types may look into the open database's model, the rest
 * works on the values alone.
 */
#include "filters/CalendarLeaf.h"

#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"

#include <QHash>

namespace {

// Whether the entity named a is b or derived from it, in the open database's model.
bool isKindOf(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Different names can only be related through the model, so without an open store, coordinator
    // or model they count as unrelated.
    KMCalCalendarStore *store = KMCalCalendarStore::existingDefaultStore();
    km::ostore::Context *context = store ? store->managedObjectContext() : nullptr;
    if (!context || !context->coordinator())
        return false;
    const auto model = context->coordinator()->model();
    const km::ostore::EntityDesc *entity = model ? model->entity(a) : nullptr;
    return entity && entity->isKindOf(b);
}

} // namespace

CalendarLeafPtr CalendarLeaf::CalendarLeafWithAlmanderIDTitleIconTimeZoneAndColorIsDefault(
    const AlmanderID &id, const QString &title, const QString &icon, const std::optional<QTimeZone> &zone,
    const std::optional<km::Color> &color, bool isDefault)
{
    auto leaf = std::make_shared<CalendarLeaf>();
    leaf->almanderID = id;
    leaf->title = title;
    leaf->icon = icon;
    leaf->timeZone = zone;
    leaf->color = color;
    leaf->isDefault = isDefault;
    leaf->objectType = kCalendarType;
    return leaf;
}

CalendarLeafPtr CalendarLeaf::CalendarLeafForTagWithAlmanderIDTitleIconAndColor(const AlmanderID &id,
                                                                              const QString &title,
                                                                              const QString &icon,
                                                                              const std::optional<km::Color> &color)
{
    auto leaf = std::make_shared<CalendarLeaf>();
    leaf->almanderID = id;
    leaf->title = title;
    leaf->icon = icon;
    leaf->color = color;
    leaf->objectType = kTagType;
    return leaf;
}

QString CalendarLeaf::titleIconString() const
{
    return icon.isEmpty() ? title : QStringLiteral("%1 %2").arg(icon, title);
}

// With an identifier here, a renamed or recoloured row is still equal. Without one, the other leaf
// must lack an identifier too, because allPropertiesMatch compares them as well.
bool CalendarLeaf::isEqual(const CalendarLeaf &other) const
{
    if (almanderID)
        return other.almanderID && almanderID.isEqual(other.almanderID);
    return allPropertiesMatch(other);
}

// Leaves without an identifier all share the hash 0, which keeps equal ones in the same bucket and
// leaves telling them apart to isEqual.
size_t CalendarLeaf::hash() const { return almanderID ? almanderID.hash() : 0; }

bool CalendarLeaf::allPropertiesMatch(const CalendarLeaf &other) const
{
    const bool ids = (!almanderID && !other.almanderID) ||
                     (almanderID && other.almanderID && almanderID.isEqual(other.almanderID));
    const bool zones = timeZone == other.timeZone;
    const bool titles = !title.isNull() && !other.title.isNull() && title == other.title;
    const bool icons = (icon.isNull() && other.icon.isNull()) || icon == other.icon;
    const bool colours = color && other.color && *color == *other.color;
    // The type test has a direction: a derived type here matches its base type in other, but not
    // the reverse, so swapping the operands can change the result.
    return ids && zones && titles && icons && colours && isKindOf(objectType, other.objectType);
}

CalendarLeafPtr CalendarLeaf::copy() const
{
    auto leaf = std::make_shared<CalendarLeaf>();
    leaf->almanderID = almanderID;
    leaf->title = title;
    leaf->icon = icon;
    leaf->color = color;
    leaf->isDefault = isDefault;
    leaf->isSelected = isSelected;
    leaf->preventDeletion = preventDeletion;
    leaf->objectType = objectType;
    return leaf;
}

bool FilterBranch::isEqual(const FilterBranch &other) const
{
    if (!((title.isNull() && other.title.isNull()) || title == other.title) || children.size() != other.children.size())
        return false;
    // Order counts, and a null child on either side makes the branches unequal, even when both are
    // null.
    for (qsizetype i = 0; i < children.size(); ++i)
        if (!children[i] || !other.children[i] || !children[i]->isEqual(*other.children[i]))
            return false;
    return true;
}

// Equal branches agree in title and child count, so they hash alike; branches with different
// leaves may collide.
size_t FilterBranch::hash() const { return qHash(title) + size_t(children.size()); }

bool FilterBranch::allPropertiesMatch(const FilterBranch &other) const
{
    if (!((title.isNull() && other.title.isNull()) || title == other.title) || children.size() != other.children.size())
        return false;
    // Unlike isEqual, this notices a leaf that kept its identifier but changed its title or
    // colour.
    for (qsizetype i = 0; i < children.size(); ++i)
        if (!children[i] || !other.children[i] || !children[i]->allPropertiesMatch(*other.children[i]))
            return false;
    return true;
}

std::shared_ptr<FilterBranch> FilterBranch::copy() const
{
    auto branch = std::make_shared<FilterBranch>();
    branch->title = title;
    // The leaves are shared: a change to one shows in both branches, while adding or removing
    // children affects one list only.
    branch->children = children;
    return branch;
}
