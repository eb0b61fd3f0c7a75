/*
 * Builds a pane with two labelled pop-ups, one for a busy status and one for a sensitivity. The
 * fields hold the values and the pop-ups mirror them: a setter stores the value, selects the item
 * whose tag matches, then emits its signal, and a user's pick comes back through the same setters.
 * Selection goes by tag because the optional not-set item shifts the rows. Hiding either selector
 * also takes away the gap between the rows, and showing both restores it.
 */
#include "editors/StatusController.h"

#include "platform/base/LocalizedKey.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Opens a menu: the pop-up asks the chooser to update its items first.
class StatusPopUp : public QComboBox {
public:
    explicit StatusPopUp(std::function<void()> aboutToShow, QWidget *parent) : QComboBox(parent), m_aboutToShow(std::move(aboutToShow)) {}
    void showPopup() override
    {
        // Runs before the base class opens the list, so that the list appears with its items
        // already enabled or disabled.
        if (m_aboutToShow)
            m_aboutToShow();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_aboutToShow;
};

} // namespace

StatusController::StatusController(QObject *parent) : SubEditorViewController(parent)
{
    buildView();
    // awakeFromNib: the selectors and not-set items as their flags say.
    m_statusPopUp->setVisible(m_showBusy);
    m_statusLabel->setVisible(m_showBusy);
    m_sensitivityPopUp->setVisible(m_showSensitivity);
    m_sensitivityLabel->setVisible(m_showSensitivity);
    setNotSetItem(m_statusPopUp, m_nilBusy);
    setNotSetItem(m_sensitivityPopUp, m_nilSensitivity);
    m_loaded = true;
}

StatusController::~StatusController() = default;

QString StatusController::notSetTitle() { return QStringLiteral("- %1 -").arg(L("Not Set")); }

void StatusController::buildView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("StatusController"));
    m_layout = new QVBoxLayout(view);
    m_layout->setContentsMargins(10, 4, 10, 4);
    m_layout->setSpacing(0);

    auto *busyRow = new QHBoxLayout;
    m_statusLabel = new QLabel(L("Show As:"), view);
    m_statusPopUp = new StatusPopUp([this] { menuNeedsUpdate(); }, view);
    m_statusPopUp->setObjectName(QStringLiteral("statusPopUp"));
    const std::pair<const char *, int> busy[] = {{"Busy", 0}, {"Free", 1}, {"Tentative", 2}, {"Unavailable", 3}};
    for (const auto &[title, tag] : busy)
        m_statusPopUp->addItem(L(title), tag);
    busyRow->addWidget(m_statusLabel);
    busyRow->addWidget(m_statusPopUp, 1);
    m_layout->addLayout(busyRow);

    // The gap is an item of its own between the rows, so that collapseOrExpand can resize it
    // without touching either row.
    m_topSpace = new QSpacerItem(0, kSensitivityTopSpace, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_layout->addItem(m_topSpace);

    auto *sensitivityRow = new QHBoxLayout;
    m_sensitivityLabel = new QLabel(L("Sensitivity:"), view);
    m_sensitivityPopUp = new QComboBox(view);
    m_sensitivityPopUp->setObjectName(QStringLiteral("sensitivityPopUp"));
    const std::pair<const char *, int> sensitivity[] = {{"Normal", 0}, {"Personal", 1}, {"Private", 2}, {"Confidential", 3}};
    for (const auto &[title, tag] : sensitivity)
        m_sensitivityPopUp->addItem(L(title), tag);
    sensitivityRow->addWidget(m_sensitivityLabel);
    sensitivityRow->addWidget(m_sensitivityPopUp, 1);
    m_layout->addLayout(sensitivityRow);

    // Only the user's choice marks the busy status as chosen.
    connect(m_statusPopUp, &QComboBox::activated, this, [this](int index) {
        // QComboBox emits activated for a user's pick, not for setCurrentIndex, so a status set
        // from code does not come back here. Picking the current item again changes no status but
        // still sets the explicit flag.
        setBusyStatus(m_statusPopUp->itemData(index).toInt());
        setBusyStatusExplicitlySet(true);
    });
    connect(m_sensitivityPopUp, &QComboBox::activated, this,
            [this](int index) { setSensitivity(m_sensitivityPopUp->itemData(index).toInt()); });
    setView(view);
    selectTag(m_statusPopUp, m_busyStatus);
    selectTag(m_sensitivityPopUp, m_sensitivity);
    awakeFromNib();
}

// findData answers -1 for a tag that no item carries, and setCurrentIndex(-1) leaves the pop-up
// blank. A held -1 without the not-set item therefore shows as blank.
void StatusController::selectTag(QComboBox *popUp, int tag)
{
    const int index = popUp->findData(tag);
    popUp->setCurrentIndex(index);
}

void StatusController::setBusyStatus(int status)
{
    if (status == m_busyStatus)
        return;
    m_busyStatus = status;
    selectTag(m_statusPopUp, status);
    emit busyStatusChanged();
}

void StatusController::setSensitivity(int sensitivity)
{
    if (sensitivity == m_sensitivity)
        return;
    m_sensitivity = sensitivity;
    selectTag(m_sensitivityPopUp, sensitivity);
    emit sensitivityChanged();
}

// Only stores the mask; the items take it up when menuNeedsUpdate next runs. A status already
// chosen stays chosen even if its bit is now off.
void StatusController::setCalendarAvailabilityMask(uint mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    emit calendarAvailabilityMaskChanged();
}

void StatusController::setBusyStatusExplicitlySet(bool set)
{
    if (set == m_explicitlySet)
        return;
    m_explicitlySet = set;
    emit busyStatusExplicitlySetChanged();
}

void StatusController::setShowBusyStatusSelector(bool show)
{
    if (show == m_showBusy)
        return;
    m_showBusy = show;
    emit showBusyStatusSelectorChanged();
    // Needs the new flag, stored above. The signal has already gone out, so a listener that asks
    // viewIsCollapsed() still gets the old answer.
    collapseOrExpand();
    m_statusPopUp->setVisible(show);
    m_statusLabel->setVisible(show);
}

void StatusController::setShowSensitivitySelector(bool show)
{
    if (show == m_showSensitivity)
        return;
    m_showSensitivity = show;
    emit showSensitivitySelectorChanged();
    collapseOrExpand();
    m_sensitivityPopUp->setVisible(show);
    m_sensitivityLabel->setVisible(show);
}

void StatusController::setIncludeNilBusyOption(bool include)
{
    if (include == m_nilBusy)
        return;
    m_nilBusy = include;
    setNotSetItem(m_statusPopUp, include);
}

void StatusController::setIncludeNilSensitivityOption(bool include)
{
    if (include == m_nilSensitivity)
        return;
    m_nilSensitivity = include;
    setNotSetItem(m_sensitivityPopUp, include);
}

void StatusController::setNotSetItem(QComboBox *popUp, bool include)
{
    const int existing = popUp->findData(kNotSetTag);
    if (include && existing < 0)
        popUp->insertItem(0, notSetTitle(), kNotSetTag);
    else if (!include && existing >= 0)
        popUp->removeItem(existing);
    // Selects again by value because the rows have changed: a held -1 lands on the newly added
    // item, and goes blank once that item is removed. The stored value is not altered.
    selectTag(popUp, popUp == m_statusPopUp ? m_busyStatus : m_sensitivity);
}

int StatusController::sensitivityTopSpace() const { return m_topSpace->sizeHint().height(); }

void StatusController::collapseOrExpand()
{
    if (!m_loaded)
        return;
    const bool collapse = !m_showBusy || !m_showSensitivity;
    // Hiding the second selector while the first is hidden stops here. Otherwise the remembered
    // height, 6 at first, would be overwritten with the collapsed 0, and expanding would bring
    // back no gap.
    if (collapse == m_collapsed)
        return;
    m_collapsed = collapse;
    if (collapse) {
        m_rememberedTopSpace = m_topSpace->sizeHint().height();
        m_topSpace->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    } else {
        m_topSpace->changeSize(0, int(m_rememberedTopSpace), QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    // A size change on a spacer already in a layout takes effect only once the layout is
    // invalidated.
    m_layout->invalidate();
}

void StatusController::menuNeedsUpdate()
{
    auto *model = qobject_cast<QStandardItemModel *>(m_statusPopUp->model());
    if (!model)
        return;
    // With the four built-in items and a mask of 5 (binary 0101), Busy and Tentative can be
    // picked, Free and Unavailable cannot. The i < 32 test keeps the shift within the width of the
    // mask, since a larger shift is undefined.
    for (int i = 0; i < model->rowCount(); ++i)
        if (QStandardItem *item = model->item(i))
            item->setEnabled(i < 32 && (m_mask & (1u << i)));
}

void StatusController::viewBecameActive()
{
    m_statusPopUp->setAttribute(Qt::WA_Hover);
    m_sensitivityPopUp->setAttribute(Qt::WA_Hover);
    collapseOrExpand();
    SubEditorViewController::viewBecameActive();
}
