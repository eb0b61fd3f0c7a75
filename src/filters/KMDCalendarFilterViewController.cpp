/*
 * Shows calendars or tags as checkable rows under headings and turns the checked rows into the
 * identifier lists of a KMViewFilter. A click on a box goes from the cell delegate through the
 * model's setData to the controller, which rewrites the filter and then tells its own delegate.
 * Store changes rebuild the branches on the store's queue; if they differ, the main queue swaps
 * them in and sets the checks again from the filter. A filter list without a value means no
 * filtering, and calendars take precedence over tags when both are switched on. Headings and rows
 * also offer a refresh, and calendar rows take dropped events.
 */
#include "filters/KMDCalendarFilterViewController.h"

#include "app/BXMenuControllerPasteboard.h"
#include "editors/KMDEventEditorController.h"
#include "editors/TimeZoneIndicator.h"
#include "filters/CalendarFilterCheckbox.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/ProgressOverlay.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "model/KMTag.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreChangeReading.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperationICSCalendarSubscription.h"

#include <QApplication>
#include <QCollator>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The calendar's own zone; none when it has none.
std::optional<QTimeZone> zoneOfCalendar(const KMCalCalendar &calendar)
{
    // The stored value counts only if it holds exactly a km::TimeZone; an unset property or
    // another type gives no zone.
    const QVariant zone = calendar.value(u"timeZone");
    if (zone.metaType() != QMetaType::fromType<km::TimeZone>())
        return std::nullopt;
    return zone.value<km::TimeZone>().qTimeZone();
}

KMDCalendarFilterViewController::AccountSyncer &accountSyncer()
{
    // One process-wide slot, returned by reference so that the setter and the callers share it. It
    // is empty until a syncer is installed, so test it before calling.
    static KMDCalendarFilterViewController::AccountSyncer syncer;
    return syncer;
}

// Shared in the same way. Whether it is filled also decides if subscribed Google calendars count
// as refreshable.
KMDCalendarFilterViewController::CalendarRefresher &googleRefresher()
{
    static KMDCalendarFilterViewController::CalendarRefresher refresher;
    return refresher;
}

} // namespace

// ---- the model ----

void CalendarFilterModel::setBranches(const QList<FilterBranchPtr> &branches)
{
    // Indexes hold branch positions, not pointers, so a new list needs a full reset. The view
    // forgets its expanded rows with it, which is why the callers expand everything afterwards.
    beginResetModel();
    m_branches = branches;
    endResetModel();
}

// Repaints the check boxes after leaves were changed directly, without a reset, so expansion and
// selection survive. The signal goes out once per branch because its range must lie under one
// parent; an empty branch is skipped, as its last row would be -1.
void CalendarFilterModel::leavesChanged()
{
    for (int b = 0; b < m_branches.size(); ++b)
        if (!m_branches[b]->children.isEmpty())
            emit dataChanged(index(0, 0, index(b, 0)), index(int(m_branches[b]->children.size()) - 1, 0, index(b, 0)),
                             {Qt::CheckStateRole});
}

// Finds the leaf from the index's internal id: 0 marks a heading, and a leaf carries its branch's
// row plus one. The third leaf of the second branch has row 2 and id 2, so the branch is 2 - 1 =
// 1. Headings and positions beyond the current branches give null.
CalendarLeaf *CalendarFilterModel::leafForIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return nullptr;
    const qsizetype branch = qsizetype(index.internalId()) - 1;
    if (branch >= m_branches.size() || index.row() >= m_branches[branch]->children.size())
        return nullptr;
    return m_branches[branch]->children[index.row()].get();
}

// Compares addresses, so a leaf from branches that have since been replaced gives an invalid
// index, even if an equal leaf is shown.
QModelIndex CalendarFilterModel::indexForLeaf(const CalendarLeaf *leaf) const
{
    for (int b = 0; b < m_branches.size(); ++b)
        for (int r = 0; r < m_branches[b]->children.size(); ++r)
            if (m_branches[b]->children[r].get() == leaf)
                return createIndex(r, 0, quintptr(b + 1));
    return {};
}

QModelIndex CalendarFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_branches.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // A leaf has a non-zero id and therefore no children; this keeps the tree at two levels.
    if (parent.internalId() != 0 || parent.row() >= m_branches.size())
        return {};
    // The plus one keeps the leaves of branch 0 apart from the headings, whose id is 0.
    return row < m_branches[parent.row()]->children.size() ? createIndex(row, 0, quintptr(parent.row() + 1))
                                                           : QModelIndex();
}

QModelIndex CalendarFilterModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Reverses the plus one of index(): a leaf with id 3 belongs to the heading in row 2.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int CalendarFilterModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_branches.size());
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= m_branches.size())
        return 0;
    return int(m_branches[parent.row()]->children.size());
}

int CalendarFilterModel::columnCount(const QModelIndex &) const { return 1; }

QVariant CalendarFilterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Headings answer with their title alone, so they get no check box, colour or font of their
    // own.
    if (index.internalId() == 0) {
        if (role == Qt::DisplayRole && index.row() < m_branches.size())
            return m_branches[index.row()]->title;
        return {};
    }
    const CalendarLeaf *leaf = leafForIndex(index);
    if (!leaf)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return leaf->titleIconString();
    case Qt::CheckStateRole:
        return leaf->isSelected ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole: {
        QFont font;
        font.setPointSize(12);
        // The default calendar is shown in bold; defaultCalendarChanged announces this role when
        // the default moves.
        font.setBold(leaf->isDefault);
        return font;
    }
    case Qt::DecorationRole:
        return leaf->color ? QVariant(leaf->color->toQColor()) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags CalendarFilterModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A heading can be neither selected, checked nor dropped on, but stays enabled.
    if (index.internalId() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDropEnabled;
}

QStringList CalendarFilterModel::mimeTypes() const
{
    // Two formats are taken: dragged calendar items and plain identifiers. draggedIdentifiers
    // reduces both to a list of identifiers.
    return {QStringLiteral("com.almander.calendar.week.event"), AlmanderID::kPasteboardType};
}

Qt::DropActions CalendarFilterModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

bool CalendarFilterModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                          const QModelIndex &parent) const
{
    // The decision lies with the canDrop callback; until one is set, every drop is refused.
    return data && canDrop && canDrop(data, parent, row);
}

bool CalendarFilterModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                       const QModelIndex &parent)
{
    // Asks canDrop again, so a drop that would be refused while hovering is refused here too,
    // however this method is reached.
    if (!drop || !canDropMimeData(data, action, row, column, parent))
        return false;
    return drop(data, parent);
}

// The path of a user's click. The leaf is changed before toggled runs, because the controller
// reads the state of all leaves to build the filter. Code that changes leaves directly must call
// leavesChanged itself and does not trigger toggled.
bool CalendarFilterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    CalendarLeaf *leaf = leafForIndex(index);
    if (!leaf || role != Qt::CheckStateRole)
        return false;
    // Anything but Unchecked counts as checked, a partial check included.
    leaf->isSelected = value.toInt() != Qt::Unchecked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    if (toggled)
        toggled(leaf);
    return true;
}

// ---- the rows ----

CheckboxCellDelegate::CheckboxCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_tzIndicator(std::make_unique<TimeZoneIndicator>())
{
}

CheckboxCellDelegate::~CheckboxCellDelegate() = default;

// Loads the leaf's zone into the one shared indicator and then measures it, so paint has to call
// this for a row before it draws the indicator. The result is empty when the indicator has no size
// for that zone.
QRect CheckboxCellDelegate::tzIndicatorRect(const QRect &row, const CalendarLeaf &leaf) const
{
    m_tzIndicator->setTimeZoneToDisplay(leaf.timeZone ? std::optional(km::TimeZone::fromQTimeZone(*leaf.timeZone))
                                                      : std::nullopt);
    const QSize size = m_tzIndicator->intrinsicContentSize();
    if (size.isEmpty())
        return {};
    // QRect::right() is the last pixel inside the row, hence the plus one. With a row ending at
    // pixel 199, a margin of, say, 4 and a width of 30, the left edge is 199 - 4 - 30 + 1 = 166
    // and the last pixel 195, which leaves 4 pixels free.
    return QRect(row.right() - kIndicatorMargin - size.width() + 1, row.top() + (row.height() - size.height()) / 2,
                 size.width(), size.height());
}

// Used for both painting and hit testing, so the area that reacts to a click is the box as drawn.
QRect CheckboxCellDelegate::checkboxRect(const QRect &row)
{
    return QRect(row.left() + 2, row.top() + (row.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
}

// Draws box, zone indicator, row background and title separately, as the standard item drawing
// knows neither the coloured box nor the indicator.
void CheckboxCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CalendarFilterModel *>(index.model());
    const CalendarLeaf *leaf = model ? model->leafForIndex(index) : nullptr;
    // Headings, and indexes that come from another kind of model, get the standard drawing.
    if (!leaf) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect box = checkboxRect(option.rect);
    CalendarFilterCheckbox checkbox;
    // A leaf without a colour is drawn with a clear one.
    checkbox.setCalendarColor(leaf->color.value_or(km::Color::clearColor()));
    // The mark's offset is in the painter's coordinates: draw the box at the origin.
    painter->save();
    painter->translate(box.topLeft());
    checkbox.drawImageWithFrameInView(painter, QRectF(0, 0, box.width(), box.height()), leaf->isSelected ? 1 : 0,
                                      option.state & QStyle::State_Enabled, option.state & QStyle::State_Sunken);
    painter->restore();
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // The flags are removed after initStyleOption, which sets them from the model's data. Left in,
    // the style would draw its own check box and colour swatch beside the custom box.
    text.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.features &= ~QStyleOptionViewItem::HasDisplay;
    text.rect.setLeft(box.right() + 6);
    const QRect zone = tzIndicatorRect(option.rect, *leaf);
    if (!zone.isEmpty()) {
        // Ends the row's text area a margin before the indicator, so that the background painted
        // further down does not cover it and a long title is cut off in time.
        text.rect.setRight(zone.left() - kIndicatorMargin);
        m_tzIndicator->setBackgroundStyle(option.state & QStyle::State_Selected ? TimeZoneIndicator::BackgroundStyle::Emphasized
                                                                              : TimeZoneIndicator::BackgroundStyle::Normal);
        m_tzIndicator->drawInRect(painter, QRectF(zone));
    }
    // The style draws the row's background only; the title is drawn once, below. (The base's
    // paint would fill the text in again from the data it read last.)
    const QString title = text.text;
    text.text.clear();
    const QWidget *widget = option.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
    painter->save();
    painter->setFont(index.data(Qt::FontRole).value<QFont>());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(text.rect, Qt::AlignVCenter | Qt::AlignLeft, title);
    painter->restore();
}

// Flips the box when the left button is released inside it. Other kinds of events go to the base
// class, whose keyboard toggling also ends in setData.
bool CheckboxCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !model || !(model->flags(index) & Qt::ItemIsUserCheckable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A release elsewhere in the row, or of another button, is left to the view, so clicking the
    // title does not change the check.
    if (mouse->button() != Qt::LeftButton || !checkboxRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// ---- the controller ----

KMDCalendarFilterViewController::KMDCalendarFilterViewController(QWidget *parent)
    : QWidget(parent), m_viewFilter(std::make_shared<KMViewFilter>(QString(), false)), m_title(L("Filter"))
{
    // The view filter starts out as an object of its own and setViewFilter never stores null, so
    // the methods below use it without testing it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outline = new QTreeView(this);
    m_outline->setHeaderHidden(true);
    m_outline->setFrameShape(QFrame::NoFrame);
    m_model = new CalendarFilterModel(this);
    // The model passes no modifier keys along, so they are read here, while the click is still
    // being handled.
    m_model->toggled = [this](CalendarLeaf *leaf) {
        calendarCheckboxClicked(leaf, QGuiApplication::keyboardModifiers());
    };
    // Hovering and dropping both extract the identifiers through draggedIdentifiers, so they judge
    // the same list.
    m_model->canDrop = [this](const QMimeData *data, const QModelIndex &target, int row) {
        return validateDrop(draggedIdentifiers(data), target, row) != kDragOperationNone;
    };
    m_model->drop = [this](const QMimeData *data, const QModelIndex &target) {
        return acceptDrop(draggedIdentifiers(data), target);
    };
    m_outline->setModel(m_model);
    m_outline->setItemDelegate(new CheckboxCellDelegate(m_outline));
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    m_outline->setAcceptDrops(true);
    m_outline->setDropIndicatorShown(true);
    layout->addWidget(m_outline);
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::NotificationCenter &centre = km::NotificationCenter::defaultCenter();
    // A store change is first checked for the kinds of objects shown, while a database refresh
    // goes straight to the comparison with the stored data. The tokens are kept because the
    // destructor has to hand them back.
    m_observers << centre.observe(KMCalendarStoreChangedNotification, store, this,
                                  [this](const km::Notification &n) { calendarDataChanged(n); });
    m_observers << centre.observe(DatabaseRefreshedNotification, nullptr, this,
                                  [this](const km::Notification &) { _refreshDataFromDiskIfNecessary(); });
    m_observers << centre.observe(QStringLiteral("KMDSignificantCalendarChangeNotification"), store, this,
                                  [this](const km::Notification &) { clearFilter(); });
    // Follows changes of the default calendar made anywhere in the shared settings, so that the
    // bold title moves without a rebuild.
    m_defaultCalendarObserver = KMDefaultKeys::sharedGroupDefaults()->addObserver(
        KMCalCalendarStoreDefaultCalendars::kDefaultCalendarKey, this,
        [this](auto &&...) { defaultCalendarChanged(); });

    m_calendarContextMenu = new QMenu(this);
    QAction *refresh = m_calendarContextMenu->addAction(L("Refresh"));
    // contextMenuForRow finds the action by this name and uses it without a null check, so the two
    // names must stay the same.
    refresh->setObjectName(QStringLiteral("refreshCalendar"));
    // Works on the row that contextMenuForRow remembered, not on the current selection.
    connect(refresh, &QAction::triggered, this, [this] { refreshCalendar(m_clickedRow); });
    m_tagContextMenu = new QMenu(this);
    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outline, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QMenu *menu = contextMenuForRow(m_outline->indexAt(at)))
            menu->popup(m_outline->viewport()->mapToGlobal(at));
    });
}

KMDCalendarFilterViewController::~KMDCalendarFilterViewController()
{
    // The callbacks capture this object, so the registrations have to end with it.
    if (m_defaultCalendarObserver)
        KMDefaultKeys::sharedGroupDefaults()->removeObserver(m_defaultCalendarObserver);
    for (km::NotificationCenter::Token token : m_observers)
        km::NotificationCenter::defaultCenter().removeObserver(token);
}

// The icon reflects the filter of the kind being shown, with the precedence events, tasks, notes.
// An active task filter therefore does not change the icon while events are shown.
QString KMDCalendarFilterViewController::filterIcon() const
{
    bool active = false;
    if (m_showEventFilter)
        active = m_viewFilter->isEventFilterActive();
    else if (m_showTaskFilter)
        active = m_viewFilter->isTaskFilterActive();
    else if (m_showNoteFilter)
        active = m_viewFilter->isNoteFilterActive();
    return active ? QStringLiteral("sidebar_filtered") : QStringLiteral("sidebar_filter");
}

// Switching on loads the calendars first and applies the filter second, because the checks are set
// on the leaves in the model. Switching off leaves the tree as it stands.
void KMDCalendarFilterViewController::setShowEventFilter(bool on)
{
    if (on == m_showEventFilter)
        return;
    m_showEventFilter = on;
    if (m_showEventFilter) {
        m_tooltip = L("Show the Calendar Filter");
        fetchCalendarsAndPopulateTreeController();
        m_shownContextMenu = m_calendarContextMenu;
        showIdentifiers(m_viewFilter->eventCalendarIDs());
    }
}

void KMDCalendarFilterViewController::setShowTaskFilter(bool on)
{
    if (on == m_showTaskFilter)
        return;
    m_showTaskFilter = on;
    // The flag is recorded, but the tree keeps its calendars while the event filter is on.
    if (m_showEventFilter)
        return;
    if (m_showTaskFilter) {
        m_tooltip = L("Show Task Filters");
        fetchTagsAndPopulateTreeController();
        m_shownContextMenu = m_tagContextMenu;
        showIdentifiers(m_viewFilter->taskTagIDs());
    }
}

void KMDCalendarFilterViewController::setShowNoteFilter(bool on)
{
    if (on == m_showNoteFilter)
        return;
    m_showNoteFilter = on;
    // Notes change only the context menu here; the tree is not refilled.
    if (on)
        m_shownContextMenu = m_tagContextMenu;
}

void KMDCalendarFilterViewController::setViewFilter(const std::shared_ptr<KMViewFilter> &filter)
{
    // The same object again needs no work; a null filter must pass this test to reach the clearing
    // below.
    if (filter && filter == m_viewFilter)
        return;
    if (!filter)
        m_viewFilter->clearAll();
    else
        m_viewFilter = filter;
    if (m_showEventFilter)
        updateViewWithEventFilter(m_viewFilter->eventCalendarIDs());
    else if (m_showTaskFilter)
        updateViewWithTaskFilter(m_viewFilter->taskTagIDs());
}

// Copies what the rows need into leaves and touches no widget, because it also runs on the store's
// queue. The leaves can then go to the main thread without carrying store objects.
QList<FilterBranchPtr> KMDCalendarFilterViewController::calendarBranchesWithStore(KMCalCalendarStore *store)
{
    // The default calendar is recognised by comparing object URIs; when none is saved, no leaf is
    // marked.
    const QUrl defaultURI = KMDefaultKeys::sharedGroupDefaults()->URLForKey(QStringLiteral("KMDefaultCalendarID_URL"));
    QList<FilterBranchPtr> branches;
    const QHash<QString, km::ostore::ObjectList> groups = KMCalCalendar::AllCalendarsGroupedBySyncAccountUsingStore(store);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        auto branch = std::make_shared<FilterBranch>();
        // A group of system calendars carries a marker in its key; the heading is the source's name.
        QString group = it.key();
        if (group.startsWith(KMCalCalendar::kSystemCalendarGroupPrefix))
            group.remove(0, KMCalCalendar::kSystemCalendarGroupPrefix.size());
        branch->title = group.isEmpty() ? L("CALENDARS") : QLocale().toUpper(group);
        for (const km::ostore::ObjectRef<> &object : it.value()) {
            auto *calendar = dynamic_cast<KMCalCalendar *>(object.get());
            if (!calendar)
                continue;
            auto leaf = CalendarLeaf::CalendarLeafWithAlmanderIDTitleIconTimeZoneAndColorIsDefault(
                AlmanderID::AlmanderIDFromObject(calendar), calendar->value(u"title").toString(),
                calendar->value(u"icon").toString(), zoneOfCalendar(*calendar), calendar->color(),
                !defaultURI.isEmpty() && calendar->objectID().uriRepresentation() == defaultURI);
            // Being read-only is enough to set preventDefault, whereas preventDeletion also
            // requires the calendar to be of the KMCalCalendarEK entity.
            leaf->preventDefault = calendar->readOnly();
            leaf->preventDeletion = calendar->isKindOfEntity(u"KMCalCalendarEK") && calendar->readOnly();
            leaf->canBeRefreshed = isCalendarRefreshable(calendar);
            leaf->isSubscribedCalendar = SyncOperationICSCalendarSubscription::isSubscribedCalendar(calendar);
            branch->children << leaf;
        }
        // The sort below and syncAccountForRow read a branch's first child, so a branch without
        // calendars is not kept. The sort is needed because a QHash has no fixed order.
        if (!branch->children.isEmpty())
            branches << branch;
    }
    // Stored calendars before system ones; then by the first calendar's title.
    std::stable_sort(branches.begin(), branches.end(), [](const FilterBranchPtr &a, const FilterBranchPtr &b) {
        const bool ekA = a->children.first()->almanderID.isIDForEKObject();
        const bool ekB = b->children.first()->almanderID.isIDForEKObject();
        if (ekA != ekB)
            return !ekA;
        // A plain QString comparison, which is case-sensitive: "Work" comes before "home".
        return a->children.first()->title < b->children.first()->title;
    });
    return branches;
}

// Builds a single branch, present even without tags, with the entry for "no tag" ahead of the
// sorted ones.
QList<FilterBranchPtr> KMDCalendarFilterViewController::tagBranchesWithStore(KMCalCalendarStore *store)
{
    auto branch = std::make_shared<FilterBranch>();
    branch->title = L("TAGS");
    KMTag *noTag = KMTag::NoTagUsingStore(store);
    const auto leafOf = [](KMTag *tag) {
        return CalendarLeaf::CalendarLeafForTagWithAlmanderIDTitleIconAndColor(
            AlmanderID::AlmanderIDFromObject(tag), tag->localizedTitle(), tag->value(u"icon").toString(), tag->color());
    };
    if (noTag)
        branch->children << leafOf(noTag);
    QList<KMTag *> tags;
    for (const km::ostore::ObjectRef<> &object : store->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMTag"))))
        if (auto *tag = dynamic_cast<KMTag *>(object.get()); tag && tag != noTag)
            tags << tag;
    QCollator collator;
    // Sorts the way the user's language does and ignores case, so "errands" comes before "Home".
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(tags.begin(), tags.end(),
                     [&](KMTag *a, KMTag *b) { return collator.compare(a->title(), b->title()) < 0; });
    for (KMTag *tag : tags)
        branch->children << leafOf(tag);
    return {branch};
}

// The new leaves have not been matched against the filter yet; setShowEventFilter follows with
// showIdentifiers to set their checks.
void KMDCalendarFilterViewController::fetchCalendarsAndPopulateTreeController()
{
    m_model->setBranches(calendarBranchesWithStore(KMCalCalendarStore::defaultCalendarStore()));
    m_outline->expandAll();
    m_outline->clearSelection();
}

void KMDCalendarFilterViewController::fetchTagsAndPopulateTreeController()
{
    m_model->setBranches(tagBranchesWithStore(KMCalCalendarStore::defaultCalendarStore()));
    m_outline->expandAll();
    m_outline->clearSelection();
}

void KMDCalendarFilterViewController::reloadAllData()
{
    if (m_showEventFilter)
        fetchCalendarsAndPopulateTreeController();
    if (m_showTaskFilter)
        fetchTagsAndPopulateTreeController();
}

// Hands out the leaves by reference so the block can change them. Nothing is announced to the
// view; callers that change a check follow with leavesChanged.
void KMDCalendarFilterViewController::enumerateCalendarLeavesAndPerformBlock(const std::function<void(CalendarLeaf &)> &block) const
{
    for (const FilterBranchPtr &branch : m_model->branches())
        for (const CalendarLeafPtr &leaf : branch->children)
            block(*leaf);
}

// Derives the filter from the checks. With rows A, B and C and only B unchecked, the list becomes
// A and C. With everything checked it has no value, so calendars or tags added later are not
// filtered out. With nothing checked it is an empty list, which is not the same as no value.
void KMDCalendarFilterViewController::_updateViewFilterWithCurrentViewState()
{
    QList<AlmanderID> checked;
    bool anyUnchecked = false;
    enumerateCalendarLeavesAndPerformBlock([&](CalendarLeaf &leaf) {
        if (leaf.isSelected)
            checked << leaf.almanderID;
        else
            anyUnchecked = true;
    });
    const KMViewFilter::IDList ids = anyUnchecked ? KMViewFilter::IDList(checked) : std::nullopt;
    if (m_showEventFilter)
        m_viewFilter->setEventCalendarIDs(ids);
    else if (m_showTaskFilter)
        m_viewFilter->setTaskTagIDs(ids);
    else if (m_showNoteFilter)
        m_viewFilter->setNoteTagIDs(ids);
}

// Updates rows and filter but does not notify the filter delegate; calendarCheckboxClicked does
// that once at the end.
void KMDCalendarFilterViewController::setAllCalendarsChecked(bool checked)
{
    enumerateCalendarLeavesAndPerformBlock([checked](CalendarLeaf &leaf) { leaf.isSelected = checked; });
    m_model->leavesChanged();
    _updateViewFilterWithCurrentViewState();
}

void KMDCalendarFilterViewController::uncheckAllCalendarsExceptCalendarWithID(const AlmanderID &id)
{
    // A null id matches no leaf, so everything is unchecked and the filter becomes an empty list.
    enumerateCalendarLeavesAndPerformBlock(
        [&](CalendarLeaf &leaf) { leaf.isSelected = id && leaf.almanderID && leaf.almanderID.isEqual(id); });
    m_model->leavesChanged();
    _updateViewFilterWithCurrentViewState();
}

// When this runs, setData has already flipped the clicked leaf. The Ctrl branch therefore spreads
// the new state: Ctrl-clicking a checked row unchecks all rows. The Alt branch leaves just the
// clicked row checked, even if the click had unchecked it.
void KMDCalendarFilterViewController::calendarCheckboxClicked(CalendarLeaf *leaf, Qt::KeyboardModifiers modifiers)
{
    if (!leaf)
        return;
    // Ctrl stands for the Command key, Alt for the Option key.
    if (modifiers & Qt::ControlModifier)
        setAllCalendarsChecked(leaf->isSelected);
    else if (modifiers & Qt::AltModifier)
        uncheckAllCalendarsExceptCalendarWithID(leaf->almanderID);
    else
        _updateViewFilterWithCurrentViewState();
    // Notified last, so that the delegate finds the new lists in the filter.
    if (m_filterDelegate) {
        if (m_showEventFilter)
            m_filterDelegate->eventFilterChanged();
        else if (m_showTaskFilter)
            m_filterDelegate->taskFilterChanged();
    }
}

// Sets the checks from a filter list without writing the filter back, except when no row matches.
// If the list names just one calendar and that calendar has been deleted, all rows are checked and
// the stored list loses its value.
void KMDCalendarFilterViewController::showIdentifiers(const KMViewFilter::IDList &ids)
{
    if (!ids) {
        clearFilter();
        return;
    }
    bool any = false;
    enumerateCalendarLeavesAndPerformBlock([&](CalendarLeaf &leaf) {
        // Leaves without an identifier cannot match and end up unchecked.
        leaf.isSelected = std::any_of(ids->begin(), ids->end(),
                                      [&](const AlmanderID &id) { return leaf.almanderID && leaf.almanderID.isEqual(id); });
        any = any || leaf.isSelected;
    });
    m_model->leavesChanged();
    // An empty or stale list turns into no filtering.
    if (!any)
        setAllCalendarsChecked(true);
}

void KMDCalendarFilterViewController::updateViewWithEventFilter(const KMViewFilter::IDList &ids)
{
    if (m_showEventFilter)
        showIdentifiers(ids);
}

void KMDCalendarFilterViewController::updateViewWithTaskFilter(const KMViewFilter::IDList &ids)
{
    // Tag identifiers must not be applied while calendars are shown: they would match no row, and
    // the fallback in showIdentifiers would then reset the event filter.
    if (m_showTaskFilter && !m_showEventFilter)
        showIdentifiers(ids);
}

void KMDCalendarFilterViewController::calendarDataChanged(const km::Notification &notification)
{
    // Restricts the reaction to the kinds of objects behind the rows, so that edits to events or
    // tasks do not set off a rebuild. With neither filter shown there is nothing to update.
    QStringList kinds;
    if (m_showEventFilter)
        kinds = {QStringLiteral("KMCalCalendar"), QStringLiteral("KMCalCalendarEK"), QStringLiteral("KMTag")};
    else if (m_showTaskFilter)
        kinds = {QStringLiteral("KMTag")};
    if (kinds.isEmpty())
        return;
    if (!KMCalCalendarStoreChangeReading::ObjectTypesModifiedInNotificationLimitingTo(&notification, kinds).isEmpty())
        _refreshDataFromDiskIfNecessary();
}

// Compares the stored calendars or tags with those shown and replaces the tree only if they
// differ, so an unrelated change does not disturb selection or scrolling.
void KMDCalendarFilterViewController::_refreshDataFromDiskIfNecessary()
{
    // Settled here, on the calling thread, because the block on the store's queue must not read
    // the controller's flags.
    enum Form { Events, Tags };
    Form form;
    if (m_showEventFilter)
        form = Events;
    else if (m_showTaskFilter)
        form = Tags;
    else
        return;
    // The copy keeps the same leaves; the fresh list is built on the store's queue from detached values.
    QList<FilterBranchPtr> current;
    for (const FilterBranchPtr &branch : m_model->branches())
        current << std::make_shared<FilterBranch>(*branch);
    // The controller may be destroyed while the block waits; the pointer is tested on the main
    // queue, just before use.
    QPointer<KMDCalendarFilterViewController> weakSelf(this);
    KMCalCalendarStore::defaultCalendarStore()->performBlock([weakSelf, current, form](KMCalCalendarStore *store) {
        const QList<FilterBranchPtr> fresh = form == Events ? calendarBranchesWithStore(store) : tagBranchesWithStore(store);
        // Branches are compared by position, which works because both lists were built by the same
        // function with the same sort order. A different count settles it without looking at the
        // leaves.
        if (fresh.size() == current.size()) {
            bool same = true;
            for (qsizetype i = 0; i < fresh.size() && same; ++i)
                same = fresh[i]->allPropertiesMatch(*current[i]);
            if (same)
                return;
        }
        // Model and view belong to the main thread, so only the finished list crosses over.
        km::MainQueue::async([weakSelf, fresh] {
            if (weakSelf)
                weakSelf->showFreshBranches(fresh);
        });
    });
}

void KMDCalendarFilterViewController::showFreshBranches(const QList<FilterBranchPtr> &fresh)
{
    // Both filters may have been switched off while the list was being built.
    if (!m_showEventFilter && !m_showTaskFilter)
        return;
    // Read from the filter now rather than when the rebuild was requested, so boxes clicked in the
    // meantime keep their state.
    const KMViewFilter::IDList ids = m_showEventFilter ? m_viewFilter->eventCalendarIDs() : m_viewFilter->taskTagIDs();
    m_model->setBranches(fresh);
    m_outline->expandAll();
    m_outline->clearSelection();
    showIdentifiers(ids);
}

// ---- refreshing ----

void KMDCalendarFilterViewController::setAccountSyncer(AccountSyncer syncer) { accountSyncer() = std::move(syncer); }
bool KMDCalendarFilterViewController::hasAccountSyncer() { return bool(accountSyncer()); }
bool KMDCalendarFilterViewController::hasGoogleCalendarRefresher() { return bool(googleRefresher()); }

// Affects leaves built from now on: canBeRefreshed is worked out when a branch is built, so rows
// already shown keep their value until the next rebuild.
void KMDCalendarFilterViewController::setGoogleCalendarRefresher(CalendarRefresher refresher)
{
    googleRefresher() = std::move(refresher);
}

// Answers for headings; a leaf gives null. A branch stores no account, so the account is looked up
// through its first calendar, which works because calendars are grouped by account.
KMSyncAccount *KMDCalendarFilterViewController::syncAccountForRow(const QModelIndex &row) const
{
    if (!row.isValid() || row.model() != m_model || m_model->leafForIndex(row))
        return nullptr;
    if (row.row() >= m_model->branches().size() || m_model->branches()[row.row()]->children.isEmpty())
        return nullptr;
    const CalendarLeafPtr &first = m_model->branches()[row.row()]->children.first();
    km::ostore::ManagedObject *calendar =
        KMCalCalendarStoreLookups::fetchObjectWithID(KMCalCalendarStore::defaultCalendarStore(), first->almanderID);
    if (!calendar)
        return nullptr;
    // The first related object that is a KMSyncAccount is taken; a calendar without one makes the
    // heading not refreshable.
    for (const km::ostore::ObjectRef<> &account : calendar->toMany(u"syncAccounts"))
        if (auto *syncAccount = dynamic_cast<KMSyncAccount *>(account.get()))
            return syncAccount;
    return nullptr;
}

km::ostore::ManagedObject *KMDCalendarFilterViewController::calendarForRow(const QModelIndex &row) const
{
    // A leaf may also stand for a tag, so the caller has to check the entity of what comes back.
    const CalendarLeaf *leaf = row.model() == m_model ? m_model->leafForIndex(row) : nullptr;
    if (!leaf || !leaf->almanderID)
        return nullptr;
    return KMCalCalendarStoreLookups::fetchObjectWithID(KMCalCalendarStore::defaultCalendarStore(), leaf->almanderID);
}

// Uses the same conditions as refreshCalendar, so the menu item is enabled for a row just when
// choosing it would start something. Google calendars need the installed refresher; ICS
// subscriptions do not.
bool KMDCalendarFilterViewController::isCalendarRefreshable(const km::ostore::ManagedObject *calendar)
{
    if (!calendar || !calendar->isKindOfEntity(u"KMCalCalendar"))
        return false;
    return (googleRefresher() && KMSyncAccountGoogleCalendar::isSubscribedCalendar(calendar))
           || SyncOperationICSCalendarSubscription::isSubscribedCalendar(calendar);
}

void KMDCalendarFilterViewController::refreshCalendar(const QModelIndex &row)
{
    if (!row.isValid())
        return;
    // A heading with an account syncs the whole account and ends here, even when no syncer is
    // installed. A calendar row falls through to its own refresh.
    if (KMSyncAccount *account = syncAccountForRow(row)) {
        if (accountSyncer())
            accountSyncer()(account, 3);
        return;
    }
    km::ostore::ManagedObject *calendar = calendarForRow(row);
    if (!calendar || !calendar->isKindOfEntity(u"KMCalCalendar"))
        return;
    if (googleRefresher() && KMSyncAccountGoogleCalendar::isSubscribedCalendar(calendar))
        refreshCalendarUnderOverlay(calendar, true);
    else if (SyncOperationICSCalendarSubscription::isSubscribedCalendar(calendar))
        refreshCalendarUnderOverlay(calendar, false);
}

// Runs one calendar's refresh behind a progress overlay; the overlay is closed by the completion,
// not by this method.
void KMDCalendarFilterViewController::refreshCalendarUnderOverlay(km::ostore::ManagedObject *calendar, bool google)
{
    ProgressOverlay *overlay = ProgressOverlay::showOn(this, true);
    overlay->setErrorText(QString());
    overlay->setLabelText(L("Fetching…"));
    overlay->setDetailText(calendar->value(u"title").toString());
    QPointer<KMDCalendarFilterViewController> weakSelf(this);
    // The completion may come on any thread: it hops to the main queue and finds the overlay again.
    const auto finished = [weakSelf](const QString &error) {
        km::MainQueue::async([weakSelf, error] {
            if (!weakSelf)
                return;
            // Looked up again because the overlay shown at the start may be gone by now.
            if (ProgressOverlay *shown = ProgressOverlay::overlayOn(weakSelf)) {
                if (!error.isEmpty())
                    shown->setErrorText(error);
                // Hidden after a delay in either case, which leaves an error message time to be
                // read.
                shown->hideAfterDelay(kOverlayHideDelaySeconds, true);
            }
        });
    };
    if (google) {
        // This refresher's completion carries no result, so the overlay closes without an error
        // text.
        googleRefresher()(calendar, [finished] { finished(QString()); });
        return;
    }
    // The subscription reports its outcome in a map; without an error an empty text is passed on,
    // which finished takes as success.
    SyncOperationICSCalendarSubscription::refreshCalendarCompletionBlock(calendar, [finished](const QVariantMap &results) {
        const km::Error error = results.value(SyncOperationICSCalendarSubscription::kResultError).value<km::Error>();
        finished(error ? error.localizedDescription() : QString());
    });
}

// Remembers the row before anything else, because the refresh action reads it when triggered.
// Returns null when there is nothing to show: no menu chosen yet, a calendar menu asked for on
// empty space, or a menu without actions.
QMenu *KMDCalendarFilterViewController::contextMenuForRow(const QModelIndex &row)
{
    m_clickedRow = row;
    if (!m_shownContextMenu)
        return nullptr;
    if (m_shownContextMenu == m_calendarContextMenu) {
        const CalendarLeaf *leaf = m_model->leafForIndex(row);
        // A calendar uses the answer stored when its leaf was built, while a heading is looked up
        // now and also needs an installed syncer.
        const bool refreshable = leaf ? leaf->canBeRefreshed : syncAccountForRow(row) && accountSyncer();
        m_calendarContextMenu->findChild<QAction *>(QStringLiteral("refreshCalendar"))->setEnabled(refreshable);
        if (!row.isValid())
            return nullptr;
    }
    return m_shownContextMenu->actions().isEmpty() ? nullptr : m_shownContextMenu;
}

// Moves the bold mark by changing the existing leaves and announcing the font role alone, so
// checks and expansion stay as they are. Without a default calendar the id is empty and no title
// is bold.
void KMDCalendarFilterViewController::defaultCalendarChanged()
{
    km::ostore::ManagedObject *calendar =
        KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(KMCalCalendarStore::defaultCalendarStore());
    const AlmanderID id = calendar ? AlmanderID::AlmanderIDFromObject(calendar) : AlmanderID();
    enumerateCalendarLeavesAndPerformBlock(
        [&](CalendarLeaf &leaf) { leaf.isDefault = id && leaf.almanderID && leaf.almanderID.isEqual(id); });
    for (int b = 0; b < m_model->branches().size(); ++b) {
        const QModelIndex parent = m_model->index(b, 0);
        if (const int n = m_model->rowCount(parent))
            emit m_model->dataChanged(m_model->index(0, 0, parent), m_model->index(n - 1, 0, parent), {Qt::FontRole});
    }
}

// ---- drops ----

namespace {

// Looks the identifier's type up in the store's model, so entities derived from KMCalEvent count
// as events too. An empty identifier or an unknown type does not.
bool isEventIdentifier(const AlmanderID &id)
{
    const auto model = KMCalCalendarStore::managedObjectModel();
    const km::ostore::EntityDesc *entity = model && id ? model->entity(id.objectType()) : nullptr;
    return entity && entity->isKindOf(u"KMCalEvent");
}

} // namespace

QList<AlmanderID> KMDCalendarFilterViewController::draggedIdentifiers(const QMimeData *data)
{
    if (!data)
        return {};
    // Plain identifiers are preferred when the drag offers them; otherwise they are collected from
    // the dragged items, leaving out items without one.
    if (data->hasFormat(AlmanderID::kPasteboardType))
        return BXMenuControllerPasteboard::identifiersFromMimeData(data);
    QList<AlmanderID> ids;
    for (const BXCalendarItemPtr &item : BXMenuControllerPasteboard::itemsFromMimeData(data))
        if (item && item->almanderID())
            ids.append(item->almanderID());
    return ids;
}

// Accepts a drop directly on a calendar row, for which childIndex is -1, and not between rows. It
// is all or nothing: two events and one task dragged together are refused as a whole.
int KMDCalendarFilterViewController::validateDrop(const QList<AlmanderID> &ids, const QModelIndex &target,
                                                  int childIndex) const
{
    const CalendarLeaf *leaf = m_model->leafForIndex(target);
    if (childIndex != -1 || !leaf || leaf->objectType != CalendarLeaf::kCalendarType || ids.isEmpty())
        return kDragOperationNone;
    for (const AlmanderID &id : ids)
        if (!isEventIdentifier(id))
            return kDragOperationNone;
    // Fetched after the cheaper tests, as this runs repeatedly while the drag hovers. Write access
    // is read from the stored calendar rather than from the leaf, which may be out of date.
    auto *calendar = dynamic_cast<KMCalCalendar *>(
        KMCalCalendarStoreLookups::fetchObjectWithID(KMCalCalendarStore::defaultCalendarStore(), leaf->almanderID));
    if (!calendar || calendar->readOnly())
        return kDragOperationNone;
    return kDragOperationMove;
}

// Repeats the main checks, because the data may have changed since the hover. False means that
// nothing was attempted; once moves have been tried the result is true, and failures are reported
// in the sheet.
bool KMDCalendarFilterViewController::acceptDrop(const QList<AlmanderID> &ids, const QModelIndex &target)
{
    const CalendarLeaf *leaf = m_model->leafForIndex(target);
    if (!leaf || leaf->objectType != CalendarLeaf::kCalendarType || ids.isEmpty())
        return false;
    for (const AlmanderID &id : ids)
        if (!isEventIdentifier(id))
            return false;
    // Copied out of the leaf, so the loop does not rely on the leaf staying in the tree while
    // events are being moved.
    const AlmanderID calendarID = leaf->almanderID;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // A calendar gone since the drop was validated is left to the mover, which then moves nothing.
    if (auto *calendar = dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, calendarID));
        calendar && calendar->readOnly())
        return false;
    int failed = 0;
    QString detail;
    // One failed event does not stop the rest; failures are counted and reported together at the
    // end.
    for (const AlmanderID &eventID : ids) {
        const km::Error error = KMDEventEditorController::SetCalendarIDForEventID(calendarID, eventID);
        bool moved = error.isNull();
        // The mover is silent when the calendar is gone; an own event that is still elsewhere did
        // not move. (Moves between own and system calendars make a new event and are trusted.)
        if (moved && !eventID.isIDForEKObject() && !calendarID.isIDForEKObject())
            if (auto *event = dynamic_cast<KMCalCalendarItem *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, eventID)))
                moved = calendarID.isIDForObject(event->calendar());
        if (!moved) {
            ++failed;
            // Keeps the first error text; later ones would only replace the message shown.
            if (detail.isEmpty() && !error.isNull())
                detail = error.toString();
        }
    }
    // All moves are saved in one go. If that fails, the rollback undoes every one of them, so the
    // count becomes the whole list: with three events dropped and one failed move, a failed save
    // reports 3, not 1.
    const km::Error saved = store->saveChanges();
    if (!saved.isNull()) {
        store->rollbackChanges();
        failed = int(ids.size());
        detail = saved.toString();
    }
    if (failed > 0) {
        KM_LOG_ERROR(QStringLiteral("Moving %1 dropped event(s) to another calendar failed").arg(failed));
        // One sheet covers the whole drop. A move that failed without an error leaves the detail
        // empty, and a general sentence takes its place.
        showSheetModalForWindowMessageInformativeTextAlertStyleCancelButtonTitleOtherButtonTitlesOnDismissOnCancel(
            window(), L("The event could not be moved to this calendar."),
            detail.isEmpty() ? L("It stays in its calendar.") : detail, km::AlertStyle::Warning, QString(),
            {L("OK")}, [](int) {}, [] {});
    }
    return true;
}
