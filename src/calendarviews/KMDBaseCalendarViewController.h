// The base of every controller that shows calendar items for a span of days: it turns store,
// system-calendar, database, day and time-zone notices into main-thread hooks, builds the event,
// task and note requests for a window with the view filter applied, and announces its visible
// range. It draws nothing itself.
#pragma once

#include "app/TLNavigationController.h"
#include "calendarviews/IItemEditor.h"
#include "app/Popover.h"
#include "editors/KMDEditorDelegate.h"
#include "intermediary/BXCalendarDateRange.h"
#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"
#include "platform/predicate/Predicate.h"
#include "store/AlmanderID.h"
#include "store/KMFetchRequest.h"

#include <QIcon>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KMCalCalendarStore;

inline const QString CalendarViewVisibleDateRangeDidChange = QStringLiteral("CalendarViewVisibleDateRangeDidChange");

class KMDBaseCalendarViewController : public TLViewController, public PopoverDelegate, public KMDEditorDelegate {
    Q_OBJECT
public:
    // The predicate of the view filter for a store; a null predicate narrows nothing.
    using ViewFilter = std::function<km::pred::Predicate(KMCalCalendarStore *store)>;
    // An editor for a new item of an entity ("KMCalEvent", "KMCalTask" or a sub-entity).
    using EditorFactory = std::function<std::unique_ptr<IItemEditor>(const QString &entityName)>;
    // The summary of an item, shown in the popover (owned by the popover's controller).
    using SummaryFactory = std::function<std::unique_ptr<QWidget>(const AlmanderID &identifier)>;

    // Registered once by the editors and the summary views (main thread); null unregisters.
    static void setEditorFactory(EditorFactory factory);
    // Whether new items can be edited (an editor factory is registered).
    static bool hasEditorFactory();
    static void setSummaryFactory(SummaryFactory factory);

    explicit KMDBaseCalendarViewController(QWidget *parent = nullptr);
    ~KMDBaseCalendarViewController() override;

    // ---- tab item ----
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon) { m_icon = icon; }
    bool hasCloseButton() const { return true; }

    // ---- hooks (main thread) ----
    virtual void calendarDidInsertItemsTimestamp(const QVariantList &, km::Date) {}
    virtual void calendarDidUpdateItemsTimestamp(const QVariantList &, km::Date) {}
    virtual void calendarDidDeleteItemsTimestamp(const QVariantList &, km::Date) {}
    virtual void calendarDataChanged() {}
    virtual void reloadAllData() {}
    virtual void reloadAllDataWhenConvenient() {}
    virtual void calendarDayChanged() {}
    virtual void _internalOpenEditorForCalendarItemWithAlmanderID(const AlmanderID &identifier);
    virtual void didJumpToDate(km::Date date);
    virtual BXCalendarDateRange visibleDateRange() const;
    virtual BXCalendarDateRange viewDateRange() const { return visibleDateRange(); }
    virtual km::Date firstDateInView() const;
    void setFirstDateInView(km::Date date);
    virtual bool showTasksInCalendar() const { return false; }
    virtual QStringList classesOfInterestForCalendarChanges() const;

    // ---- navigation ----
    void jumpToToday();
    virtual void jumpToDate(km::Date date) { didJumpToDate(date); }
    void openCalendarItemWithAlmanderID(const AlmanderID &identifier);
    std::optional<AlmanderID> almanderIDToOpenAfterDataLoads() const { return m_idToOpenAfterDataLoads; }

    // ---- requests (any thread) ----
    KMFetchRequest eventFetchRequestForViewWithStartTimeEndTime(double start, double end);
    KMFetchRequest eventFetchRequestForViewWithStartTimeEndTimeExtendTimeUsingStore(double start, double end,
                                                                                  bool extendTime,
                                                                                  KMCalCalendarStore *store);
    KMFetchRequest taskFetchRequestForViewWithStartTimeEndTime(double start, double end) const;
    KMFetchRequest noteFetchRequestForViewWithStartTimeEndTime(double start, double end) const;

    // ---- view filter (main thread) ----
    // Without one, requests are not narrowed.
    void setFilterController(ViewFilter filter);
    void eventFilterChanged();
    void taskFilterChanged();

    // ---- change reading ----
    QVariantList setOfInterestingObjectsFromCalendarChangeNotificationSet(const QVariantList &members) const;
    // Expands the repeating events of a store change over the view's range (at least 30 days) on
    // the default store's own queue.
    void expandRecurrenceCacheForNotification(const km::Notification &n);

    // ---- the one popover (main thread) ----
    Popover *editingPopover() const { return m_popover.get(); }
    IItemEditor *editorController() const { return m_editor.get(); }
    bool hasEditorClosedHandler() const { return bool(m_editorClosedHandler); }
    bool isEditorShowing() const { return m_editor != nullptr; }
    bool isSummaryPopoverShowing() const;
    void showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        const QString &entityName, QWidget *view, const QRect &rect, int edge, km::Date referenceTime,
        bool useExactTime) override;
    void showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(const AlmanderID &identifier,
                                                                           const QRect &rect, QWidget *view,
                                                                           int edge);
    void dismissSummaryView();
    // Shows an editor already set up for a stored item in a new popover at the edge asked.
    void showEditorInPopover(std::unique_ptr<IItemEditor> editor, const QRect &rect, QWidget *view, int edge);
    // Runs once after the open popover has closed; the last one set wins.
    void setEditorClosedHandler(std::function<void()> handler) { m_editorClosedHandler = std::move(handler); }
    void _closeEditorsIfNeeded();
    void cancelEditor(IItemEditor *editor);
    // The editor's host: closes the open editor as cancelEditor(IItemEditor *) does.
    void cancelEditor(KMDCalendarItemEditorController *editor) override;
    void viewWillDisappear(bool animated) override;

    void popoverDidShow(Popover *popover) override;
    bool popoverShouldClose(Popover *popover) override;
    void popoverDidClose(Popover *popover) override;

    // Announces a changed visible range (after each layout pass).
    void _checkVisibleDateRange();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _internalCalendarDataChangedNotification(const km::Notification &n);
    void scheduleOnMain(void (KMDBaseCalendarViewController::*hook)());
    void rebuildFilterPredicate();
    Popover *newPopover();

    QIcon m_icon;
    std::optional<BXCalendarDateRange> m_lastKnownVisibleDateRange;
    mutable std::mutex m_mutex; // guards m_firstDateInView and m_filterPredicate
    km::Date m_firstDateInView;
    km::pred::Predicate m_filterPredicate;
    ViewFilter m_filter;
    std::optional<AlmanderID> m_idToOpenAfterDataLoads;
    QList<km::NotificationCenter::Token> m_tokens;
    std::unique_ptr<Popover> m_popover;
    std::unique_ptr<IItemEditor> m_editor;
    // Editors closed while a call on them was still running; they go when it returns.
    std::vector<std::unique_ptr<IItemEditor>> m_retiredEditors;
    int m_editorCallDepth = 0;
    std::unique_ptr<QWidget> m_summary;
    std::function<void()> m_editorClosedHandler;
};
