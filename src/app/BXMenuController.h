// Base of the item context menus. A subclass builds its menu in code (buildMenu) the first time the
// menu is asked for and finishes it in menuDidLoad; the menu is kept for the controller's life.
//
// The class side copies and pastes calendar items through the clipboard (main thread only):
// copies write snapshots or item identifiers (BXMenuControllerPasteboard.h), pastes insert new
// events and tasks into the store of each found item, moved to a chosen day when a time is given
// (the distant future chooses none), and save after each one.
#pragma once

#include "intermediary/BXCalendarItem.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace km {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace km
class KMCalEvent;
class KMCalTask;

class BXMenuController : public QObject {
    Q_OBJECT
public:
    using TaskBlock = std::function<void(KMCalTask *task)>;
    using EventBlock = std::function<void(KMCalEvent *event)>;

    // The name of the menu the controller builds (a subclass passes its own class name).
    explicit BXMenuController(const QString &nibName = QString());
    // Coding keeps nothing: a decoded controller is a fresh one.
    explicit BXMenuController(km::KeyedUnarchiver &coder);
    void encodeWithCoder(km::KeyedArchiver &coder) const;
    ~BXMenuController() override;

    // Built on the first call (then menuDidLoad runs once), the same menu afterwards; null while
    // nothing built or set one.
    QMenu *menu();
    // Takes the menu over (a built menu replaces it on the first menu() call).
    void setMenu(QMenu *menu);
    // What the menu works for; not owned.
    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    QString nibName() const { return m_nibName; }
    void setNibName(const QString &name) { m_nibName = name; }

    // Identifiers of the deleted items; nullopt when nothing was deleted by choice. None here.
    virtual std::optional<QList<AlmanderID>> deleteItems() { return std::nullopt; }

    // ---- class side ----
    // The snapshots of the rows' items (events and tasks; others are left out), found by the rows'
    // identifiers in the default store. The clipboard is cleared first, also for no rows.
    static void copyItemRows(const QList<AlmanderID> &rowIdentifiers);
    // Nothing for no items. Items whose first is exactly a BXCalendarItem go as snapshots;
    // others as their identifiers.
    static void copyBXItems(const QList<BXIntermediaryObjectPtr> &items);
    // Whether the clipboard holds copied items; with an entity name, whether a copied snapshot is
    // of that entity or one derived from it (identifiers alone do not say).
    static bool canPasteType(const QString &itemClass = QString());
    static void pasteBXItemsWithSelectedTime(double selectedTime);
    static void pasteBXTasksWithSelectedTimeApplyBlock(double selectedTime, const TaskBlock &block);
    static void pasteBXEventsWithSelectedTimeApplyBlock(double selectedTime, const EventBlock &block);
    static void _pasteBXItemsWithSelectedTimeApplyTaskBlockApplyEventBlock(double selectedTime, const TaskBlock &taskBlock,
                                                                          const EventBlock &eventBlock);

public slots:
    // Menu actions for subclasses; nothing here.
    virtual void duplicate(QObject *sender = nullptr);
    virtual void cut(QObject *sender = nullptr);
    virtual void paste(QObject *sender = nullptr);

protected:
    // The menu of the subclass, made on the first menu() call; null keeps the menu as it is.
    virtual std::unique_ptr<QMenu> buildMenu() { return nullptr; }
    // Called once, after buildMenu.
    virtual void menuDidLoad() {}

private:
    std::unique_ptr<QMenu> m_menu;
    QPointer<QObject> m_target;
    QString m_nibName;
    bool m_menuLoaded = false;
};
