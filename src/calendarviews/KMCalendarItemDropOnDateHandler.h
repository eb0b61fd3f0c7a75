// One drop of calendar items on a day: moves the dropped events, tasks and notes to that day, or
// for a copy drop duplicates them onto it through the item menus. Moving asks which occurrences of
// a repeating event move and whether attendees are told, then sends the invitations that answer
// asks for. Long items keep the day they were grabbed by on the dropped day (the origin shift).
// The date arithmetic is in pure functions, in the default time zone. Main thread: the questions
// are modal and the store work runs on the default store.
//
//   KMCalendarItemDropOnDateHandler handler(ids);
//   handler.setDroppedDate(km::Date(noon));
//   handler.setDragOperation(KMCalendarItemDropOnDateHandler::kDragOperationCopy);
//   const bool done = handler.assignNewDates();
#pragma once

#include "calendarviews/ICalendarItemMenu.h"
#include "foundation/dates/TimeZone.h"
#include "platform/base/Date.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QPointer>
#include <optional>

class KMCalendarItemDropHandlerDelegate {
public:
    virtual ~KMCalendarItemDropHandlerDelegate() = default;
    // The menus copies go through; null lets the handler use its own.
    virtual ICalendarItemMenu *eventMenuController() = 0;
    virtual ICalendarItemMenu *taskMenuController() = 0;
    virtual ICalendarItemMenu *noteMenuController() = 0;
};

class KMCalendarItemDropOnDateHandler {
public:
    // Drag operation masks: Copy alone makes a copy drop, anything else a move.
    static constexpr unsigned kDragOperationNone = 0;
    static constexpr unsigned kDragOperationCopy = 1;
    static constexpr unsigned kDragOperationMove = 16;
    // Answers of the attendee question.
    static constexpr int kSendNotifications = 9000;
    static constexpr int kCancelNotifications = 9001;
    static constexpr int kDontSendNotifications = 9002;

    // Duplicates are left out: an item is moved once.
    explicit KMCalendarItemDropOnDateHandler(const QList<AlmanderID> &calendarItemIDs = {});

    const QList<AlmanderID> &calendarItemIDs() const { return m_ids; }
    void setCalendarItemIDs(const QList<AlmanderID> &ids);
    const std::optional<km::Date> &droppedDate() const { return m_droppedDate; }
    void setDroppedDate(std::optional<km::Date> date) { m_droppedDate = date; }
    // None or the distant future: no origin.
    const std::optional<km::Date> &dragOriginDate() const { return m_dragOriginDate; }
    void setDragOriginDate(std::optional<km::Date> date) { m_dragOriginDate = date; }
    unsigned dragOperation() const { return m_dragOperation; }
    void setDragOperation(unsigned operation) { m_dragOperation = operation; }
    KMCalendarItemDropHandlerDelegate *delegate() const;
    // lifetime: when given, the delegate counts as gone once it is destroyed.
    void setDelegate(KMCalendarItemDropHandlerDelegate *delegate, QObject *lifetime = nullptr);

    // True when the items were moved or copied.
    bool assignNewDates();
    // 0, 1 or 2; -1 when the user cancelled. 0 without a repeating event.
    qint64 _getSpanForRecurringEvents();
    // 9000, 9001 or 9002.
    int _getAttendeeNotificationHandling();
    void _sendMeetingInviteWithAttendeeHandlingForEventIDs(int answer, const QList<AlmanderID> &eventIDs);

    // The process's own menus, made on first use without a host; null for a kind without one.
    static ICalendarItemMenu *eventMenuController();
    static ICalendarItemMenu *taskMenuController();
    static ICalendarItemMenu *noteMenuController();

    // ---- the date rules (pure) ----
    // The day a dropped event lands on: a long item (all-day or multi-day, starting and ending on
    // different days) dragged from a known origin day is moved so that the grabbed day falls on
    // the dropped day; otherwise the dropped day itself.
    static double targetDayForEvent(const km::TimeZone &zone, double dropped, double occurrenceTime, double endTime,
                                    bool isAllDayOrMultiDay, std::optional<double> dragOrigin);
    struct EventTimes {
        double start = 0;
        double end = 0;
    };
    // A moved event's start keeps its time of day on the target day; an all-day event ends at the
    // end of the day as many days later as before, a timed one after its duration.
    static EventTimes movedEventTimes(const km::TimeZone &zone, double targetDay, double oldStart, double oldEnd,
                                      bool isAllDay);
    // A dropped note keeps its pin's time of day, or is pinned at noon of the dropped day.
    static double notePinTime(const km::TimeZone &zone, double dropped, std::optional<double> oldPin);

private:
    std::optional<double> originTime() const;
    bool copyItems();
    bool moveItems();
    ICalendarItemMenu *menuFor(ICalendarItemMenu::Kind kind);

    QList<AlmanderID> m_ids;
    std::optional<km::Date> m_droppedDate;
    std::optional<km::Date> m_dragOriginDate;
    unsigned m_dragOperation = kDragOperationMove;
    KMCalendarItemDropHandlerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateLifetime;
    bool m_delegateHasLifetime = false;
};
