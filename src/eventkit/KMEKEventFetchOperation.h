// Reads the system events of a range straight from the system store, filters them by a search
// text and hands them out as event snapshots, or only their count. Runs on the store's fetch
// queue; touches no database object. Results are valid once it finished without cancellation.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Operation.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKCalendar.h"
#include "platform/syscalendar/EKEvent.h"
#include "store/IEKEventFetchOperation.h"

#include <atomic>
#include <mutex>
#include <optional>

class EventKitController;

class KMEKEventFetchOperation : public km::store::IEKEventFetchOperation {
public:
    // The registered controller when none is given.
    explicit KMEKEventFetchOperation(EventKitController *controller = nullptr) : m_controller(controller) {}

    std::optional<km::Date> startDate() const;
    void setStartDate(std::optional<km::Date> date);
    std::optional<km::Date> endDate() const;
    void setEndDate(std::optional<km::Date> date);
    // The view's calendar filter; nullopt for none.
    std::optional<km::ostore::ObjectList> calendars() const;
    void setCalendars(std::optional<km::ostore::ObjectList> calendars);
    // The filter already turned into system calendars on the thread its rows belong to; the run
    // then reads no row (it takes the place of calendars()).
    void setEffectiveEKCalendars(QList<km::syscal::EKCalendarPtr> calendars);
    QString fetchID() const override;
    void setFetchID(const QString &fetchID) override;
    QString searchString() const;
    void setSearchString(const QString &text);

    std::atomic<bool> preFetchRelationships{false};
    std::atomic<bool> onlyReturnCount{false};
    std::atomic<bool> searchComments{false};

    // Nullopt when cancelled (or not run); empty when the fetch could not run.
    std::optional<km::store::BXObjectList> fetchedBXObjects() const override;
    qint64 fetchedCount() const { return m_fetchedCount.load(); }

    // The events whose title, else location, else (with searchComments) notes match the text.
    QList<km::syscal::EKEventPtr> _filteredEKEventsWithTextSearchFromArray(const QList<km::syscal::EKEventPtr> &events) const;
    static qint64 _countOfRelevantEKObjects(const QList<km::syscal::EKEventPtr> &events);
    km::store::BXObjectList _convertEKObjectsToBX(const QList<km::syscal::EKEventPtr> &events) const;

protected:
    void main() override;

private:
    EventKitController *controller() const;

    EventKitController *m_controller;
    mutable std::mutex m_mutex;
    std::optional<km::Date> m_startDate, m_endDate;
    std::optional<km::ostore::ObjectList> m_calendars;
    std::optional<QList<km::syscal::EKCalendarPtr>> m_effectiveEKCalendars;
    QString m_fetchID;
    QString m_searchString;
    std::optional<km::store::BXObjectList> m_fetchedBXObjects;
    std::atomic<qint64> m_fetchedCount{0};
};
