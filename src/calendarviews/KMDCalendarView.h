// The base of calendar grid views that show items by day. It keeps the events, tasks and notes of
// its range as flat lists and split per day, the rectangles each item was drawn in (so a point
// turns into an item), the selection, and routes the edit commands of the selection (duplicate,
// delete, copy, paste) to the item menus of each kind; the menu rules are a function of a
// selection summary. It draws nothing and opens no menu: a subclass supplies the geometry
// (rectForTime, timeAtPoint), draws, records each drawn item's rectangles here, starts drags
// (startDragForItems) and shows the menus made here. Drag and drop: KMDCalendarViewDragging.cpp.
// Times are absolute seconds; the distant future is none. Main thread.
#pragma once

#include "calendarviews/CalendarItemDayParser.h"
#include "calendarviews/ICalendarItemMenu.h"
#include "calendarviews/KMCalendarItemDropOnDateHandler.h"
#include "intermediary/BXCalendarDateRange.h"
#include "intermediary/BXIntermediaryObject.h"
#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BXEvent;
class BXNote;
class BXTask;
class EmptyMenuController;
class KMDCalendarView;
class QDropEvent;

class CalendarViewDataSourceProtocol {
public:
    virtual ~CalendarViewDataSourceProtocol() = default;
    // Every selected item's identifier; nullopt: the source does not answer (the view's own set holds).
    virtual std::optional<QList<AlmanderID>> almanderIDsForAllSelectedItems() { return std::nullopt; }
    virtual QList<BXIntermediaryObjectPtr> bxItemsForIDs(const QList<AlmanderID> &ids) = 0;
    // Once per item a menu deleted.
    virtual void calendarViewUpdateViewForDeletionOfIdentifier(KMDCalendarView *, const AlmanderID &) {}
};

class KMDCalendarView : public QWidget, public KMCalendarItemDropHandlerDelegate, public ICalendarItemMenu::Host {
    Q_OBJECT
public:
    static constexpr double kNone = km::Date::kDistantFuture;
    // Menu command selectors.
    static inline const QString kDuplicate = QStringLiteral("duplicate:");
    static inline const QString kDelete = QStringLiteral("delete:");
    static inline const QString kCut = QStringLiteral("cut:");
    static inline const QString kCopy = QStringLiteral("copy:");
    static inline const QString kPaste = QStringLiteral("paste:");
    // The drag types of a view's items.
    static inline const QString kPromisedFileType = QStringLiteral("text/uri-list");
    static inline const QString kPlainTextType = QStringLiteral("text/plain");

    explicit KMDCalendarView(QWidget *parent = nullptr);
    ~KMDCalendarView() override;

    // ---- geometry (subclasses) ----
    // The rectangle of the time's day; the base has none (empty).
    virtual QRectF rectForTime(double time) const;
    // The time at a point; the base answers none.
    virtual double timeAtPoint(const QPointF &point) const;

    // ---- state ----
    bool treatMultiDayTimedEventsAsAllDay() const { return m_treatMultiDayTimedEventsAsAllDay; }
    void setTreatMultiDayTimedEventsAsAllDay(bool on) { m_treatMultiDayTimedEventsAsAllDay = on; }
    bool treatTravelEventsAsAllDay() const { return m_treatTravelEventsAsAllDay; }
    void setTreatTravelEventsAsAllDay(bool on) { m_treatTravelEventsAsAllDay = on; }
    bool clearEventsOnNextViewUpdate = false;
    bool clearTasksOnNextViewUpdate = false;
    bool clearNotesOnNextViewUpdate = false;
    bool isDataLoaded() const { return m_dataLoaded; }
    void setDataLoaded(bool on) { m_dataLoaded = on; }
    QString activeEventFetchToken, activeTaskFetchToken, activeNoteFetchToken;

    double firstTimeInView() const { return m_firstTimeInView; }
    // Stores the beginning of the time's day (default zone).
    void setFirstTimeInView(double time);
    double lastTimeInView() const { return m_lastTimeInView; }
    // Stores the end (23:59:59) of the time's day.
    void setLastTimeInView(double time);
    BXCalendarDateRange dateRange() const;

    QList<std::shared_ptr<BXEvent>> events;
    QList<std::shared_ptr<BXTask>> tasks;
    QList<std::shared_ptr<BXNote>> notes;
    // Day number (default zone) to the day's items.
    std::optional<CalendarItemDayDictionary<BXEvent>> eventDictionary;
    std::optional<CalendarItemDayDictionary<BXTask>> taskDictionary;
    std::optional<CalendarItemDayDictionary<BXNote>> noteDictionary;
    QVariantMap allDayItemProfile;

    CalendarViewDataSourceProtocol *calendarViewDataSource() const { return m_dataSource; }
    void setCalendarViewDataSource(CalendarViewDataSourceProtocol *source) { m_dataSource = source; }

    double dragOriginTime() const { return m_dragOriginTime; }
    void setDragOriginTime(double time) { m_dragOriginTime = time; }
    double dragHoveringOverTime() const { return m_dragHoveringOverTime; }
    // Redraws the old and the new day.
    void setDragHoveringOverTime(double time);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }
    QPointF lastClickLocation() const { return m_lastClickLocation; }

    // ---- items per date (none for the distant future) ----
    std::optional<QList<std::shared_ptr<BXEvent>>> eventsForDate(double time) const;
    std::optional<QList<std::shared_ptr<BXTask>>> tasksForDate(double time) const;
    std::optional<QList<std::shared_ptr<BXNote>>> notesForDate(double time) const;
    QList<AlmanderID> allObjectIDsForTime(double time) const;
    int countOfItemsForTime(double time) const;
    QList<AlmanderID> objectIDsForEvents() const;
    QList<AlmanderID> objectIDsForTasks() const;
    QList<AlmanderID> objectIDsForNotes() const;
    QList<AlmanderID> allObjectIDsInView() const;
    BXIntermediaryObjectPtr calendarItemForObjectID(const AlmanderID &identifier) const;
    QSet<qint64> dayIntervalsContainingAlmanderID(const AlmanderID &identifier) const;
    // The day numbers something was removed from.
    QSet<qint64> removeItemWithID(const AlmanderID &identifier);

    // ---- text helpers ----
    QFont timeFont() const;
    static QColor timeColorFadedSelected(bool faded, bool selected);
    // The start's short time (with the zone's abbreviation outside the default zone) when the event
    // starts on the drawn day, else "↑" (begun on an earlier day).
    static QString startTimeStringForEventStartTime(double eventStart, double referenceTime,
                                                    const std::optional<km::TimeZone> &eventTimeZone);

    // ---- redraw ----
    void setItemWithObjectIDNeedsRedraw(const AlmanderID &identifier);
    void setDayIntervalsNeedsDisplay(const QSet<qint64> &days);

    // ---- item locations ----
    void clearAllItemLocationInformation();
    void clearLocationsInRect(const QRectF &rect);
    void setRectForCalendarItemID(const QRectF &rect, const AlmanderID &identifier);
    void addRectForCalendarItemID(const QRectF &rect, const AlmanderID &identifier);
    // The leftmost of the item's rectangles, ties to the topmost; empty when none.
    QRectF rectForCalendarItemID(const AlmanderID &identifier) const;
    // The last of the item's rectangles meeting the time's day; empty when none.
    QRectF rectForCalendarItemIDForTime(const AlmanderID &identifier, double time) const;
    QList<QRectF> rectsForCalendarItemID(const AlmanderID &identifier) const;
    void enumerateRectsForCalendarItemID(const AlmanderID &identifier, const std::function<void(const QRectF &)> &fn) const;
    AlmanderID objectIDForItemAtPoint(const QPointF &point) const;
    bool viewContainsItemWithAlmanderID(const AlmanderID &identifier) const;

    // ---- selection ----
    void addObjectIDToSelection(const AlmanderID &identifier);
    void removeObjectIDFromSelection(const AlmanderID &identifier);
    void clearSelectedItems();
    bool isObjectIDSelected(const AlmanderID &identifier) const;
    int countOfSelectedItems() const { return int(m_selected.size()); }
    void enumerateSelectedItems(const std::function<void(const AlmanderID &)> &fn) const;
    const QSet<AlmanderID> &selectedObjectIDs() const { return m_selected; }
    QList<AlmanderID> allSelectedObjectIDs() const;
    virtual void selectItemAboveSelection() {}
    virtual void selectItemBelowSelection() {}
    virtual void selectItemRightOfSelection() {}
    virtual void selectItemLeftOfSelection() {}

    // ---- commands ----
    struct SplitSelection {
        QList<BXIntermediaryObjectPtr> events, tasks, notes;
    };
    SplitSelection parseCurrentSelection() const;
    void duplicateSelectedItems();
    void copySelectedItems();
    // Logs "Cut!" and changes nothing.
    void cutSelectedItems();
    void doPasteClipboardContents();
    // Asks once, for the first kind present; a decline stops the later kinds.
    void deleteSelectedItems();
    void moveSelectionToCalendar(const AlmanderID &calendarID);
    // Runs the command of a selector (duplicate:, delete:, cut:, copy:, paste:).
    void performCommand(const QString &action);

    // What the menu rules read of the selection.
    struct SelectionSummary {
        int count = 0;
        bool containsTravelEvent = false;
        bool containsReadOnlyItem = false;
        bool canPaste = false;
    };
    static bool isCommandEnabled(const QString &action, const SelectionSummary &summary);
    SelectionSummary selectionSummary() const;
    bool validateMenuItem(const QString &action) const { return isCommandEnabled(action, selectionSummary()); }

    // ---- menus (made on first use with the view as host) ----
    ICalendarItemMenu *eventMenuController() override;
    ICalendarItemMenu *taskMenuController() override;
    ICalendarItemMenu *noteMenuController() override;
    EmptyMenuController *emptyMenuController();
    void setEventMenuController(std::unique_ptr<ICalendarItemMenu> menu) { m_eventMenu = std::move(menu); }
    void setTaskMenuController(std::unique_ptr<ICalendarItemMenu> menu) { m_taskMenu = std::move(menu); }
    void setNoteMenuController(std::unique_ptr<ICalendarItemMenu> menu) { m_noteMenu = std::move(menu); }
    QWidget *delegateWindow() override { return window(); }
    void itemMenuDidDelete(ICalendarItemMenu::Kind kind, const QList<AlmanderID> &ids) override;

    // ---- drag and drop (KMDCalendarViewDragging.cpp) ----
    void registerDragTypes();
    // Copy and Move (17), or Copy alone (1) when a resolved item is not editable; Copy alone
    // outside the application.
    static unsigned sourceOperationMaskForItems(const QList<AlmanderID> &ids, bool outsideApplication);
    // The drag data of the items: their identifiers, and a promised file and a text description
    // made on request (for the first item).
    QMimeData *mimeDataForDraggedItems(const QList<AlmanderID> &ids);
    // The data of a provided type for one identifier; empty when there is none.
    QByteArray provideDataForType(const AlmanderID &identifier, const QString &type) const;
    QImage imageForItem(const BXIntermediaryObjectPtr &item, double referenceTime, const QSizeF &size) const;
    // Starts a drag of the items begun at a time (the origin day) with an image; offers Copy and
    // Move, never deletes after a Move. Answers the action the target chose.
    Qt::DropAction startDragForItems(const QList<AlmanderID> &ids, double originTime, const QImage &image,
                                     const QPoint &hotSpot = {});
    bool droppedAtSameTimeAsOriginal(double dropTime, const KMDCalendarView *source) const;
    // The calendar view a drop's drag came from: the drag's source (or one of its ancestors), or
    // the view whose drag data the drop carries; null for others.
    static KMDCalendarView *calendarViewSourceOf(const QDropEvent *event);
    // Identifiers of dragged data, from the identifier and the calendar-item types.
    static QList<AlmanderID> identifiersOfDraggedData(const QMimeData *data, bool itemTypeToo);
    // The operation mask a drop hands the drop handler: the offered actions, reduced to Copy with
    // the copy modifier or when a resolved item is not editable.
    static unsigned dropOperationMask(Qt::DropActions offered, Qt::KeyboardModifiers modifiers,
                                      const QList<AlmanderID> &ids);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Hooks for subclasses: a day's colour changed, the colour dialog closed.
    virtual void colorDayChanged(const QVariantMap &) {}
    virtual void colorHandlerClosed(const QVariantMap &) {}

private:
    ICalendarItemMenu *menuOfKind(ICalendarItemMenu::Kind kind);
    bool handleDrop(QDropEvent *event);

    QHash<AlmanderID, QList<QRectF>> m_locations;
    QSet<AlmanderID> m_selected;
    QPointF m_lastClickLocation;
    bool m_treatMultiDayTimedEventsAsAllDay = true;
    bool m_treatTravelEventsAsAllDay = true;
    bool m_dataLoaded = false;
    double m_firstTimeInView = kNone;
    double m_lastTimeInView = kNone;
    CalendarViewDataSourceProtocol *m_dataSource = nullptr;
    double m_dragOriginTime = kNone;
    double m_dragHoveringOverTime = kNone;
    double m_fontSize = 12;
    std::unique_ptr<ICalendarItemMenu> m_eventMenu, m_taskMenu, m_noteMenu;
    std::unique_ptr<EmptyMenuController> m_emptyMenu;
    km::NotificationCenter::Token m_colorToken = 0;
    km::NotificationCenter::Token m_colorClosedToken = 0;
};
