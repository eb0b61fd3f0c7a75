#include "preferences/FocusPreferencesPane.h"

#include "focus/FocusPreferencesViewController.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreChangeReading.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

using Prefs = FocusPreferencesViewController;

// The table's rows: one per section of the pane, in display order; no row is selectable.
class FocusSectionsModel : public QAbstractTableModel {
public:
    explicit FocusSectionsModel(FocusPreferencesPane *pane) : QAbstractTableModel(pane), m_pane(pane) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_pane->numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_pane->sections.size() || role != Qt::AccessibleTextRole)
            return {};
        return m_pane->sections[index.row()]->title();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    void reset(const std::function<void()> &change)
    {
        beginResetModel();
        change();
        endResetModel();
    }
    // Moves the row at from so that it ends at index to.
    void moveRow(int from, int to, const std::function<void()> &change)
    {
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        change();
        endMoveRows();
    }

private:
    FocusPreferencesPane *m_pane;
};

namespace {

// Replaces the section's dictionary in the array: the first one with its identifier goes, the
// section's own is appended.
void replaceSectionIn(QVariantList &array, const FocusPrefsObject &section)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array[i].typeId() == QMetaType::QVariantMap && array[i].toMap().value(Prefs::kIDKey).toString() == section.key()) {
            array.removeAt(i);
            break;
        }
    }
    array.append(QVariant(section.infoDictionary()));
}

} // namespace

// ---- FocusCell ----

FocusCell::FocusCell(const QString &identifier, QWidget *parent) : QWidget(parent)
{
    setObjectName(identifier);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 6, 1);
    checkbox = new QCheckBox(this);
    checkbox->setObjectName(QStringLiteral("checkbox"));
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    detailLabel = new QLabel(this);
    detailLabel->setObjectName(QStringLiteral("detailLabel"));
    detailLabel->setEnabled(false);
    layout->addWidget(checkbox);
    layout->addWidget(textLabel, 1);
    layout->addWidget(detailLabel);
    detailLabel->setVisible(identifier == QLatin1String("FocusSmartCell"));
}

// ---- FocusSectionsTableView ----

FocusSectionsTableView::FocusSectionsTableView(FocusPreferencesPane *pane) : QTableView(pane), m_pane(pane)
{
    setObjectName(QStringLiteral("tableView"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(26);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    m_indicator = new QFrame(viewport());
    m_indicator->setObjectName(QStringLiteral("dropIndicator"));
    m_indicator->setFrameShape(QFrame::HLine);
    m_indicator->setAutoFillBackground(true);
    QPalette palette = m_indicator->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    m_indicator->setPalette(palette);
    m_indicator->hide();
}

int FocusSectionsTableView::dropRowAt(const QPoint &point) const
{
    const int count = model() ? model()->rowCount() : 0;
    if (!viewport()->rect().contains(point))
        return -1;
    const int row = rowAt(point.y());
    if (row < 0)
        return count; // below the last row: after it
    const QRect rect = visualRect(model()->index(row, 0));
    return point.y() < rect.center().y() ? row : row + 1;
}

void FocusSectionsTableView::showDropRow(int row)
{
    m_dropRow = row;
    const int count = model() ? model()->rowCount() : 0;
    if (row < 0 || count == 0) {
        m_indicator->hide();
        return;
    }
    const int y = row < count ? rowViewportPosition(row) : rowViewportPosition(count - 1) + rowHeight(count - 1);
    m_indicator->setGeometry(0, std::max(0, y - 1), viewport()->width(), 2);
    m_indicator->show();
    m_indicator->raise();
}

void FocusSectionsTableView::mousePressEvent(QMouseEvent *event)
{
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    m_pressedAt = event->position().toPoint();
    event->accept();
}

void FocusSectionsTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedRow < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const int row = m_pressedRow;
    m_pressedRow = -1;
    QMimeData *data = m_pane->pasteboardWriterForRow(row);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (FocusCell *cell = m_pane->cellForRow(row))
        drag->setPixmap(cell->grab());
    drag->exec(Qt::MoveAction);
}

void FocusSectionsTableView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedRow = -1;
    event->accept();
}

void FocusSectionsTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(FocusPrefsObject::kPasteboardType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FocusSectionsTableView::dragMoveEvent(QDragMoveEvent *event)
{
    const int row = dropRowAt(event->position().toPoint());
    if (row >= 0 && m_pane->tableViewValidateDropRowDropOperation(event->mimeData(), row,
                                                                   FocusPreferencesPane::DropOperation::Above)) {
        showDropRow(row);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        showDropRow(-1);
        event->ignore();
    }
}

void FocusSectionsTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    showDropRow(-1);
    event->accept();
}

void FocusSectionsTableView::dropEvent(QDropEvent *event)
{
    showDropRow(-1);
    const int row = dropRowAt(event->position().toPoint());
    if (row >= 0 &&
        m_pane->tableViewAcceptDropRowDropOperation(event->mimeData(), row, FocusPreferencesPane::DropOperation::Above)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- FocusPreferencesPane ----

FocusPreferencesPane::FocusPreferencesPane(QWidget *parent) : PreferencePane(parent)
{
    setObjectName(QStringLiteral("FocusPreferences"));
    m_model = new FocusSectionsModel(this);
    auto *layout = new QVBoxLayout(this);
    segmentControl = new QTabBar(this);
    segmentControl->setObjectName(QStringLiteral("segmentControl"));
    segmentControl->setExpanding(false);
    segmentControl->setDrawBase(false);
    segmentControl->addTab(KMLocalizedString(QStringLiteral("Main Window")));
    segmentControl->addTab(KMLocalizedString(QStringLiteral("Today List")));
    auto *segmentRow = new QHBoxLayout;
    segmentRow->addStretch(1);
    segmentRow->addWidget(segmentControl);
    segmentRow->addStretch(1);
    layout->addLayout(segmentRow);
    tableView = new FocusSectionsTableView(this);
    tableView->setModel(m_model);
    layout->addWidget(tableView, 1);
    weatherButton = new QCheckBox(KMLocalizedString(QStringLiteral("Weather")), this);
    weatherButton->setObjectName(QStringLiteral("weatherButton"));
    layout->addWidget(weatherButton);
    connect(segmentControl, &QTabBar::currentChanged, this, [this] { takeValueFromSegmentControl(); });
    connect(weatherButton, &QCheckBox::clicked, this, [this] { takeValueFromWeatherButton(); });
    viewDidLoad();
}

FocusPreferencesPane::~FocusPreferencesPane() { viewWillDisappear(); }

QString FocusPreferencesPane::toolbarItemLabel() const { return KMLocalizedString(QStringLiteral("Focus")); }

void FocusPreferencesPane::viewDidLoad() { syncKey = kDefaultSyncKey; }

void FocusPreferencesPane::viewWillAppear()
{
    _loadSectionsBasedOnSyncKey();
    viewWillDisappear(); // the window may announce a shown pane more than once
    KMCalCalendarStore *store =
        KMCalCalendarStore::persistentStoreIsOpen() ? KMCalCalendarStore::defaultCalendarStore() : nullptr;
    m_observers << km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, store, this, [this](const km::Notification &n) {
            const QStringList smartGroups{QStringLiteral("KMSmartGroup")};
            if (!KMCalCalendarStoreChangeReading::ObjectTypesModifiedInNotificationLimitingTo(&n, smartGroups).isEmpty())
                _loadSectionsBasedOnSyncKey();
        });
}

void FocusPreferencesPane::viewWillDisappear()
{
    for (km::NotificationCenter::Token token : std::as_const(m_observers))
        km::NotificationCenter::defaultCenter().removeObserver(token);
    m_observers.clear();
}

FocusPrefsObject::Ptr FocusPreferencesPane::_focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(const QString &title,
                                                                                           const QString &key,
                                                                                           bool isSmartFolder,
                                                                                           const QString &syncKey)
{
    return std::make_shared<FocusPrefsObject>(Prefs::_sectionDictionaryForKey(key, isSmartFolder, syncKey), title);
}

void FocusPreferencesPane::takeValueFromSegmentControl()
{
    syncKey = segmentControl->currentIndex() == 0 ? kDefaultSyncKey : kSidebarSyncKey;
    _loadSectionsBasedOnSyncKey();
}

void FocusPreferencesPane::takeValueFromButton(QAbstractButton *sender)
{
    auto *cell = sender ? qobject_cast<FocusCell *>(sender->parentWidget()) : nullptr;
    if (!cell || !cell->representedObject)
        return;
    cell->representedObject->setOn(sender->isChecked());
    _syncSection(*cell->representedObject);
}

void FocusPreferencesPane::takeValueFromWeatherButton()
{
    const FocusPrefsObject::Ptr weather =
        _focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(KMLocalizedString(QStringLiteral("Weather")), kWeatherKey, false, syncKey);
    weather->setOn(weatherButton->isChecked());
    _syncSection(*weather);
}

void FocusPreferencesPane::_syncSection(const FocusPrefsObject &section)
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    QVariantList array = defaults->arrayForKey(syncKey);
    replaceSectionIn(array, section);
    defaults->setObjectForKey(array, syncKey);
}

void FocusPreferencesPane::_syncSections(const QList<FocusPrefsObject::Ptr> &list)
{
    // Each section written in turn, as one store of the setting.
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    QVariantList array = defaults->arrayForKey(syncKey);
    for (const FocusPrefsObject::Ptr &section : list)
        replaceSectionIn(array, *section);
    defaults->setObjectForKey(array, syncKey);
}

void FocusPreferencesPane::_loadSectionsBasedOnSyncKey()
{
    QList<FocusPrefsObject::Ptr> list;
    const FocusPrefsObject::Ptr weather =
        _focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(KMLocalizedString(QStringLiteral("Weather")), kWeatherKey, false, syncKey);
    {
        const QSignalBlocker block(weatherButton);
        weatherButton->setChecked(weather->on());
    }
    const QHash<QString, QString> titles = Prefs::AllStandardSections();
    for (const QString &key : Prefs::_defaultStandardSectionOrder())
        list << _focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(titles.value(key), key, false, syncKey);
    km::ostore::ObjectList groups = Prefs::allSmartGroups();
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        return a->value(u"title").toString() < b->value(u"title").toString();
    });
    for (const auto &group : groups)
        list << _focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(group->value(u"title").toString(),
                                                                AlmanderID::AlmanderIDFromObject(group.get()).stringValue(),
                                                                true, syncKey);
    std::stable_sort(list.begin(), list.end(), [](const FocusPrefsObject::Ptr &a, const FocusPrefsObject::Ptr &b) {
        if (a->sequence() != b->sequence())
            return a->sequence() < b->sequence();
        return a->title() < b->title();
    });
    // Positions made explicit in memory: one without a position takes the running number, which
    // a positioned section sets to its own.
    qint64 counter = 0;
    for (const FocusPrefsObject::Ptr &section : list) {
        if (section->sequence() == Prefs::kUnsequenced)
            section->setSequence(counter++);
        else
            counter = section->sequence();
    }
    m_model->reset([&] { sections = list; });
    reloadTable();
}

FocusCell *FocusPreferencesPane::makeCell(const FocusPrefsObject::Ptr &section)
{
    auto *cell = new FocusCell(section->isSmartFilter() ? QStringLiteral("FocusSmartCell") : QStringLiteral("FocusCell"));
    cell->representedObject = section;
    cell->textLabel->setText(section->title());
    cell->detailLabel->setText(KMLocalizedString(QStringLiteral("Smart Filter")));
    cell->checkbox->setChecked(section->on());
    QCheckBox *box = cell->checkbox;
    connect(box, &QCheckBox::clicked, this, [this, box] { takeValueFromButton(box); });
    return cell;
}

void FocusPreferencesPane::reloadTable()
{
    for (int row = 0; row < sections.size(); ++row)
        tableView->setIndexWidget(m_model->index(row, 0), makeCell(sections[row]));
}

FocusCell *FocusPreferencesPane::cellForRow(int row) const
{
    return qobject_cast<FocusCell *>(tableView->indexWidget(m_model->index(row, 0)));
}

QMimeData *FocusPreferencesPane::pasteboardWriterForRow(int row) const
{
    if (row < 0 || row >= sections.size())
        return nullptr;
    return sections[row]->pasteboardData();
}

bool FocusPreferencesPane::tableViewValidateDropRowDropOperation(const QMimeData *data, int row,
                                                                DropOperation operation) const
{
    return operation == DropOperation::Above && row >= 0 && row <= sections.size() && data &&
           data->hasFormat(FocusPrefsObject::kPasteboardType);
}

bool FocusPreferencesPane::tableViewAcceptDropRowDropOperation(const QMimeData *data, int row, DropOperation operation)
{
    if (!tableViewValidateDropRowDropOperation(data, row, operation))
        return false;
    const FocusPrefsObject::Ptr dragged = FocusPrefsObject::fromPasteboardData(data);
    if (!dragged)
        return false;
    const auto found = std::find_if(sections.cbegin(), sections.cend(),
                                    [&](const FocusPrefsObject::Ptr &s) { return *s == *dragged; });
    // Only this table's rows drag this type; anything else is refused and nothing is written.
    if (found == sections.cend())
        return false;
    const int from = int(found - sections.cbegin());
    const int to = row - (from < row ? 1 : 0);
    if (to != from) {
        m_model->moveRow(from, to, [&] { sections.move(from, to); });
        tableView->doItemsLayout();
    }
    for (int i = 0; i < sections.size(); ++i)
        sections[i]->setSequence(i);
    _syncSections(sections);
    return true;
}
