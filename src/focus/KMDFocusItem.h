// One node of the focus list's tree: a section or a row. Nodes are used on the main thread only;
// children are owned, the parent is weak.
#pragma once

#include "platform/base/Date.h"

#include <QList>
#include <QString>
#include <any>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class KMDCalendarFilterController;

class KMDFocusItem : public std::enable_shared_from_this<KMDFocusItem> {
public:
    using Ptr = std::shared_ptr<KMDFocusItem>;
    using Items = QList<Ptr>;
    // (children before the call or nullopt, children now, answered from nodes already built).
    using Completion = std::function<void(const std::optional<Items> &before, const Items &now, bool atOnce)>;
    static constexpr quint64 NSNotFound = std::numeric_limits<quint64>::max();

    // A new node of class T titled with the localized text.
    template <class T = KMDFocusItem> static std::shared_ptr<T> focusItemWithTitle(const QString &title)
    {
        auto item = std::make_shared<T>();
        item->setTitle(localizedTitle(title));
        return item;
    }
    static QString localizedTitle(const QString &text);

    KMDFocusItem() = default;
    virtual ~KMDFocusItem() = default;
    KMDFocusItem(const KMDFocusItem &) = delete;
    KMDFocusItem &operator=(const KMDFocusItem &) = delete;

    Items items() const { return m_children; }
    // Ignores null and present children; a child without a preferred index gets its position.
    void addItem(const Ptr &item);
    // Only a child of this node.
    void removeItem(const Ptr &item);
    void removeFromParent();
    void replaceItemsWithItems(const Items &items);
    void sortItemsUsingComparator(const std::function<bool(const Ptr &, const Ptr &)> &less);
    quint64 indexOfItem(const Ptr &item) const;

    // A plain node answers at once with its children.
    virtual void fetchSubItemsWithCompletion(const Completion &completion);
    virtual void cancel() {}
    QString description() const;

    bool showAlways() const { return m_showAlways; }
    void setShowAlways(bool on) { m_showAlways = on; }
    bool onlyValidToday() const { return m_onlyValidToday; }
    void setOnlyValidToday(bool on) { m_onlyValidToday = on; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // The image name.
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon) { m_icon = icon; }
    const std::any &representedObject() const { return m_representedObject; }
    void setRepresentedObject(std::any object) { m_representedObject = std::move(object); }
    Ptr parentItem() const { return m_parent.lock(); }
    QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    const std::shared_ptr<KMDCalendarFilterController> &filterController() const { return m_filterController; }
    void setFilterController(std::shared_ptr<KMDCalendarFilterController> c) { m_filterController = std::move(c); }
    std::optional<km::Date> referenceDate() const { return m_referenceDate; }
    void setReferenceDate(std::optional<km::Date> date) { m_referenceDate = date; }
    quint64 preferedIndex() const { return m_preferedIndex; }
    void setPreferedIndex(quint64 index) { m_preferedIndex = index; }

private:
    Items m_children;
    bool m_showAlways = false;
    bool m_onlyValidToday = false;
    QString m_title;
    QString m_icon;
    std::any m_representedObject;
    std::weak_ptr<KMDFocusItem> m_parent;
    QString m_key;
    std::shared_ptr<KMDCalendarFilterController> m_filterController;
    std::optional<km::Date> m_referenceDate;
    quint64 m_preferedIndex = NSNotFound;
};
