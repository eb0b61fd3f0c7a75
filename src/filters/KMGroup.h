// One group of items (a built-in filter, a smart group, a project, a context or a tag) with what is
// needed to fetch, count, draw and drop onto it. The group manager fills every field. Groups are
// used on the main thread only: counts use the default store, children the list source (the
// shared manager).
//
// Equality is symmetric: a group with an item identifier equals only a group with an equal one;
// groups without compare tag and group class. Keep groups out of hash containers all the same: a
// group's identity fields may change while it is held.
#pragma once

#include "filters/KMGroupNode.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/predicate/Predicate.h"
#include "settings/Color.h"
#include "store/AlmanderID.h"
#include "store/KMFetchRequest.h"

#include <QImage>
#include <functional>
#include <optional>

class KMSmartGroup;

// The manager's list operations that give a group's children.
enum class KMGroupListSelector {
    None,
    projectGroups,
    allProjectGroups,
    contextGroups,
    tagGroupsForTasks,
    projectGroupsForNotes,
    allProjectGroupsForNotes,
    tagGroupsForNotes,
};

class KMGroup : public KMGroupNode, public std::enable_shared_from_this<KMGroup> {
public:
    using RequestBlock = std::function<std::optional<KMFetchRequest>(const km::pred::Predicate &filter)>;
    using DropAction = std::function<void(km::ostore::ManagedObject *object)>;

    static constexpr qint64 kSmartGroupTag = -500;
    static qint64 AllActiveGroupTag() { return -300; }
    // A new group named "- Not Set -" (localized): the label of the choice that sets nothing.
    static std::shared_ptr<KMGroup> NotSetGroup();

    KMGroup();
    ~KMGroup() override;

    // The custom title, else the name.
    QString customTitle() const { return m_customTitle.isNull() ? m_name : m_customTitle; }
    void setCustomTitle(const QString &title) { m_customTitle = title; }
    QString name() const override { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // The stored request, else the block's for the filter predicate (made anew at each call).
    std::optional<KMFetchRequest> fetchRequest() const;
    void setFetchRequest(std::optional<KMFetchRequest> request) { m_fetchRequest = std::move(request); }
    // The stored count request, else the count block's, else fetchRequest().
    std::optional<KMFetchRequest> fetchRequestForCount() const;
    void setFetchRequestForCount(std::optional<KMFetchRequest> request) { m_fetchRequestForCount = std::move(request); }
    const RequestBlock &fetchRequestBlock() const { return m_fetchRequestBlock; }
    void setFetchRequestBlock(RequestBlock block) { m_fetchRequestBlock = std::move(block); }
    const RequestBlock &fetchRequestForCountBlock() const { return m_fetchRequestForCountBlock; }
    void setFetchRequestForCountBlock(RequestBlock block) { m_fetchRequestForCountBlock = std::move(block); }

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    qint64 parentTag() const { return m_parentTag; }
    void setParentTag(qint64 tag) { m_parentTag = tag; }
    km::ostore::ObjectID groupID() const { return m_groupID; }
    void setGroupID(const km::ostore::ObjectID &id) { m_groupID = id; }
    qint64 defaultGroupMode() const { return m_defaultGroupMode; }
    void setDefaultGroupMode(qint64 mode) { m_defaultGroupMode = mode; }
    qint64 defaultSortMode() const { return m_defaultSortMode; }
    void setDefaultSortMode(qint64 mode) { m_defaultSortMode = mode; }
    // 0 built-in or smart group, 1 project, 2 context, 3 tag.
    qint64 populateOption() const { return m_populateOption; }
    void setPopulateOption(qint64 option) { m_populateOption = option; }
    qint64 projectType() const { return m_projectType; }
    void setProjectType(qint64 type) { m_projectType = type; }
    KMGroupListSelector groupListSelector() const { return m_groupListSelector; }
    void setGroupListSelector(KMGroupListSelector selector) { m_groupListSelector = selector; }
    KMGroupListSelector groupListSelectorEditingMode() const { return m_groupListSelectorEditingMode; }
    void setGroupListSelectorEditingMode(KMGroupListSelector selector) { m_groupListSelectorEditingMode = selector; }
    qint64 sequenceInt() const { return m_sequenceInt; }
    void setSequenceInt(qint64 sequence) { m_sequenceInt = sequence; }
    bool imageCanHighlight() const { return m_imageCanHighlight; }
    void setImageCanHighlight(bool on) { m_imageCanHighlight = on; }
    bool completedItem() const { return m_completedItem; }
    void setCompletedItem(bool on) { m_completedItem = on; }
    bool preservesParentChildHierarchy() const { return m_preservesParentChildHierarchy; }
    void setPreservesParentChildHierarchy(bool on) { m_preservesParentChildHierarchy = on; }
    const km::pred::Predicate &filterPredicate() const { return m_filterPredicate; }
    // A different predicate forgets both cached counts.
    void setFilterPredicate(const km::pred::Predicate &predicate);
    KMSmartGroup *relatedSmartGroup() const;
    void setRelatedSmartGroup(km::ostore::ManagedObject *group) { m_relatedSmartGroup = group; }
    bool displayCompletedTaskRow() const { return m_displayCompletedTaskRow; }
    void setDisplayCompletedTaskRow(bool on) { m_displayCompletedTaskRow = on; }
    bool hidden() const { return m_hidden; }
    void setHidden(bool on) { m_hidden = on; }
    bool allowCustomGrouping() const { return m_allowCustomGrouping; }
    void setAllowCustomGrouping(bool on) { m_allowCustomGrouping = on; }
    bool showCompletedTaskOption() const { return m_showCompletedTaskOption; }
    void setShowCompletedTaskOption(bool on) { m_showCompletedTaskOption = on; }
    bool allowEKDrop() const { return m_allowEKDrop; }
    void setAllowEKDrop(bool on) { m_allowEKDrop = on; }
    QString detailTitle() const { return m_detailTitle; }
    void setDetailTitle(const QString &title) { m_detailTitle = title; }
    QString stackTitle() const { return m_stackTitle; }
    void setStackTitle(const QString &title) { m_stackTitle = title; }
    std::optional<km::Color> backgroundTagColor() const { return m_backgroundTagColor; }
    void setBackgroundTagColor(std::optional<km::Color> color) { m_backgroundTagColor = color; }
    std::optional<km::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<km::Color> color) { m_backgroundColor = color; }
    std::optional<km::Color> textTagColor() const { return m_textTagColor; }
    void setTextTagColor(std::optional<km::Color> color) { m_textTagColor = color; }
    QImage image() const { return m_image; }
    // Both store the image unchanged.
    void setImage(const QImage &image) { m_image = image; }
    void setImageWithoutTint(const QImage &image) { m_image = image; }
    // The image asset of that name (null when there is none); the name is kept for inspection.
    void setImageNamed(const QString &name);
    QString imageName() const { return m_imageName; }
    km::ostore::ObjectID projectCalendarID() const { return m_projectCalendarID; }
    void setProjectCalendarID(const km::ostore::ObjectID &id) { m_projectCalendarID = id; }
    AlmanderID groupAlmanderID() const { return m_groupAlmanderID; }
    void setGroupAlmanderID(const AlmanderID &id) { m_groupAlmanderID = id; }
    // Entity class name of the groups' objects ("KMProject", "KMContext", "KMTag"); empty for none.
    QString groupClass() const { return m_groupClass; }
    void setGroupClass(const QString &className) { m_groupClass = className; }
    const DropAction &dropAction() const { return m_dropAction; }
    void setDropAction(DropAction action) { m_dropAction = std::move(action); }

    // The default store's count for fetchRequestForCount (cached); -1 without a request.
    qint64 count();
    // The count with the filter predicate ANDed in; 0 without a filter predicate, -1 without a
    // request. A count of 0 is not kept: it answers -1 and is counted again at the next call.
    qint64 filteredCount();
    void resetCount();

    // The custom title as is for child and smart groups, else translated.
    QString localizedTitle() const;

    bool hasChildren() const override { return m_groupListSelector != KMGroupListSelector::None; }
    // Loaded from the list source on first use: one section's groups, or a header per section.
    KMGroupNodeList children() override;
    void setChildren(const KMGroupNodeList &children) override;
    void reloadChildren();

    bool isEqual(const KMGroupNode *other) const;
    size_t hash() const;
    QString description() const;

    // What builds the lists that children come from: the shared group manager, which sets itself
    // when the program holds it. Without one a group has no children.
    using ListSource = std::function<KMGroupNodeList(KMGroupListSelector)>;
    static void setListSource(ListSource source);

    // The request with the filter added to its predicate (the filter alone when it has none).
    static KMFetchRequest filteredFetchRequest(const KMFetchRequest &request, const km::pred::Predicate &filter);

    // Named images are looked up in the program's image assets (":/images/<name>.svg" or ".png").
    static QImage namedImage(const QString &name);

private:
    QString m_customTitle;
    QString m_name;
    std::optional<KMFetchRequest> m_fetchRequest;
    std::optional<KMFetchRequest> m_fetchRequestForCount;
    qint64 m_tag = -1;
    qint64 m_parentTag = -1;
    km::ostore::ObjectID m_groupID;
    qint64 m_defaultGroupMode = 0;
    qint64 m_defaultSortMode = 9;
    qint64 m_populateOption = 0;
    qint64 m_projectType = 0;
    KMGroupListSelector m_groupListSelector = KMGroupListSelector::None;
    KMGroupListSelector m_groupListSelectorEditingMode = KMGroupListSelector::None;
    qint64 m_sequenceInt = 0;
    bool m_imageCanHighlight = true;
    bool m_completedItem = false;
    bool m_preservesParentChildHierarchy = true;
    km::pred::Predicate m_filterPredicate;
    km::ostore::ObjectRef<> m_relatedSmartGroup;
    qint64 m_cachedCount = -1;
    qint64 m_cachedFilteredCount = -1;
    bool m_displayCompletedTaskRow = false;
    bool m_hidden = false;
    bool m_allowCustomGrouping = true;
    bool m_showCompletedTaskOption = false;
    bool m_allowEKDrop = false;
    RequestBlock m_fetchRequestBlock;
    RequestBlock m_fetchRequestForCountBlock;
    QString m_detailTitle;
    QString m_stackTitle;
    std::optional<km::Color> m_backgroundTagColor;
    std::optional<km::Color> m_backgroundColor;
    std::optional<km::Color> m_textTagColor;
    QImage m_image;
    QString m_imageName;
    km::ostore::ObjectID m_projectCalendarID;
    AlmanderID m_groupAlmanderID;
    QString m_groupClass;
    DropAction m_dropAction;
    std::optional<KMGroupNodeList> m_children;
};
