// What the event send and scenario tests share: local calendars and events on the main store by
// their Google ids, events in the fake's form, and the records of an account.
#pragma once

#include "GoogleCalendarSyncTestSupport.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

namespace km::test::gcal
{

// 10:00 UTC on a day of December 2026.
inline km::Date decemberAt(int day, int hour = 10)
{
    const QDateTime t(QDate(2026, 12, day), QTime(hour, 0), QTimeZone::utc());
    return km::Date(double(t.toSecsSinceEpoch()) - 978307200.0);
}

inline QString rfc(int day, int hour = 10)
{
    return QStringLiteral("2026-12-%1T%2:00:00Z").arg(day, 2, 10, QChar(u'0')).arg(hour, 2, 10, QChar(u'0'));
}

inline QJsonObject googleEvent(const QString &id, const QString &summary, int day, const QJsonObject &extra = {})
{
    QJsonObject e{{QStringLiteral("id"), id},
                  {QStringLiteral("summary"), summary},
                  {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), rfc(day)}}},
                  {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), rfc(day, 11)}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

class GoogleEventSyncTest : public GoogleCalendarSyncTest
{
protected:
    km::ostore::ManagedObject *accountObject(const km::ostore::ObjectID &id = {})
    {
        return store()->objectWithID(id.isNull() ? account : id);
    }
    // The account's local calendar of the Google id.
    KMCalCalendar *calendarFor(const QString &googleID, const km::ostore::ObjectID &accountID = {})
    {
        return dynamic_cast<KMCalCalendar *>(store()->sourceObjectForUIDClassTypeSyncAccount(
            googleID, QStringLiteral("KMCalCalendar"), accountObject(accountID)));
    }
    // A timed hour on the day, unsaved.
    KMCalEvent *newEvent(KMCalCalendar *calendar, const QString &title, int day)
    {
        auto *event = dynamic_cast<KMCalEvent *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEvent")));
        event->setToOne(u"calendar", calendar);
        event->setToOne(u"rootItem", event);
        event->setTitle(title);
        event->setStartDate(decemberAt(day));
        event->setEndDate(decemberAt(day, 11));
        return event;
    }
    // The events (not exceptions) of the calendar.
    km::ostore::ObjectList eventsIn(KMCalCalendar *calendar)
    {
        return store()->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
            km::ostore::ObjectList{km::ostore::ObjectRef<>(calendar)}));
    }
    KMCalEvent *eventTitled(KMCalCalendar *calendar, const QString &title)
    {
        for (const auto &e : eventsIn(calendar))
            if (e->value(u"title").toString() == title)
                return dynamic_cast<KMCalEvent *>(e.get());
        return nullptr;
    }
    km::ostore::ManagedObject *recordOf(const km::ostore::ManagedObject *item, const km::ostore::ObjectID &accountID = {})
    {
        return KMCalCalendarStore::syncInfoForItemWithAccount(item, accountObject(accountID));
    }
    // The fake's lines of a method on the calendar's events.
    QStringList eventRequests(const QByteArray &method, const QString &calendarID, qsizetype from = 0)
    {
        QStringList out;
        const QString start = QString::fromLatin1(method) + QStringLiteral(" /calendar/v3/calendars/") + calendarID +
                              QStringLiteral("/events");
        const QStringList lines = fake.requestLines();
        for (qsizetype i = from; i < lines.size(); ++i)
            if (lines[i].startsWith(start))
                out << lines[i];
        return out;
    }
};

} // namespace km::test::gcal
