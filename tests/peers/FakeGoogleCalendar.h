// Google Calendar on FakeGoogleApi, written from the Calendar API v3 reference ("CalendarList:
// list", "CalendarList: get", "Calendars: insert", "Calendars: patch"): the user's calendar list
// filtered by minAccessRole (freeBusyReader < reader < writer < owner) in pages of maxResults (at
// most 250, 100 by default) with opaque page tokens; an inserted calendar gets a
// "@group.calendar.google.com" id and an owner entry in the list; a patch changes the calendar and
// its entry, each write giving both new etags. Events ("Events: list", "insert", "patch",
// "delete", "Recurring events", "Synchronize resources efficiently"): listings by updatedMin,
// showDeleted, timeMin/timeMax overlap and pages; inserts with client ids (409 "duplicate") or as
// instance overrides "<series>_<time>"; patches that merge; deletes that keep the event as
// "cancelled". Errors, hangs and the clock come from FakeGoogleApi and its FakeHttpServer. What it chooses beyond the reference is in fake-assumptions.md.
#pragma once

#include "peers/FakeGoogleApi.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

namespace km::test
{

class FakeGoogleCalendar
{
public:
    static inline const QString kCalendarList = QStringLiteral("/calendar/v3/users/me/calendarList");
    static inline const QString kCalendars = QStringLiteral("/calendar/v3/calendars");
    static constexpr int kDefaultPageSize = 100;
    static constexpr int kMaximumPageSize = 250;

    explicit FakeGoogleCalendar(LoopbackHttpServer::Mode mode = LoopbackHttpServer::Plain);
    ~FakeGoogleCalendar();

    FakeGoogleApi &api() { return m_api; }
    FakeHttpServer &server() { return m_api.server(); }

    // A calendar of the user and its list entry.
    void addCalendar(const QString &id, const QString &summary,
                     const QString &accessRole = QStringLiteral("owner"),
                     const QJsonObject &entryFields = {});
    // An event of the calendar (new or replacing the one of its "id"), in listing order: a new
    // etag, "updated" now with milliseconds, "sequence" one up on a replace.
    void putEvent(const QString &calendarId, const QJsonObject &event);
    // The event marked "cancelled" (a deleted event as Google keeps it).
    void cancelEvent(const QString &calendarId, const QString &eventId);
    QJsonObject event(const QString &calendarId, const QString &eventId) const;
    // The calendar's events in listing order, cancelled ones included.
    QList<QJsonObject> events(const QString &calendarId) const;
    // A listing whose updatedMin lies more than seconds before the server clock answers 410
    // "updatedMinTooLongAgo"; 0: never.
    void setUpdatedMinLimit(double seconds);
    // Every event listing answers this nextPageToken; empty: off.
    void setStuckEventPageToken(const QString &token);
    // The next listing of that page (0 the first) answers 410 "updatedMinTooLongAgo", once.
    void answerGoneAtPage(int page);
    // Empty when there is none.
    QJsonObject calendarListEntry(const QString &id) const;
    QJsonObject calendar(const QString &id) const;
    QList<QJsonObject> calendarList() const;
    // Every list page answers this nextPageToken (a service that never ends its listing); empty: off.
    void setStuckPageToken(const QString &token);

    // The API requests the fake answered or passed on, batch parts included ("GET /calendar/v3/...?...").
    QStringList requestLines() const;
    int requestCount(const QByteArray &method, const QString &pathPrefix) const;

    struct State;

private:
    FakeGoogleApi m_api;
    std::shared_ptr<State> m_state;
};

} // namespace km::test
