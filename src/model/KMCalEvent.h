// The calendar event entity. Stored dates are the `…Internal` attributes; the transient startDate,
// endDate and occurrenceDate are derived from them. An all-day event stores the wall-clock reading
// of its day boundaries taken as GMT, so it keeps its days across a time-zone change. Set isAllDay
// before the dates: the date setters look at it.
#pragma once

#include "model/EventBusinessLogicProtocol.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalEventBusinessLogic.h"

#include <QStringList>
#include <memory>

class KMCalEvent : public KMCalCalendarItem, public EventBusinessLogicProtocol {
public:
    KMCalEvent();
    ~KMCalEvent() override;

    // Dates.
    void setStartDate(std::optional<km::Date> date) override;
    void setEndDate(std::optional<km::Date> date) override;
    std::optional<km::Date> occurrenceDate() const;
    void setOccurrenceDate(std::optional<km::Date> date);
    double occurrenceTime() const;
    void setOccurrenceTime(double t);
    void _setupTransientDateFields() override;
    void didDiscardChanges() override;
    void _clearCachedRecurrenceEndDate();

    // The cached occurrence range, with the sentinels distant past and distant future - 1 s.
    std::optional<km::Date> localOccurrenceCacheStartDate() const;
    void setLocalOccurrenceCacheStartDate(std::optional<km::Date> date);
    std::optional<km::Date> localOccurrenceCacheEndDate() const;
    void setLocalOccurrenceCacheEndDate(std::optional<km::Date> date);
    // Deletes the cached occurrences (not the exceptions) and clears the cached range.
    void dumpOccurrenceCache();

    // Keys whose changes change the derived keys (for bindings); the last three are named without
    // "Affecting".
    static QSet<QString> keyPathsForValuesAffectingStartTime() { return {QStringLiteral("startDate")}; }
    static QSet<QString> keyPathsForValuesAffectingEndTime() { return {QStringLiteral("endDate")}; }
    static QSet<QString> keyPathsForValuesAffectingOccurrenceTime()
    {
        return {QStringLiteral("occurrenceDate")};
    }
    static QSet<QString> keyPathsForValuesBusyStatus() { return {QStringLiteral("busyStatusInteger")}; }
    static QSet<QString> keyPathsForValuesEventStatus() { return {QStringLiteral("eventStatusInteger")}; }
    static QSet<QString> keyPathsForValuesShouldSendEventNotifications()
    {
        return {QStringLiteral("shouldSendEventNotificationsInteger")};
    }

    // Enumerations over the stored numbers.
    qint64 busyStatus() const;
    void setBusyStatus(qint64 status);
    qint64 eventStatus() const;
    void setEventStatus(qint64 status);
    bool shouldSendEventNotifications() const;
    void setShouldSendEventNotifications(bool on);

    std::optional<km::Date> rootStartDate() const;
    std::optional<km::Date> effectiveOccurrenceDate() const;
    bool isDetached() const { return false; }
    bool isRootEvent() const;
    QStringList meetingUIDComponents() const;
    bool hasAttendee() const;

    void setCountFieldsAddedInVersion3() override;
    void setRecurrenceRuleFixRule(km::ostore::ManagedObject *rule, bool fixRule) override;
    QSet<QString> setOfFieldsToIgnoreSync() const override;

    QString externalIdentifier() const override;
    void setExternalIdentifier(const QString &identifier) override;

    KMCalEventBusinessLogic *businessLogic();
    void setBusinessLogic(std::unique_ptr<KMCalEventBusinessLogic> logic);

    void setValue(QStringView key, const QVariant &value) override;

    // Lifecycle and store hooks (KMCalEventLifecycle.cpp).
    static QString DefaultTitle();
    // An alarm may belong to several events; the relationship observer keeps the counters.
    virtual bool _alarmsAreReusedOnMultipleEvents() const { return true; }
    virtual bool _allowKVOCountUpdates() const { return true; }
    void calendarStoreWillInsert(KMCalCalendarStore *store) override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    // The event's alarm records for the next 30 days: stale ones deleted, existing ones moved to
    // the alarm's current firing time, missing ones created.
    void _processLocalNotifications();
    void _setInitialRootItem();
    void cascadeDeleteRecurrenceRule();
    void cacheEndDateIfNecessary();
    km::ostore::ObjectList deletedExceptions() const;
    bool isTemplate() const { return isKindOfEntity(u"KMCalEventTemplate"); }
    bool isEKMirror() const { return isKindOfEntity(u"KMCalEventEK"); }

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void awakeFromRefresh() override;
    void didTurnIntoFault() override;
    void willSave() override;
    void prepareForDeletion() override;
    void relationshipDidChange(const km::ostore::RelationshipChange &change) override;
    virtual void _myWillSave();
    void _myPrepareForDeletion(KMCalCalendarStore *store);
    std::optional<km::Date> durationBaseDate() const override;
    const QSet<QString> &cachedIgnoreSet() const override;

private:
    std::unique_ptr<KMCalEventBusinessLogic> m_businessLogic;
};
