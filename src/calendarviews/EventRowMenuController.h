// The context menu of selected events: copy, paste, delete (with the read-only, span, attendee and
// confirmation questions), duplicate, convert to a task, make a template, show the location on a
// map and move to another calendar. The owner sets the selection (rows or snapshots) before each
// showing; every change goes to the store objects the selection's identifiers resolve to in the
// default store, looked up again after each question (a question runs a nested event loop, in
// which objects may go). Items are told apart by the selector text in QAction::data(); the
// move-to-calendar item carries the tag 100 instead. Main thread.
#pragma once

#include "app/BXMenuController.h"
#include "calendarviews/EventRow.h"
#include "editors/KMDCalendarSelector.h"
#include "intermediary/BXIntermediaryObject.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class EventRowMenuController;
class KMCalCalendarItem;
class KMCalCalendarStore;
class KMCalEvent;
class QAction;
class QWidget;

class EventRowMenuControllerDelegate {
public:
    virtual ~EventRowMenuControllerDelegate() = default;
    // The window of the convert question's sheet; null for a modal alert.
    virtual QWidget *delegateWindow() = 0;
    virtual void paste(QAction *) {}
    // Told after a deletion with the identifiers actually deleted and the span used.
    virtual void eventRowMenuControllerDidDeleteEventsWithSpan(EventRowMenuController *, const QList<AlmanderID> &,
                                                               qint64) {}
};

class EventRowMenuController : public BXMenuController, public CalendarSelectorDelegate {
    Q_OBJECT
public:
    static constexpr int kMoveToCalendarTag = 100;
    // Moves an event (all its occurrences) to a calendar and saves; registered by the event editor.
    using CalendarMover = std::function<void(const AlmanderID &calendarID, const AlmanderID &eventID)>;
    static void setCalendarMover(CalendarMover mover);
    static bool hasCalendarMover();

    EventRowMenuController();
    ~EventRowMenuController() override;

    // One selected element: what every rule and action reads of it.
    struct Element {
        AlmanderID almanderID;
        bool isEditable = true;
    };
    // What the enabling rules read.
    struct SelectionSummary {
        int count = 0;
        bool containsTravelItem = false;
        bool hasReadOnlyItems = false;
        bool canPasteEvent = false;
        bool canBeMapped = false;
    };
    static bool isActionEnabled(const QString &action, const SelectionSummary &summary);
    static bool _menuItemRequiresSelection(const QString &action);

    void setEventRows(const QList<EventRow> &rows);
    void setEventItems(const QList<BXIntermediaryObjectPtr> &items);
    const std::optional<QList<EventRow>> &eventRows() const { return m_eventRows; }
    const std::optional<QList<BXIntermediaryObjectPtr>> &eventItems() const { return m_eventItems; }
    bool otherItemsAreSelected() const { return m_otherItemsAreSelected; }
    void setOtherItemsAreSelected(bool on) { m_otherItemsAreSelected = on; }
    bool containsTravelItem() const { return m_containsTravelItem; }
    void setContainsTravelItem(bool on) { m_containsTravelItem = on; }
    EventRowMenuControllerDelegate *delegate() const;
    // lifetime: when given, the delegate counts as gone once it is destroyed.
    void setDelegate(EventRowMenuControllerDelegate *delegate, QObject *lifetime = nullptr);
    KMDCalendarSelector *calendarSelector() const { return m_calendarSelector.get(); }

    // The selection in order: the rows when set, else the items.
    QList<Element> selection() const;
    QList<AlmanderID> selectedIdentifiers() const;
    SelectionSummary selectionSummary() const;

    // Refreshes the travel mark and the calendar submenu, then the items' states (before a showing).
    void menuNeedsUpdate();
    bool validateMenuItem(const QAction *item) const;

    // The deleted identifiers; empty with nothing selected; nullopt when a question or a read-only
    // element stopped it.
    std::optional<QList<AlmanderID>> deleteItems() override;
    void duplicateAndApplyAction(const EventBlock &block);
    void convertToTask();
    void makeTrigger();
    // A template of the item in its store, titled "<title> - <n>" when templates of that title exist
    // already; saved. The task menu's Make Template uses it too.
    static void makeTemplateFromItemInStore(KMCalCalendarItem *item, KMCalCalendarStore *store);
    void mapLocation();
    void copy();
    void share() {}
    bool _selectionContainsReadOnlyItems() const;
    bool _selectionCanBeMapped() const;

    void calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *selector, const AlmanderID &calendarID) override;

    // The map address of a location (https only); empty when there is nothing to show.
    static QUrl mapURLForLocation(double latitude, double longitude, const QString &title, const QString &address);

public slots:
    void duplicate(QObject *sender = nullptr) override;
    void cut(QObject *sender = nullptr) override;
    void paste(QObject *sender = nullptr) override;

protected:
    std::unique_ptr<QMenu> buildMenu() override;
    void menuDidLoad() override;

private:
    void trigger(QAction *item);
    QAction *moveToCalendarItem() const;

    std::optional<QList<EventRow>> m_eventRows;
    std::optional<QList<BXIntermediaryObjectPtr>> m_eventItems;
    bool m_otherItemsAreSelected = false;
    bool m_containsTravelItem = false;
    EventRowMenuControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateLifetime;
    bool m_delegateHasLifetime = false;
    std::unique_ptr<KMDCalendarSelector> m_calendarSelector;
};
