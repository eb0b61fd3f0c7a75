// The calendar event entity. Stored dates are the `…Internal` attributes; the transient startDate,
// endDate and occurrenceDate are derived from them. An all-day event stores the wall-clock reading
// of its day boundaries taken as GMT, so it keeps its days across a time-zone change. Set isAllDay
// before the dates: the date setters look at it.
#pragma once

#include "model/EventBusinessLogicProtocol.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalEventBusinessLogic.h"
#include "platform/base/Error.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

class AlmanderID;
class ICCalendar;
class ICEvent;
class KMCalAttendee;
namespace km::syscal {
class EKEvent;
}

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
    virtual std::optional<km::Date> effectiveOccurrenceDate() const;
    virtual bool isDetached() const { return false; }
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

    // Queries and display texts (KMCalEventQueries.cpp).
    bool occursBetweenDateAndDate(km::Date start, km::Date end, bool includingRepeatingEvents = true);
    bool occursBetweenTimesAnd(double start, double end, bool includingRepeatingEvents = true);
    // All-day, or the occurrence and the end minus one second fall on different days of the
    // calendar's zone.
    bool isAllDayOrMultiDay() const;
    bool isFaceBookEvent() const;
    bool isTravelEvent() const;
    bool isGoogleEvent() const;
    // The user as this event's account knows them: "name" and "email", never missing.
    QVariantMap userInfo() const;
    KMCalAttendee *attendeeForParticipationStatus() const;
    std::optional<qint64> participationStatus() const;
    void setParticipationStatus(std::optional<qint64> status);
    bool currentUserHasOrganizerPrivileges() const;
    // Display styles 0 none .. 4 full; the store may be null.
    QString presentableEventDateStringInStyle(int style, bool useRelative, KMCalCalendarStore *store) const;
    // The whole days the event covers; the settings are not used.
    QVariantMap allDayItemProfileStartEndTimesWithSettings(quint32 settings) const;
    // The slice of the day of displayTime the event covers; nullopt when it does not touch the
    // day. minDuration in minutes; the settings are not used.
    std::optional<QVariantMap> itemProfileStartEndTimesWithSettings(quint32 settings, qint64 minDuration,
                                                                   double displayTime) const;
    // The list order: all-day first, then by occurrence (less than a second apart counts as equal),
    // the later end first, then by title within a calendar, else by calendar title. The order is
    // not transitive, so lists are sorted with sortEvents (a stable merge).
    int compare(const KMCalEvent *other) const;
    static int compareEvents(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b);
    // The same with isAllDayOrMultiDay in the first step.
    static int compareEventsAllDayOrMultiDayFirst(const km::ostore::ManagedObject *a,
                                                  const km::ostore::ManagedObject *b);
    static void sortEvents(km::ostore::ObjectList &events, bool allDayOrMultiDayFirst = false);

    // Creation and copies (KMCalEventCreation.cpp). The entity may be a subclass such as the
    // template; a system calendar gives a mirror (a template keeps the calendar's identifier).
    static KMCalEvent *eventWithDefaultsUsingCalendar(km::ostore::ManagedObject *calendar, double referenceTime,
                                                      bool useExactTime, KMCalCalendarStore *store,
                                                      const QString &entity = QStringLiteral("KMCalEvent"));
    // The zones of the user's travel as start and end zones, when the registered travel assist
    // says they apply to this event's calendar and times.
    void applyTravelAssistUsingStore(KMCalCalendarStore *store);
    // Quick entry (KMCalEventQuickEntry.cpp): a new event of the default store (not saved) from a
    // typed sentence, the fields the parser recognised filled in over the defaults. A reference time
    // of 0 or the distant future means now.
    static KMCalEvent *eventFromNLPStringReferenceTime(const QString &text, double referenceTime);
    static KMCalEvent *eventFromNLPString(const QString &text);
    // A new event on the store's default event calendar with the system event's values. A rule
    // the model cannot hold leaves the event without repetition; the reason is logged.
    static KMCalEvent *eventFromEKEvent(const km::syscal::EKEvent &source, KMCalCalendarStore *store);
    void copyEventDataFromEvent(KMCalEvent *source, bool skipCalendar = false);
    // A single event at the receiver's occurrence, copied from its series root.
    KMCalEvent *duplicateEventUsingStore(KMCalCalendarStore *store);
    // The iCalendar file of a dragged event written into the drop folder under a file name made
    // from its title (never replacing a file, never outside the folder); the path, or null.
    static QString PromiseFileURLForAlmanderID(const AlmanderID &identifier, const QString &dropFolder);
    // The same text written to the given file; false when nothing was written.
    static bool WritePromisedFileForAlmanderIDToPath(const AlmanderID &identifier, const QString &path);
    // The file name a dragged event with this title gets: one name, separators replaced.
    static QString draggedFileNameForTitle(const QString &title);

    // Series members: the series' exceptions (occurrences and exceptions answer their root's).
    virtual km::ostore::ObjectList exceptions() const;

    // iCalendar import (KMCalEventICalImport.cpp). Nothing is saved; errors are "ICSImport" ones.
    // What the local-event argument of the import means.
    enum class LocalEvent { Given, LookUp, MakeNew };
    // The VEVENT applied to the local event (LocalEvent::Given), to the one found by UID (LookUp),
    // or to a new event unless it is an exception (MakeNew; an exception is still looked up). The
    // lookup is limited to localCalendar's events when one is given, else to editable calendars.
    // Answers the imported event, the local event unchanged when the VEVENT is older, or null.
    static KMCalEvent *eventFromICEvent(const std::shared_ptr<ICEvent> &icEvent, const ICCalendar *icCalendar,
                                        LocalEvent mode, KMCalEvent *localEvent,
                                        km::ostore::ManagedObject *localCalendar, KMCalCalendarStore *store,
                                        km::Error *error);
    // The first VEVENT of a UTF-8 file imported into the default store; null (no error) for a
    // file that is empty, unreadable, no iCalendar or without VEVENT.
    static KMCalEvent *eventFromICSFile(const QString &path, km::Error *error);
    // Fills the event from the VEVENT; the VEVENT gets the default start and end it lacks.
    static km::Error populateEventFromICEvent(KMCalEvent *event, ICEvent *icEvent, const ICCalendar *icCalendar);
    // A REPLY's participation status set on the matching attendees of a meeting the user organizes.
    static bool handleReplyInICEvent(const ICEvent *icEvent, const ICCalendar *icCalendar, KMCalEvent *localEvent,
                                     km::Error *error);
    // The event of the VEVENT's UID, plain events only, among calendar's events or, without one,
    // those of editable calendars. For an exception: that event when it repeats, else the one of
    // the standalone-exception UID.
    static KMCalEvent *findLocalEventForICEvent(const ICEvent *icEvent, KMCalCalendarStore *store,
                                                const km::ostore::ManagedObject *calendar = nullptr);
    // The UID, or for an exception "UID~~date" (yyyyMMdd for a date start, else yyyyMMdd'T'HHmmss'Z').
    static QString standaloneExceptionUIDForICEvent(const ICEvent *icEvent);

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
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
