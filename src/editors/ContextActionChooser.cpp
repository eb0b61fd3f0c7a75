/*
 * Keeps two pop-up buttons, one for a task's context and one for its action, in step with stored
 * values. Items are found by the integer tag in their data, and selectTagInPopup checks the
 * matching item and copies its text and icon to the button. A choice in the action menu goes
 * through setTaskAction, while the registered IGroupMenus fills the context menu and reports
 * choices through a callback. The context menu is first filled when the pane appears, and the
 * Reminders rule and the valid actions are applied after that.
 */
#include "editors/ContextActionChooser.h"

#include "app/IGroupMenus.h"
#include "editors/StatusController.h"
#include "foundation/ImageHelpers.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A click opens the menu at once, and the button's own text and icon show the choice. The menu is
// made a child of the button because setMenu does not take ownership.
QToolButton *makePopup(QWidget *parent, const QString &name)
{
    auto *popup = new QToolButton(parent);
    popup->setObjectName(name);
    popup->setPopupMode(QToolButton::InstantPopup);
    popup->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    popup->setAutoRaise(true); // the border shows while the mouse is inside
    popup->setMenu(new QMenu(popup));
    popup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return popup;
}

// An item without data must not read as 0, which is the tag of the action None, so it gives
// kNotFound instead.
int tagOf(const QAction *action) { return action->data().isValid() ? action->data().toInt() : ContextActionChooser::kNotFound; }

} // namespace

ContextActionChooser::ContextActionChooser(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ContextActionChooser"));
    m_parentStackView = new QVBoxLayout(view);
    m_parentStackView->setContentsMargins(10, 4, 10, 4);
    m_parentStackView->setSpacing(6);

    m_contextStackView = new QWidget(view);
    m_contextStackView->setObjectName(QStringLiteral("contextStackView"));
    auto *contextRow = new QHBoxLayout(m_contextStackView);
    contextRow->setContentsMargins(0, 0, 0, 0);
    m_contextLabel = new QLabel(KMLocalizedString(QStringLiteral("Context:")), m_contextStackView);
    m_contextPopup = makePopup(m_contextStackView, QStringLiteral("contextPopup"));
    contextRow->addWidget(m_contextLabel);
    contextRow->addWidget(m_contextPopup, 1);
    m_parentStackView->addWidget(m_contextStackView);

    auto *actionRow = new QHBoxLayout;
    actionRow->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Action:")), view));
    m_actionPopup = makePopup(view, QStringLiteral("actionPopup"));
    actionRow->addWidget(m_actionPopup, 1);
    m_parentStackView->addLayout(actionRow);
    // Connected once to the menu itself. Refilling replaces the actions but keeps the menu, so the
    // connection stays good.
    connect(m_actionPopup->menu(), &QMenu::triggered, this, [this](QAction *item) {
        // Qt toggles a checkable item before it emits triggered, so picking the current choice
        // again would uncheck it; selecting by tag puts the check back.
        selectTagInPopup(m_actionPopup, tagOf(item));
        // The not-set item stands for None.
        setTaskAction(std::max(0, tagOf(item)));
    });

    // No context groups until the menu is set up: only None.
    QAction *none = m_contextPopup->menu()->addAction(KMLocalizedString(QStringLiteral("None")));
    // Among contexts -1 marks None, and the later look-ups for None search for this tag.
    none->setData(-1);
    selectTagInPopup(m_contextPopup, -1);

    setView(view);
    _setupActionMenu();
    awakeFromNib();
}

void ContextActionChooser::FillMenuWithActionList(QMenu *menu)
{
    if (!menu)
        return;
    // Clearing deletes the actions the menu owns, so no pointer to an old item may be used after
    // this call.
    menu->clear();
    // The titles as they stand.
    static const char *const titles[] = {"None", "Next Action", "Active",  "Planning",  "Delegated", "Waiting",
                                         "Hold", "Postponed",   "Someday", "Cancelled", "Reference"};
    // The tag doubles as the index into titles, so the order of the titles and the loop's upper
    // bound have to change together.
    for (int tag = 0; tag <= 10; ++tag) {
        QAction *item = menu->addAction(QString::fromLatin1(titles[tag]));
        item->setData(tag);
        if (tag == 0)
            continue;
        const QIcon source(QStringLiteral(":/images/%1.svg").arg(KMCalTask::iconNameForAction(tag)));
        if (source.isNull())
            continue;
        const QImage image = sizeToFitHeight(source.pixmap(QSize(36, 36)).toImage(), 18);
        // An item whose picture comes out empty keeps its title and simply has no icon.
        if (!image.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(image)));
    }
}

int ContextActionChooser::selectedTagOfPopup(const QToolButton *popup)
{
    if (popup && popup->menu())
        for (const QAction *item : popup->menu()->actions())
            if (item->isChecked())
                return tagOf(item);
    return kNotFound;
}

void ContextActionChooser::selectTagInPopup(QToolButton *popup, int tag)
{
    if (!popup || !popup->menu())
        return;
    QAction *chosen = nullptr;
    for (QAction *item : popup->menu()->actions()) {
        // Items become checkable here, so whoever fills a menu need not see to it. Separators stay
        // out, as they can be no choice.
        item->setCheckable(!item->isSeparator());
        // Only the first item with the tag is checked, even if the tag occurs twice. With no match
        // the button loses its text and icon.
        const bool match = !chosen && !item->isSeparator() && tagOf(item) == tag;
        item->setChecked(match);
        if (match)
            chosen = item;
    }
    popup->setText(chosen ? chosen->text() : QString());
    popup->setIcon(chosen ? chosen->icon() : QIcon());
}

void ContextActionChooser::_setupActionMenu()
{
    QMenu *menu = m_actionPopup->menu();
    // The selected index is kept over the refill.
    int index = -1;
    // Only the position is carried over, since the refill deletes these actions. With the not-set
    // item on top, Active sits at 3; one is taken off, and position 2 of the fresh list has tag 2,
    // Active again. Not-set itself at 0 stays 0 and becomes None for the moment.
    const QList<QAction *> before = menu->actions();
    for (int i = 0; i < before.size(); ++i)
        if (before[i]->isChecked())
            index = i;
    // Counted among the actions: the not-set item on top would move the choice one action on.
    if (index >= 0 && tagOf(before.first()) == kNotSetActionTag)
        index = std::max(0, index - 1);
    FillMenuWithActionList(menu);
    const QList<QAction *> items = menu->actions();
    // Without an earlier choice, as on the first call from the constructor, the stored action
    // decides what is checked.
    selectTagInPopup(m_actionPopup, index >= 0 && index < items.size() ? tagOf(items[index]) : m_taskAction);
    if (m_showNilActionOption) {
        auto *notSet = new QAction(StatusController::notSetTitle(), menu);
        notSet->setData(kNotSetActionTag);
        menu->insertAction(menu->actions().value(0), notSet);
        // Once the not-set item exists it takes over the check from None. The other branch selects
        // the same tag again, which makes the new item checkable and leaves the choice alone.
        if (selectedTagOfPopup(m_actionPopup) == 0)
            selectTagInPopup(m_actionPopup, kNotSetActionTag);
        else
            selectTagInPopup(m_actionPopup, selectedTagOfPopup(m_actionPopup));
    }
}

void ContextActionChooser::setTaskAction(int action)
{
    // The button is brought into line even if the stored value does not change. For action 0 a
    // checked not-set item already counts as right and is not replaced by None.
    if (selectedTagOfPopup(m_actionPopup) != action && !(action == 0 && selectedTagOfPopup(m_actionPopup) == kNotSetActionTag))
        selectTagInPopup(m_actionPopup, action);
    // The signal goes out for a real change only, so a listener that writes the same value back
    // causes no loop.
    if (action == m_taskAction)
        return;
    m_taskAction = action;
    emit taskActionChanged();
}

void ContextActionChooser::setHideContextRow(bool hide)
{
    m_hideContextRow = hide;
    if (!hide || m_contextRowRemoved)
        return;
    // The row is hidden at most once; a later call with false changes the flag but does not bring
    // the row back.
    m_contextRowRemoved = true;
    // The layout leaves out the hidden row and the stack's spacing above the next one.
    m_contextStackView->hide();
    awakeFromNib();
    // paneHeight is asked after the row is hidden, so that the constraint gets the pane's new
    // height.
    if (SubEditorHeightConstraint *constraint = heightConstraint())
        constraint->setConstant(paneHeight());
}

void ContextActionChooser::setShowNilContextOption(bool show)
{
    if (show == m_showNilContextOption)
        return;
    m_showNilContextOption = show;
    _updateContextNoneOption();
}

void ContextActionChooser::_updateContextNoneOption()
{
    // Before the first fill the flag alone is kept; fillContextMenu calls this method at its end
    // and the label is applied then.
    if (!m_contextMenuSetUp)
        return;
    const QString label = m_showNilContextOption ? StatusController::notSetTitle() : KMLocalizedString(QStringLiteral("None"));
    for (QAction *item : m_contextPopup->menu()->actions())
        if (tagOf(item) == -1)
            item->setText(label);
    // The button holds a copy of the item's text, so renaming the checked item does not reach it
    // without this.
    if (selectedTagOfPopup(m_contextPopup) == -1)
        m_contextPopup->setText(label);
}

void ContextActionChooser::fillContextMenu()
{
    IGroupMenus *groups = IGroupMenus::registered();
    if (!groups)
        return;
    // The callback stays with the menu's filler and may be called after this chooser is gone; the
    // guarded pointer then makes it do nothing.
    QPointer<ContextActionChooser> self(this);
    groups->fillMenu(m_contextPopup->menu(), IGroupMenus::Kind::Contexts, m_context ? m_context->almanderID() : AlmanderID(),
                     AlmanderID(), [self](const AlmanderID &groupID, const AlmanderID &calendarID) {
                         if (self)
                             self->groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(kContextPopupKey, groupID, calendarID);
                     });
    // The filler marks the current context by checking its item. Selecting that item by tag copies
    // its title to the button and clears further checks; if nothing is marked, None is chosen.
    int checked = kNotFound;
    for (QAction *item : m_contextPopup->menu()->actions())
        if (item->isChecked() && checked == kNotFound)
            checked = tagOf(item);
    selectTagInPopup(m_contextPopup, checked == kNotFound ? -1 : checked);
    _updateContextNoneOption();
}

void ContextActionChooser::_setupContextMenu()
{
    // Without registered group menus the flag stays false, so the next appearance tries again.
    if (m_contextMenuSetUp || !IGroupMenus::registered())
        return;
    // Set before the fill, because _updateContextNoneOption, called from it, returns early while
    // the flag is false.
    m_contextMenuSetUp = true;
    fillContextMenu();
}

void ContextActionChooser::groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(const QString &filler,
                                                                                     const AlmanderID &identifier,
                                                                                     const AlmanderID &)
{
    if (filler != kContextPopupKey)
        return;
    const AlmanderID current = m_context ? m_context->almanderID() : AlmanderID();
    // Picking the context already in use changes nothing and sends no signal.
    if (identifier == current)
        return;
    // The menu shows the choice itself; the context follows it.
    int checked = kNotFound;
    for (QAction *item : m_contextPopup->menu()->actions())
        if (item->isChecked() && checked == kNotFound)
            checked = tagOf(item);
    selectTagInPopup(m_contextPopup, checked == kNotFound ? -1 : checked);
    // The member is set directly: going through setContext would refill the very menu that is
    // reporting the choice.
    m_context = BXIntermediaryObject::ObjectWithAlmanderID<BXContext>(identifier);
    emit contextChanged();
}

void ContextActionChooser::setContext(const std::shared_ptr<BXContext> &context)
{
    if (context == m_context)
        return;
    // Objects are compared by pointer above but by ID here: another object for the same context is
    // stored and signalled without a refill.
    const AlmanderID before = m_context ? m_context->almanderID() : AlmanderID();
    m_context = context;
    // The filler marks the new context (refilled, as it is kept with the menu).
    if (m_contextMenuSetUp && (context ? context->almanderID() : AlmanderID()) != before) {
        fillContextMenu();
        // The refill shows the new context again, so the Reminders rule has to be applied
        // afterwards to put the pop-up back on None.
        _updateInterfaceToReflectCurrentSyncAccountType();
    }
    emit contextChanged();
}

void ContextActionChooser::setProjectCalendarID(const km::ostore::ObjectID &calendarID)
{
    if (calendarID == m_projectCalendarID)
        return;
    m_projectCalendarID = calendarID;
    _updateInterfaceToReflectCurrentSyncAccountType();
    emit projectCalendarIDChanged();
}

bool ContextActionChooser::_selectedCalendarIDIsEK() const
{
    if (m_projectCalendarID.isNull())
        return false;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const KMCalCalendar *reminders = store ? KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store) : nullptr;
    // Without a store or a built-in Reminders calendar no list counts as a Reminders list, and the
    // pop-up stays enabled.
    return reminders && reminders->objectID() == m_projectCalendarID;
}

void ContextActionChooser::_updateInterfaceToReflectCurrentSyncAccountType()
{
    if (_selectedCalendarIDIsEK()) {
        m_contextPopup->setEnabled(false);
        // Only the button changes to None; m_context is not touched, which lets the refill below
        // bring it back.
        selectTagInPopup(m_contextPopup, -1);
        m_contextPopup->setToolTip(KMLocalizedString(QStringLiteral("Not available for Reminders")));
        return;
    }
    // Read before enabling: the menu is refilled only on the way out of the disabled state, not on
    // each call.
    const bool wasDisabled = !m_contextPopup->isEnabled();
    m_contextPopup->setEnabled(true);
    m_contextPopup->setToolTip(QString());
    // The kept context shows again.
    if (wasDisabled && m_contextMenuSetUp)
        fillContextMenu();
}

void ContextActionChooser::_updateEnabledStateOfActionMenuItems()
{
    if (!m_validActionIntegers)
        return;
    // Hiding works on the present items. _setupActionMenu creates new, visible ones, so this has
    // to run after it. The not-set item is hidden whenever a list of valid actions is given.
    for (QAction *item : m_actionPopup->menu()->actions())
        item->setVisible(tagOf(item) != kNotSetActionTag && m_validActionIntegers->contains(tagOf(item)));
}

void ContextActionChooser::viewWillAppear()
{
    // The menu is filled first, since filling selects the stored context and would undo the None
    // that the Reminders rule shows.
    _setupContextMenu();
    _updateInterfaceToReflectCurrentSyncAccountType();
    _updateEnabledStateOfActionMenuItems();
}

void ContextActionChooser::viewWillBecomeActive()
{
    SubEditorViewController::viewWillBecomeActive();
    viewWillAppear();
}
