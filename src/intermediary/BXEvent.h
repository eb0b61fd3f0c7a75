// Snapshot of one calendar event: a store event (a series root, an occurrence row, an exception, a
// mirrored system event) or a system event read directly. Adds the place in a series, meeting
// data, the event's own display profile, deep equality over plain values and the event orders.
// It is also the repeating item the expansion reads (ExpandableEventProtocol).
#pragma once

#include "intermediary/BXAttendee.h"
#include "intermediary/BXCalendarItem.h"
#include "model/EventBusinessLogicProtocol.h"
#include "model/KMCalEventBusinessLogic.h"
#include "platform/syscalendar/EKEvent.h"
#include "recurrence/ExpandableEventProtocol.h"

#include <functional>
#include <memory>

class BXEvent : public BXCalendarItem, public EventBusinessLogicProtocol, public ExpandableEventProtocol {
    BX_SNAPSHOT_CLASS(BXEvent)
public:
    using Ptr = std::shared_ptr<BXEvent>;
    using AttendeeSet = QList<std::shared_ptr<BXAttendee>>;
    // Finds the series event of a system occurrence (the system-calendar bridge registers it).
    using RootEventResolver = std::function<km::syscal::EKEventPtr(const km::syscal::EKEvent &)>;
    static void setRootEventResolver(RootEventResolver resolver);

    BXEvent() = default;

    static Ptr initWithKMCalEvent(ManagedObject *event, bool preFetchRelationships = false)
    {
        return initWithManagedObject<BXEvent>(event, preFetchRelationships);
    }
    // A snapshot read directly from a system event; its root, attendees and organizer are read
    // from it on first use, each once.
    static Ptr initWithEKObject(const km::syscal::EKEvent &event);

    QString CoreDataClass() const override { return QStringLiteral("KMCalEvent"); }
    QString specificCoreDataClass() const override;
    const BXPropertyTable &properties() const override;

    // ---- EventBusinessLogicProtocol ----
    QString externalIdentifier() const override { return BXIntermediaryObject::externalIdentifier(); }
    void setExternalIdentifier(const QString &v) override { BXIntermediaryObject::setExternalIdentifier(v); }
    KMCalEventBusinessLogic &businessLogic() const { return m_businessLogic; }

    // ---- ExpandableEventProtocol ----
    const RecurrenceRuleReadOnlyPropertiesProcotol *expansionRecurrenceRule() const override;
    double expansionStartTime() const override { return startTime(); }
    double expansionEndTime() const override { return endTime(); }
    bool expansionIsAllDay() const override { return isAllDay(); }
    QString expansionDescription() const override { return description(); }

    // ---- series ----
    // The receiver itself outside a series.
    Ptr rootItem() const;
    void setRootItem(const Ptr &root);
    Ptr exceptionRoot() const;
    void setExceptionRoot(const Ptr &root) { m_exceptionRoot = root; }
    bool isDetached() const { return m_isDetached; }
    void setIsDetached(bool on) { m_isDetached = on; }
    std::optional<km::Date> originalOccurrenceDate() const { return m_originalOccurrenceDate; }
    void setOriginalOccurrenceDate(std::optional<km::Date> d) { m_originalOccurrenceDate = d; }
    bool isDeletedException() const { return m_isDeletedException; }
    void setIsDeletedException(bool on) { m_isDeletedException = on; }
    AlmanderID almanderIDOfRootItem() const;
    void setAlmanderIDOfRootItem(const AlmanderID &id);
    AlmanderID almanderIDOfExceptionRoot() const { return m_almanderIDOfExceptionRoot; }
    void setAlmanderIDOfExceptionRoot(const AlmanderID &id) { m_almanderIDOfExceptionRoot = id; }
    std::optional<km::Date> occurrenceCacheStartDate() const { return m_occurrenceCacheStartDate; }
    void setOccurrenceCacheStartDate(std::optional<km::Date> d) { m_occurrenceCacheStartDate = d; }
    std::optional<km::Date> occurrenceCacheEndDate() const { return m_occurrenceCacheEndDate; }
    void setOccurrenceCacheEndDate(std::optional<km::Date> d) { m_occurrenceCacheEndDate = d; }
    // All-day windows are stored in GMT wall-clock form; these read them in the default zone.
    std::optional<km::Date> localOccurrenceCacheStartDate() const;
    std::optional<km::Date> localOccurrenceCacheEndDate() const;

    // ---- plain fields ----
    bool hideETA() const { return m_hideETA; }
    void setHideETA(bool on) { m_hideETA = on; }
    bool isFaceBookEvent() const { return m_isFaceBookEvent; }
    void setIsFaceBookEvent(bool on) { m_isFaceBookEvent = on; }
    std::optional<km::TimeZone> startDateTimeZone() const { return m_startDateTimeZone; }
    void setStartDateTimeZone(const std::optional<km::TimeZone> &z) { m_startDateTimeZone = z; }
    std::optional<km::TimeZone> endDateTimeZone() const { return m_endDateTimeZone; }
    void setEndDateTimeZone(const std::optional<km::TimeZone> &z) { m_endDateTimeZone = z; }
    qint64 meetingSequence() const { return m_meetingSequence; }
    void setMeetingSequence(qint64 v) { m_meetingSequence = v; }
    QString meetingUID() const { return m_meetingUID; }
    void setMeetingUID(const QString &v) { m_meetingUID = v; }
    quint64 participationStatus() const { return m_participationStatus; }
    void setParticipationStatus(quint64 v) { m_participationStatus = v; }
    bool hasAttendee() const { return m_hasAttendee; }
    void setHasAttendee(bool on) { m_hasAttendee = on; }
    qint64 busyStatus() const { return m_busyStatus; } // busy 0, free 1, tentative 2, unavailable 3
    void setBusyStatus(qint64 v) { m_busyStatus = v; }
    qint64 eventStatus() const { return m_eventStatus; }
    void setEventStatus(qint64 v) { m_eventStatus = v; }

    // ---- meeting (filled lazily) ----
    AttendeeSet attendees() const;
    void setAttendees(const AttendeeSet &a) { m_attendees = a; }
    std::shared_ptr<BXAttendee> organizer() const;
    void setOrganizer(const std::shared_ptr<BXAttendee> &o) { m_organizer = o; }
    QString ekBirthdayIdentifier() const;
    bool currentUserHasOrganizerPrivileges() const;
    bool _currentUserHasOrganizerPrivilegesKM() const;
    bool _currentUserHasOrganizerPrivilegesEK() const;
    // The user's own "name" and "email" for this event.
    QVariantMap userInfo() const;

    // ---- derived ----
    bool isPartOfRecurringSeries() const { return hasRecurrence() || m_isDetached; }
    bool isRootEvent() const;
    bool isEditable() const;
    bool isAllDayOrMultiDay() const;
    bool isTravelEvent() const;
    bool isBirthdayEvent() const;

    // ---- display profile (settings unused) ----
    std::optional<QVariantMap> allDayItemProfileStartEndTimesWithSettings(quint32 settings) const override;
    std::optional<QVariantMap> timedItemProfileStartEndTimesWithSettings(quint32 settings, qint32 minDuration,
                                                                        std::optional<km::Date> displayDate) const override;

    // Plain values only; never fills relationships.
    bool isFullyEqualTo(const BXEvent &other) const;
    int compare(const BXEvent &other) const;
    int compareStartTimeWithBXEvent(const BXEvent &other) const { return compare(other); }

    // EventKit readers, each once per snapshot.
    void _cacheOrganizerFromEKEvent(const km::syscal::EKEvent *event) const;
    void _cacheEKAttendeesFromEKEvent(const km::syscal::EKEvent *event) const;
    void _cacheEKRootItemFromEKEvent(const km::syscal::EKEvent *event) const;

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object) override;
    void _doFireRelationshipFaultWithEKObject() override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;
    ManagedObject *_insertManagedObjectUsingStore(KMCalCalendarStore *store, bool applyUID) override;
    const km::syscal::EKCalendarItem *ekCalendarItem() const override { return m_ekEvent.get(); }

private:
    Ptr self() const;
    void _initializeWithPropertiesFromEKEvent(const km::syscal::EKEvent &event);
    void applyAttendees(ManagedObject *event, bool includingUID, KMCalCalendarStore *store);

    Ptr m_rootItem;
    bool m_rootIsSelf = false; // the root is the receiver: kept as a flag, never as a cycle
    Ptr m_exceptionRoot;
    bool m_isDetached = false;
    std::optional<km::Date> m_originalOccurrenceDate;
    bool m_isDeletedException = false;
    // Read by few callers: made from the root's parts on first use (under identityMutex()).
    DeferredAlmanderID m_almanderIDOfRootItem;
    AlmanderID m_almanderIDOfExceptionRoot;
    std::optional<km::Date> m_occurrenceCacheStartDate;
    std::optional<km::Date> m_occurrenceCacheEndDate;
    bool m_hideETA = false;
    bool m_isFaceBookEvent = false;
    std::optional<km::TimeZone> m_startDateTimeZone;
    std::optional<km::TimeZone> m_endDateTimeZone;
    qint64 m_meetingSequence = 0;
    QString m_meetingUID;
    quint64 m_participationStatus = 0;
    bool m_hasAttendee = false;
    qint64 m_busyStatus = 0;
    qint64 m_eventStatus = 0;
    mutable bool m_ekOrganizerCached = false;
    mutable bool m_ekAttendeeCached = false;
    mutable bool m_ekRootItemCached = false;
    mutable AttendeeSet m_attendees;
    mutable std::shared_ptr<BXAttendee> m_organizer;
    QString m_ekBirthdayIdentifier;
    // Held in place: it keeps only the pointer back to the snapshot.
    mutable KMCalEventBusinessLogic m_businessLogic{this};
    // The system event of a snapshot read directly from one.
    std::shared_ptr<const km::syscal::EKEvent> m_ekEvent;
};

using BXEventPtr = std::shared_ptr<BXEvent>;

// The list orders of events: -1, 0 or +1. All-day first (or all-day and multi-day first), then by
// start (less than a second apart counts as together), the longer first, then by title within one
// calendar, else by calendar title.
int compareBXEventsByStartTime(const BXEvent &a, const BXEvent &b);
int compareBXEventsAllDayOrMultiDayFirst(const BXEvent &a, const BXEvent &b);
