// The mirror of one system event instance (a single event, one occurrence of a series, or a
// detached occurrence). The row keeps the core values and the presence of related data; the
// organizer, attendees, alarms, notes and rule are copied on demand (relatedPropertiesAreCached).
// Values the system event cannot carry (icon, item colour, hideETA) live in the extra-data cache
// under the safe identifier. Rows never take part in account sync. A row is used on its context's
// thread; the system event is looked up there in the registered controller's event store.
#pragma once

#include "model/KMCalEvent.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/syscalendar/EKEvent.h"

#include <QHash>
#include <QList>
#include <optional>

class KMCalTemporaryCalendarStore;
namespace km::syscal {
class EKEventStore;
}

class KMCalEventEK : public KMCalEvent {
public:
    // Registers the class for the "KMCalEventEK" entity (after the data model's own classes).
    static void registerEntityClass();
    // A KMCalEventEK outside the default store's context.
    static bool isTemporaryObject(const km::ostore::ManagedObject *object);

    bool relatedPropertiesAreCached() const { return value(u"relatedPropertiesAreCached").toBool(); }
    void setRelatedPropertiesAreCached(bool cached) { setValue(u"relatedPropertiesAreCached", cached); }

    // ---- from the system event into the row ----
    // Sets the identifier; holds a new event and copies its core values.
    void copyDataFromEkEvent(const km::syscal::EKEventPtr &event);
    // True when the core values were copied again because they differed.
    bool updateDataIfNecessaryFromEkEvent(const km::syscal::EKEventPtr &event);
    void _updateCoreDataPropertiesFromEK();
    bool _coreDataPropertiesNeedUpdating() const;

    // ---- related data ----
    bool cacheRelatedData();
    void flushRelatedDataCache();
    bool propertyChangedSinceBeingCached(const QString &property) const;
    QString _cacheDescriptionForProperty(const QString &property) const;
    bool kmAttendeesAreSameAsEkAttendees(const QList<km::syscal::EKParticipant> &participants) const;
    bool kmAlarmsAreSameAsEkAlarms(const QList<km::syscal::EKAlarm> &alarms) const;

    // ---- the system event ----
    km::syscal::EKEventPtr ekEvent();
    const km::syscal::EKEventPtr &heldEKEvent() const { return m_ekEvent; }
    bool refreshEKEvent();
    bool ekObjectIsStale() const;
    std::optional<km::Date> timeEKObjectCached() const { return m_timeEKObjectCached; }
    void setTimeEKObjectCached(std::optional<km::Date> time) { m_timeEKObjectCached = time; }

    // ---- lookups of rows and roots ----
    static KMCalEventEK *kmCalEventEKForCalendarIdentifierOnDateForStore(const QString &identifier, km::Date date,
                                                                        KMCalCalendarStore *store);
    // The earliest cached instance of the series, else the row itself.
    km::ostore::ManagedObject *realRootItem();
    KMCalEventEK *rootEKEventUsingTempStore(KMCalTemporaryCalendarStore *store);
    // The start of the series' first event in the system store.
    std::optional<km::Date> rootStartDate();

    // ---- back into the system store ----
    // Writes the row's values into its system event (a new one when none is found) with the span;
    // false with *error on failure, the row keeping its values.
    bool saveChangesToEKStoreSpanCommit(km::syscal::EKEventStore *store, int span, bool commit, km::Error *error);
    QList<km::syscal::EKAlarm> ekAlarms() const;
    int ekAvailability() const;
    QString locationWithProperties() const;
    QString adjustedTitleForEKEvent(const km::syscal::EKEvent &event) const { return event.title(); }

    // ---- behaviours that differ from the program's own events ----
    bool participantIsCurrentUser(const km::syscal::EKParticipant &participant) const
    {
        return participant.isCurrentUser;
    }
    bool isDetached() const override { return value(u"meetingSequence").toLongLong() == 1; }
    bool _alarmsAreReusedOnMultipleEvents() const override { return false; }
    bool _allowKVOCountUpdates() const override { return relatedPropertiesAreCached(); }
    void _fixRecurrenceRule(km::ostore::ManagedObject *) override {}
    bool currentUserHasOrganizerPrivileges();
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override { return {}; }
    bool shouldUpdateSyncInfoRecordsOnSave() const override { return false; }

protected:
    void awakeFromInsert() override;
    void didTurnIntoFault() override;
    void prepareForDeletion() override;
    void _myWillSave() override;

    // The fields both this program and other programs edit, in the system store's terms: the
    // row's current values, or the ones last saved (= last read from the file, since rows are
    // kept current with the files), and a system event's.
    struct SharedFields {
        QString title, location, url;
        bool allDay = false;
        double start = 0, end = 0;
        int availability = 0;
    };
    SharedFields sharedFields(bool committed) const;
    static SharedFields sharedFieldsOf(const km::syscal::EKEvent &event);

private:
    KMCalCalendarStore *owningStore() const;
    KMCalEventBusinessLogic::EKEventValues valuesOf(const km::syscal::EKEvent &event) const;
    km::syscal::EKEventPtr findRecurringEKEvent();
    // The system store's first event of this row's series (its file's master).
    km::syscal::EKEventPtr seriesFirstEvent();
    void deleteRelated(const QString &key);
    // The row takes these shared fields ("title", "location", "dates", "availability", "url")
    // from the system event.
    void takeSharedFieldsFromFile(const km::syscal::EKEvent &event, const QStringList &fields);
    // Steps of saveChangesToEKStoreSpanCommit.
    km::syscal::EKEventPtr workingEvent(km::syscal::EKEventStore *store, bool inserted, const QStringList &changed,
                                        bool *isNew);
    void writeRecurrenceRules(km::syscal::EKEvent &working, bool isNew);
    void takeSavedEvent(const km::syscal::EKEventPtr &working, int usedSpan, bool commit, const QStringList &taken,
                        const QStringList &conflicts);
    void writeExtraValues(const km::syscal::EKEvent &working, const QStringList &changed, bool inserted);

    km::syscal::EKEventPtr m_ekEvent;
    std::optional<km::Date> m_timeEKObjectCached;
    QHash<QString, QString> m_cachedDescriptions;
};
