// The context menu of a spot where no item lies: new event, task or note for the spot's time,
// colour the day or remove its colour, paste. The owner sets the time and the point before each
// showing; every command goes to the delegate, which reads them back. Only the new note has a
// fallback of its own (a new note window). Items are told apart by the selector text in
// QAction::data(). Main thread.
#pragma once

#include "app/BXMenuController.h"
#include "platform/base/Date.h"

#include <QPointF>
#include <QPointer>

class EmptyMenuController;
class QAction;

class EmptyMenuControllerDelegate {
public:
    enum class Command { Paste, CreateNewEvent, CreateNewTask, ColorDay, RemoveColorDay, AddNewNote };
    virtual ~EmptyMenuControllerDelegate() = default;
    // Which of the optional commands the delegate takes.
    virtual bool implementsCommand(Command command) const = 0;
    virtual void paste(EmptyMenuController *) {}
    virtual void createNewEvent(EmptyMenuController *) {}
    virtual void createNewTask(EmptyMenuController *) {}
    virtual void colorDay(EmptyMenuController *) {}
    virtual void removeColorDay(EmptyMenuController *) {}
    virtual void addNewNote(QAction *) {}
};

class EmptyMenuController : public BXMenuController {
    Q_OBJECT
public:
    static constexpr double kNoTime = km::Date::kDistantFuture;

    EmptyMenuController();

    // What the enabling rules read.
    struct State {
        bool hasTime = false;
        bool canPaste = false;        // any event or task on the clipboard
        bool dayHasColor = false;
        bool implements[6] = {};      // by EmptyMenuControllerDelegate::Command
    };
    struct ItemState {
        bool enabled = false;
        bool visible = true;
        friend bool operator==(const ItemState &, const ItemState &) = default;
    };
    static ItemState ruleForAction(const QString &action, const State &state);
    State currentState() const;

    EmptyMenuControllerDelegate *delegate() const;
    void setDelegate(EmptyMenuControllerDelegate *delegate, QObject *lifetime = nullptr);
    double selectedTime() const { return m_selectedTime; }
    void setSelectedTime(double time) { m_selectedTime = time; }
    QPointF menuPoint() const { return m_menuPoint; }
    void setMenuPoint(QPointF point) { m_menuPoint = point; }

    // Sets every item's enabled and visible state (before a showing).
    void validateMenuItems();
    bool validateMenuItem(QAction *item) const;

    void newEvent(QAction *sender);
    void newTask(QAction *sender);
    void newNote(QAction *sender);
    void colorThisDay(QAction *sender);
    void removeColor(QAction *sender);
    void paste(QObject *sender = nullptr) override;

protected:
    std::unique_ptr<QMenu> buildMenu() override;
    void menuDidLoad() override;

private:
    void trigger(QAction *item);

    EmptyMenuControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateLifetime;
    bool m_delegateHasLifetime = false;
    double m_selectedTime = kNoTime;
    QPointF m_menuPoint;
};
