// The item menu of one kind (events, tasks or notes) as the calendar views and the drop handler use
// it: they hand it snapshots, then ask it to duplicate (with a block over each new store object),
// delete, or show its menu. Events use the event row menu of this area; the other kinds come from
// factories their areas register at start-up (tasks: the task views; notes: the notes area).
// Without a factory a kind has no menu, and callers skip its items. Main thread.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "store/AlmanderID.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QObject;
class QWidget;
namespace km::ostore {
class ManagedObject;
}

class ICalendarItemMenu {
public:
    enum class Kind { Event, Task, Note };
    // Called with each new store object (KMCalEvent, KMCalTask or KMCalNote) before its save.
    using ObjectBlock = std::function<void(km::ostore::ManagedObject *object)>;

    // Who shows the menu: its questions go on the host's window, deletions are reported back.
    class Host {
    public:
        virtual ~Host() = default;
        virtual QWidget *delegateWindow() = 0;
        // The identifiers a menu deleted (only those that went).
        virtual void itemMenuDidDelete(Kind, const QList<AlmanderID> &) {}
    };

    virtual ~ICalendarItemMenu() = default;
    virtual Kind kind() const = 0;
    virtual void setItems(const QList<BXIntermediaryObjectPtr> &items) = 0;
    virtual void setOtherItemsAreSelected(bool on) = 0;
    // Duplicates every item in its store, runs the block with the copy and saves.
    virtual void duplicateAndApplyAction(const ObjectBlock &block) = 0;
    void duplicate() { duplicateAndApplyAction({}); }
    // The deleted identifiers; nullopt when the user declined (then nothing more is deleted).
    virtual std::optional<QList<AlmanderID>> deleteItems() = 0;
    virtual std::optional<QList<AlmanderID>> deleteItemsWithoutConfirmation() = 0;
    // The context menu, built on first use.
    virtual QMenu *menu() = 0;
    // Moves the items to the calendar (events only); false when the kind cannot.
    virtual bool moveItemsToCalendar(const AlmanderID &) { return false; }

    // host may be null; when lifetime is given, the host counts as gone once it is destroyed.
    using Factory = std::function<std::unique_ptr<ICalendarItemMenu>(Host *host, QObject *lifetime)>;
    // Null removes the kind's factory (events fall back to the event row menu).
    static void setFactory(Kind kind, Factory factory);
    static bool hasFactory(Kind kind);
    // The kind's menu; null when the kind has none.
    static std::unique_ptr<ICalendarItemMenu> make(Kind kind, Host *host = nullptr, QObject *lifetime = nullptr);

    // The kind of an identifier's object type (an event, task or note entity or one derived from
    // it); nullopt for any other type.
    static std::optional<Kind> kindOfIdentifier(const AlmanderID &identifier);
    static std::optional<Kind> kindOfEntity(const QString &entityName);
    static const char *kindName(Kind kind);
};
