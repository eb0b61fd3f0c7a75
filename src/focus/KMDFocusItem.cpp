/*
 * Keeps the two directions of the tree in step: whatever changes the child list also sets or
 * clears the child's weak parent pointer. A node must itself be owned by a shared pointer for its
 * children to find it as their parent.
 */
#include "focus/KMDFocusItem.h"

#include "platform/base/KMLocalizedString.h"

#include <algorithm>

QString KMDFocusItem::localizedTitle(const QString &text)
{
    return KMLocalizedString(text);
}

void KMDFocusItem::addItem(const Ptr &item)
{
    if (!item || m_children.contains(item))
        return;
    item->m_parent = weak_from_this();
    // Set once and kept: the third child added without an index gets 2, even if it is sorted
    // elsewhere later.
    if (item->m_preferedIndex == NSNotFound)
        item->m_preferedIndex = quint64(m_children.size());
    m_children.append(item);
}

void KMDFocusItem::removeItem(const Ptr &item)
{
    if (!item || item->parentItem().get() != this)
        return;
    item->m_parent.reset();
    m_children.removeOne(item);
}

void KMDFocusItem::removeFromParent()
{
    // The local pointer keeps the parent alive until the removal is done.
    if (Ptr parent = parentItem())
        parent->removeItem(shared_from_this());
}

void KMDFocusItem::replaceItemsWithItems(const Items &items)
{
    for (const Ptr &child : std::as_const(m_children))
        child->m_parent.reset();
    m_children.clear();
    for (const Ptr &item : items)
        addItem(item);
}

void KMDFocusItem::sortItemsUsingComparator(const std::function<bool(const Ptr &, const Ptr &)> &less)
{
    // Stable, so children that compare equal keep their present order.
    std::stable_sort(m_children.begin(), m_children.end(), less);
}

quint64 KMDFocusItem::indexOfItem(const Ptr &item) const
{
    const qsizetype i = item ? m_children.indexOf(item) : -1;
    return i < 0 ? NSNotFound : quint64(i);
}

void KMDFocusItem::fetchSubItemsWithCompletion(const Completion &completion)
{
    if (completion)
        completion(m_children, m_children, true);
}

QString KMDFocusItem::description() const
{
    return QStringLiteral("%1: Title: %2")
        .arg(QStringLiteral("<KMDFocusItem: 0x%1>").arg(quintptr(this), 0, 16), m_title);
}
