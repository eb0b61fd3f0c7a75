/*
 * Loads the focus sections from the setting named by syncKey, shows them as table rows and writes
 * toggles and drops back. The sections list is the shared state: the model reads it directly, and
 * each cell holds the same object as its row, so a toggle changes the list's own entry. Loading
 * rebuilds the list, then the cells; it happens when the pane is about to appear, when the segment
 * changes and when smart groups change in the store. Weather is kept out of the list but stored in
 * the same array.
 */
#include "preferences/FocusPreferencesPane.h"

#include "preferences/FocusSectionsTableView.h"

#include "focus/FocusPreferencesViewController.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreChangeReading.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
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
        // The model keeps no copy of the rows, so changes to the pane's list have to run inside
        // reset or moveSectionRow for the view to stay in step.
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
    void moveSectionRow(int from, int to, const std::function<void()> &change)
    {
        // Qt counts the destination before the row is taken out, so a move down needs one more:
        // from 1 to 3 passes 4, while from 3 to 1 passes 1. Qt refuses a move onto the same place,
        // so from and to must differ.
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
    // Writing A into [A, B, C] gives [B, C, A]. The array order does not decide the display order,
    // because loading sorts by sequence. If no entry matches, the section is simply added.
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array[i].typeId() == QMetaType::QVariantMap && array[i].toMap().value(Prefs::kIDKey).toString() == section.key()) {
            array.removeAt(i);
            break;
        }
    }
    array.append(QVariant(section.infoDictionary()));
}

} // namespace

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
    FocusSectionsTableView::DataSource source;
    source.pasteboardWriterForRow = [this](int row) { return pasteboardWriterForRow(row); };
    source.validateDrop = [this](const QMimeData *data, int row) {
        return tableViewValidateDropRowDropOperation(data, row, DropOperation::Above);
    };
    source.acceptDrop = [this](const QMimeData *data, int row) {
        return tableViewAcceptDropRowDropOperation(data, row, DropOperation::Above);
    };
    source.viewForRow = [this](int row) -> QWidget * { return cellForRow(row); };
    tableView = new FocusSectionsTableView(std::move(source), this);
    tableView->setModel(m_model);
    layout->addWidget(tableView, 1);
    weatherButton = new QCheckBox(KMLocalizedString(QStringLiteral("Weather")), this);
    weatherButton->setObjectName(QStringLiteral("weatherButton"));
    layout->addWidget(weatherButton);
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged, and that would start a load before the table and the weather box exist.
    connect(segmentControl, &QTabBar::currentChanged, this, [this] { takeValueFromSegmentControl(); });
    // clicked is emitted for the user's action but not for setChecked, so showing a stored state
    // does not write it back.
    connect(weatherButton, &QCheckBox::clicked, this, [this] { takeValueFromWeatherButton(); });
    viewDidLoad();
}

// In a destructor the virtual call runs this class's own version, which drops the remaining
// observers.
FocusPreferencesPane::~FocusPreferencesPane() { viewWillDisappear(); }

QString FocusPreferencesPane::toolbarItemLabel() const { return KMLocalizedString(QStringLiteral("Focus")); }

void FocusPreferencesPane::viewDidLoad() { syncKey = kDefaultSyncKey; }

void FocusPreferencesPane::viewWillAppear()
{
    _loadSectionsBasedOnSyncKey();
    // Removing earlier observers first keeps repeated calls from registering a second one, which
    // would reload the table twice for each change.
    viewWillDisappear(); // the window may announce a shown pane more than once
    KMCalCalendarStore *store =
        KMCalCalendarStore::persistentStoreIsOpen() ? KMCalCalendarStore::defaultCalendarStore() : nullptr;
    m_observers << km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, store, this, [this](const km::Notification &n) {
            const QStringList smartGroups{QStringLiteral("KMSmartGroup")};
            // Changes to other object types are skipped, so the rows are not rebuilt for them.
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
    // All later reads and writes use this key, so it must change before the reload.
    syncKey = segmentControl->currentIndex() == 0 ? kDefaultSyncKey : kSidebarSyncKey;
    _loadSectionsBasedOnSyncKey();
}

void FocusPreferencesPane::takeValueFromButton(QAbstractButton *sender)
{
    // The cell is found as the check box's direct parent; placing the box inside another widget of
    // the cell would make toggles do nothing.
    auto *cell = sender ? qobject_cast<FocusCell *>(sender->parentWidget()) : nullptr;
    if (!cell || !cell->representedObject)
        return;
    cell->representedObject->setOn(sender->isChecked());
    _syncSection(*cell->representedObject);
}

void FocusPreferencesPane::takeValueFromWeatherButton()
{
    // Weather has no row to take an object from, so its stored section is read anew, switched and
    // written back.
    const FocusPrefsObject::Ptr weather =
        _focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(KMLocalizedString(QStringLiteral("Weather")), kWeatherKey, false, syncKey);
    weather->setOn(weatherButton->isChecked());
    _syncSection(*weather);
}

void FocusPreferencesPane::_syncSection(const FocusPrefsObject &section)
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    // The array is read again before each write, so entries this call does not replace, such as
    // weather during a drop, are kept.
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
    // QString's < compares character codes, so "Zoo" comes before "apple".
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        return a->value(u"title").toString() < b->value(u"title").toString();
    });
    for (const auto &group : groups)
        list << _focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(group->value(u"title").toString(),
                                                                AlmanderID::AlmanderIDFromObject(group.get()).stringValue(),
                                                                true, syncKey);
    // Equal positions are settled by title: Notes at 2, Zebra at 1 and Alpha at 2 become Zebra,
    // Alpha, Notes. If the titles are equal too, the stable sort keeps built-in sections ahead of
    // smart groups.
    std::stable_sort(list.begin(), list.end(), [](const FocusPrefsObject::Ptr &a, const FocusPrefsObject::Ptr &b) {
        if (a->sequence() != b->sequence())
            return a->sequence() < b->sequence();
        return a->title() < b->title();
    });
    // Positions made explicit in memory: one without a position takes the running number, which
    // a positioned section sets to its own.
    qint64 counter = 0;
    // These numbers are set on the section objects only; loading writes nothing to the setting.
    for (const FocusPrefsObject::Ptr &section : list) {
        if (section->sequence() == Prefs::kUnsequenced)
            section->setSequence(counter++);
        else
            counter = section->sequence();
    }
    // The list is swapped inside the model's reset, which makes the view drop its old row widgets;
    // reloadTable then has to supply new ones.
    m_model->reset([&] { sections = list; });
    reloadTable();
}

FocusCell *FocusPreferencesPane::makeCell(const FocusPrefsObject::Ptr &section)
{
    // Created without a parent, because setIndexWidget hands the cell to the table.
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
    // qobject_cast passes a null widget through, so a row without a cell gives null.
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
    // row names the gap above a row, so a value equal to the number of sections is valid and means
    // below the last one.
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
    // The drag data yields a separate object, so the listed section equal to it is looked up; that
    // one is moved and renumbered.
    const auto found = std::find_if(sections.cbegin(), sections.cend(),
                                    [&](const FocusPrefsObject::Ptr &s) { return *s == *dragged; });
    // Only this table's rows drag this type; anything else is refused and nothing is written.
    if (found == sections.cend())
        return false;
    const int from = int(found - sections.cbegin());
    // Taking the row out shifts the gaps below it up by one. With A B C D, dropping A (0) at gap 3
    // gives index 2, so B C A D; dropping D (3) at gap 1 gives 1, so A D B C. Dropping B at gap 1
    // or 2 gives 1, its own place, and no move is made.
    const int to = row - (from < row ? 1 : 0);
    if (to != from) {
        m_model->moveSectionRow(from, to, [&] { sections.move(from, to); });
        tableView->doItemsLayout();
    }
    // Positions become 0, 1, 2 and so on down the list, even when the row was dropped in its own
    // place. Each section has to be written, since a single move can shift many positions.
    for (int i = 0; i < sections.size(); ++i)
        sections[i]->setSequence(i);
    _syncSections(sections);
    return true;
}
