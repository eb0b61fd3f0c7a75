/*
 * Builds a menu of create, colour and paste commands for a selected time and passes each click on
 * to a delegate. Each item carries an action string as its data: ruleForAction() turns it into
 * enabled and visible states, and trigger() turns it into a method call. The states are worked out
 * again whenever the menu is about to show. A command reaches the delegate only if it reports
 * implementing it, and a new note alone has a fallback, which opens an editor window.
 */
#include "calendarviews/EmptyMenuController.h"

#include "app/AppServices.h"
#include "app/LVWindowManager.h"
#include "calendarviews/KMDColorHandler.h"
#include "platform/base/KMLocalizedString.h"

#include <QAction>
#include <QMenu>
#include <QUuid>

using Command = EmptyMenuControllerDelegate::Command;

namespace {
// These strings link buildMenu(), ruleForAction() and trigger(); an item whose data matches none
// of them does nothing when clicked.
const QString kNewEvent = QStringLiteral("newEvent:");
const QString kNewTask = QStringLiteral("newTask:");
const QString kNewNote = QStringLiteral("newNote:");
const QString kColorThisDay = QStringLiteral("colorThisDay:");
const QString kRemoveColor = QStringLiteral("removeColor:");
const QString kPasteActionPrefix = QStringLiteral("paste:");

// The commands currentState() asks the delegate about; one left out here is never queried for the
// item states.
constexpr Command kCommands[] = {Command::Paste,    Command::CreateNewEvent, Command::CreateNewTask,
                                 Command::ColorDay, Command::RemoveColorDay, Command::AddNewNote};
} // namespace

EmptyMenuController::EmptyMenuController() : BXMenuController(QStringLiteral("EmptyMenuController")) {}

EmptyMenuControllerDelegate *EmptyMenuController::delegate() const
{
    // Once the lifetime object is gone the stored pointer must not be used. A delegate set without
    // a lifetime is returned as it is, so its owner has to reset it before destroying it.
    if (m_delegateHasLifetime && !m_delegateLifetime)
        return nullptr;
    return m_delegate;
}

void EmptyMenuController::setDelegate(EmptyMenuControllerDelegate *delegate, QObject *lifetime)
{
    m_delegate = delegate;
    m_delegateLifetime = lifetime;
    // Remembered separately because "no lifetime given" and "lifetime destroyed" both read as null
    // later.
    m_delegateHasLifetime = lifetime != nullptr;
}

EmptyMenuController::ItemState EmptyMenuController::ruleForAction(const QString &action, const State &s)
{
    auto implements = [&s](Command c) { return s.implements[int(c)]; };
    // Paste is decided before the time check, so it can be enabled with no time selected.
    if (action == kPasteActionPrefix)
        return {implements(Command::Paste) && s.canPaste, true};
    // Without a time, the remaining items stay visible but disabled, including the one that
    // removes a colour.
    if (!s.hasTime)
        return {false, true};
    if (action == kNewEvent)
        return {implements(Command::CreateNewEvent), true};
    if (action == kNewTask)
        return {implements(Command::CreateNewTask), true};
    if (action == kColorThisDay)
        return {implements(Command::ColorDay), true};
    if (action == kRemoveColor) {
        if (!implements(Command::RemoveColorDay))
            return {false, true};
        // The only case that hides an item: a time is selected and the command is implemented, but
        // the day has no colour to remove.
        return {s.dayHasColor, s.dayHasColor};
    }
    // New notes end up here and need no support from the delegate, since newNote() can open an
    // editor itself.
    return {true, true};
}

EmptyMenuController::State EmptyMenuController::currentState() const
{
    State s;
    s.hasTime = m_selectedTime < kNoTime;
    s.canPaste = BXMenuController::canPasteType();
    if (EmptyMenuControllerDelegate *d = delegate())
        for (Command c : kCommands)
            s.implements[int(c)] = d->implementsCommand(c);
    // The time test comes first, so no colour is looked up for the "no time" value.
    s.dayHasColor = s.hasTime && KMDColorHandler::colorForTime(m_selectedTime).has_value();
    return s;
}

// Sets the visibility itself but only returns the enabled state, which the caller has to apply.
bool EmptyMenuController::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    const ItemState state = ruleForAction(item->data().toString(), currentState());
    item->setVisible(state.visible);
    return state.enabled;
}

void EmptyMenuController::validateMenuItems()
{
    QMenu *m = menu();
    if (!m)
        return;
    // One snapshot serves all items, so they agree with each other and the delegate is asked once
    // per opening.
    const State state = currentState();
    for (QAction *item : m->actions()) {
        if (item->isSeparator())
            continue;
        const ItemState s = ruleForAction(item->data().toString(), state);
        item->setEnabled(s.enabled);
        item->setVisible(s.visible);
    }
}

std::unique_ptr<QMenu> EmptyMenuController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    auto add = [&](const char *title, const QString &action) {
        QAction *item = menu->addAction(KMLocalizedString(QString::fromUtf8(title)));
        item->setData(action);
        // The menu owns the item, so the captured pointer lives as long as the signal can fire;
        // using this as context ends the connection with the controller.
        connect(item, &QAction::triggered, this, [this, item] { trigger(item); });
    };
    add("New Event", kNewEvent);
    add("New Task", kNewTask);
    add("New Note", kNewNote);
    menu->addSeparator();
    add("Color This Day…", kColorThisDay);
    add("Remove Color", kRemoveColor);
    menu->addSeparator();
    add("Paste", kPasteActionPrefix);
    return menu;
}

void EmptyMenuController::menuDidLoad()
{
    // Validation is tied to aboutToShow because the selected time, clipboard and day colour can
    // change between openings.
    if (QMenu *m = menu())
        connect(m, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
}

void EmptyMenuController::trigger(QAction *item)
{
    const QString action = item->data().toString();
    if (action == kNewEvent)
        newEvent(item);
    else if (action == kNewTask)
        newTask(item);
    else if (action == kNewNote)
        newNote(item);
    else if (action == kColorThisDay)
        colorThisDay(item);
    else if (action == kRemoveColor)
        removeColor(item);
    else if (action == kPasteActionPrefix)
        paste(item);
}

void EmptyMenuController::newEvent(QAction *)
{
    // Support is checked again on the click, as this method can also be reached without a
    // validated menu item.
    if (EmptyMenuControllerDelegate *d = delegate(); d && d->implementsCommand(Command::CreateNewEvent))
        d->createNewEvent(this);
}

void EmptyMenuController::newTask(QAction *)
{
    if (EmptyMenuControllerDelegate *d = delegate(); d && d->implementsCommand(Command::CreateNewTask))
        d->createNewTask(this);
}

void EmptyMenuController::colorThisDay(QAction *)
{
    if (EmptyMenuControllerDelegate *d = delegate(); d && d->implementsCommand(Command::ColorDay))
        d->colorDay(this);
}

void EmptyMenuController::removeColor(QAction *)
{
    if (EmptyMenuControllerDelegate *d = delegate(); d && d->implementsCommand(Command::RemoveColorDay))
        d->removeColorDay(this);
}

void EmptyMenuController::paste(QObject *)
{
    if (EmptyMenuControllerDelegate *d = delegate(); d && d->implementsCommand(Command::Paste))
        d->paste(this);
}

void EmptyMenuController::newNote(QAction *sender)
{
    if (EmptyMenuControllerDelegate *d = delegate(); d && d->implementsCommand(Command::AddNewNote)) {
        // The delegate gets the menu item here, whereas the other commands pass the controller.
        d->addNewNote(sender);
        return;
    }
    // Copied so that the creation callback holds the time of the click and does not depend on the
    // controller or a later selection.
    const double time = m_selectedTime;
    // A fresh window name: every new note gets a window of its own.
    LVWindowManager::sharedManager()->presentWithWindowKeepAliveViewControllerCreation(
        QUuid::createUuid().toString(QUuid::WithoutBraces), false, [time]() -> QWidget * {
            km::app::INoteEditorService &notes = km::app::AppServices::shared().noteEditor();
            // With no time selected, the editor opens without a reference date.
            if (time < kNoTime)
                return notes.makeNoteEditorControllerWithReferenceDate(km::Date(time));
            return notes.makeNoteEditorController();
        });
}
