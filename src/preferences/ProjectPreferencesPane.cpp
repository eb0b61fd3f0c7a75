/*
 * Implements the common part of panes that choose a default project and the icon of a built-in
 * calendar. Subclasses supply the calendar, the project groups and the stored default through
 * virtual methods, so awakeFromNib and buildProjectPopup can run only after the base constructor.
 * An icon picked in the popover goes through setIcon to the calendar and the store. The project
 * menu gets a new controller at each build.
 */
#include "preferences/ProjectPreferencesPane.h"

#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"

#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

ProjectPreferencesPane::ProjectPreferencesPane(QWidget *parent) : PreferencePane(parent)
{
    auto *outer = new QVBoxLayout(this);
    m_form = new QFormLayout;
    defaultProjectPopup = new QPushButton(this);
    defaultProjectPopup->setObjectName(QStringLiteral("defaultProjectPopup"));
    m_projectMenu = new QMenu(defaultProjectPopup);
    defaultProjectPopup->setMenu(m_projectMenu);
    // Updates only what the button shows. Storing the choice is left to the delegate method that
    // the subclass implements.
    connect(m_projectMenu, &QMenu::triggered, this, [this](QAction *item) {
        if (KMGroupMenuItemController::tagOfAction(item) != 0) {
            m_selectedProjectItem = item;
            defaultProjectPopup->setText(item->text());
        }
    });
    m_form->addRow(KMLocalizedString(QStringLiteral("Default project:")), defaultProjectPopup);
    iconButton = new QPushButton(this);
    iconButton->setObjectName(QStringLiteral("iconButton"));
    iconButton->setMinimumWidth(48);
    connect(iconButton, &QPushButton::clicked, this, &ProjectPreferencesPane::openIconPicker);
    m_form->addRow(KMLocalizedString(QStringLiteral("Icon:")), iconButton);
    outer->addLayout(m_form);
    outer->addStretch(1);
}

// The popover was given this pane as its delegate, so it is deleted while the pane still exists.
// The QPointer is null if the popover has already gone.
ProjectPreferencesPane::~ProjectPreferencesPane()
{
    if (emojiPickerPopover)
        delete emojiPickerPopover.data();
}

void ProjectPreferencesPane::awakeFromNib()
{
    KMCalCalendar *calendar = builtInCalendar();
    // The stored icon is taken as it is: no save for what the calendar already holds.
    m_icon = calendar ? calendar->value(u"icon").toString() : QString();
    showIcon();
}

void ProjectPreferencesPane::showIcon()
{
    QFont font = iconButton->font();
    // The size depends on m_icon, 12 points for the "None" text and 16 for an icon, so m_icon must
    // be set before showIcon is called.
    font.setPointSize(iconFontSize());
    iconButton->setFont(font);
    iconButton->setText(m_icon.isEmpty() ? KMLocalizedString(QStringLiteral("None")) : m_icon);
}

void ProjectPreferencesPane::setIcon(const QString &icon)
{
    // A null and an empty QString compare equal, so the isNull test is what tells them apart.
    if (icon == m_icon && icon.isNull() == m_icon.isNull())
        return;
    m_icon = icon;
    showIcon();
    KMCalCalendar *calendar = builtInCalendar();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // Without a calendar or store the pane still shows the new icon, but nothing is saved.
    if (!calendar || !store)
        return;
    // An empty icon clears the attribute with an invalid variant instead of storing an empty
    // string.
    calendar->setValue(u"icon", icon.isEmpty() ? QVariant() : QVariant(icon));
    store->saveChanges();
}

void ProjectPreferencesPane::openIconPicker()
{
    // One picker at a time: emojiKeyDidClose clears the pointer, which lets the next click open a
    // new one.
    if (emojiPickerPopover)
        return;
    emojiPickerPopover = KMEmojiKeyboardView::emojiPickerPopoverWithDelegateAtRectOfView(
        this, iconButton ? iconButton->rect() : QRect(), iconButton);
}

void ProjectPreferencesPane::emojiKeyDidClose()
{
    if (Popover *popover = emojiPickerPopover.data()) {
        // Cleared before close(), so if closing reports back here, the nested call finds null and
        // does nothing.
        emojiPickerPopover.clear();
        popover->close();
        // Later: the close is reported from inside the popover.
        popover->deleteLater();
    }
}

AlmanderID ProjectPreferencesPane::inboxIDOnCalendar(const km::ostore::ManagedObject *calendar)
{
    return AlmanderID::AlmanderIDFromProject(KMProject::Inbox(), calendar);
}

void ProjectPreferencesPane::buildProjectPopup()
{
    // Must come first: it fills the two identifiers that the new controller is constructed with.
    _getDefaultProjectAndSyncAccount();
    projectMenuItemController =
        std::make_unique<KMGroupMenuItemController>(m_projectMenu, defaultProjectAlmanderID, defaultProjectCalendarID);
    projectMenuItemController->setGroupList(projectGroups());
    projectMenuItemController->setIncludeNoneOption(includeNoneItem());
    projectMenuItemController->setDelegate(this);
    projectMenuItemController->updateMenu();
    const qint64 selected = projectMenuItemController->tagOfSelectedItem();
    // When the default is missing from the menu or the none item is selected, the Inbox on the
    // built-in calendar is selected instead. The default identifiers are not changed by this
    // method.
    if (selected == KMGroupMenuItemController::kNoneTag || selected == KMGroupMenuItemController::kNotFound) {
        KMCalCalendar *calendar = builtInCalendar();
        projectMenuItemController->selectItemWithAlmanderIDInCalendarID(
            inboxIDOnCalendar(calendar), calendar ? calendar->objectID() : km::ostore::ObjectID());
    }
    // Read again, because the fallback above may have moved the selection.
    const qint64 tag = projectMenuItemController->tagOfSelectedItem();
    m_selectedProjectItem = nullptr;
    // Takes the first action with the selected tag. Tag 0 never matches, and without a match the
    // button's text is empty.
    for (QAction *a : m_projectMenu->actions())
        if (KMGroupMenuItemController::tagOfAction(a) == tag && tag != 0) {
            m_selectedProjectItem = a;
            break;
        }
    defaultProjectPopup->setText(m_selectedProjectItem ? m_selectedProjectItem->text() : QString());
}
