// The event editor: loads an event (stored, new at a time, or new from an item snapshot) into the
// editor values, keeps the calendar pop-up and the calendar-dependent values (availability,
// account type, zones, option states) in step, binds the time, status and attendee panes, and
// asks which occurrences a calendar or repeat change of a series applies to while editing.
//
//   auto *editor = new KMDEventEditorController;
//   editor->loadViewIfNeeded();
//   editor->setDelegate(host);
//   editor->setupEditorWithEvent(event);
#pragma once

#include "editors/KMDCalendarItemEditorController.h"
#include "editors/KMDCalendarSelector.h"
#include "platform/base/Error.h"
#include "store/AlmanderID.h"

#include <QHash>
#include <QVariant>
#include <memory>

class BXCalendarItem;
class KMCalCalendarStore;
class KMCalEvent;
class KMCalRecurrenceRule;
class KMTemplate;

namespace km::ostore {
class ManagedObject;
}

class KMDEventEditorController : public KMDCalendarItemEditorController, public CalendarSelectorDelegate {
    Q_OBJECT
    Q_PROPERTY(QString startDateTimeZone READ startDateTimeZone WRITE setStartDateTimeZone NOTIFY startDateTimeZoneChanged)
    Q_PROPERTY(QString endDateTimeZone READ endDateTimeZone WRITE setEndDateTimeZone NOTIFY endDateTimeZoneChanged)
    Q_PROPERTY(bool isException READ isException WRITE setIsException NOTIFY isExceptionChanged)
    Q_PROPERTY(uint calendarAvailabilityMask READ calendarAvailabilityMask WRITE setCalendarAvailabilityMask NOTIFY calendarAvailabilityMaskChanged)
    Q_PROPERTY(bool _busyStatusWasExplicitlySet READ busyStatusWasExplicitlySet WRITE setBusyStatusWasExplicitlySet NOTIFY busyStatusWasExplicitlySetChanged)
    Q_PROPERTY(QVariantList attendees READ attendees WRITE setAttendees NOTIFY attendeesChanged)
    Q_PROPERTY(QVariant meetingOrganizer READ meetingOrganizer WRITE setMeetingOrganizer NOTIFY meetingOrganizerChanged)
    Q_PROPERTY(qint64 accountType READ accountType WRITE setEventAccountType NOTIFY accountTypeChanged)
    Q_PROPERTY(QVariant calendarID READ calendarIDValue WRITE setCalendarIDValue NOTIFY calendarIDChanged)
public:
    // The reference time of a new event that has none.
    static constexpr double kDistantFuture = 6.3113904e10;
    static constexpr uint kAllAvailabilities = 15;

    explicit KMDEventEditorController(QWidget *parent = nullptr);
    ~KMDEventEditorController() override;

    // NO for events of a system birthday calendar or the travel calendar, non-editable items and non-events.
    static bool EditorSupportsItem(const km::ostore::ManagedObject *item);

    void setupEditorWithEvent(KMCalEvent *event);
    void setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date referenceTime, bool useExactTime) override;
    void setupEditorWithNewBXCalendarItem(const std::shared_ptr<BXCalendarItem> &item);

    // ---- base hooks ----
    SubEditorViewController *timeChooserController() override;
    QList<SubEditorSectionInfo> allSubEditors() const override;
    QStringList _sectionsRequiredForCurrentInfo() const override;
    bool enableSubEditorOptionAtIndex(int index) override;
    QString toolTipForSubEditorOptionAtIndex(int index) override;
    QString expandedSubEditorPreferenceKey() const override { return QStringLiteral("KMDEditorEventFields"); }
    std::optional<KMFetchRequest> triggerFetchRequest() const override;

    // ---- calendar ----
    void calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *selector, const AlmanderID &identifier) override;
    void _updateCalendarList();
    KMDCalendarSelector *calendarSelector() const { return m_calendarSelector.get(); }

    // ---- observation of a repeating event ----
    void startKVOMonitoring();
    void stopKVOMonitoring();
    bool kvoMonitoringEnabled() const { return m_kvoMonitoringEnabled; }

    // ---- values ----
    QString startDateTimeZone() const { return m_startZone; }
    void setStartDateTimeZone(const QString &zone);
    QString endDateTimeZone() const { return m_endZone; }
    void setEndDateTimeZone(const QString &zone);
    bool isException() const { return m_isException; }
    void setIsException(bool on);
    bool isRootEvent() const { return m_isRootEvent; }
    uint calendarAvailabilityMask() const { return m_availabilityMask; }
    void setCalendarAvailabilityMask(uint mask);
    bool busyStatusWasExplicitlySet() const { return m_busyStatusWasExplicitlySet; }
    void setBusyStatusWasExplicitlySet(bool on);
    // One map per attendee: "name", "email", "address", "status".
    QVariantList attendees() const { return m_attendees; }
    void setAttendees(const QVariantList &attendees);
    QVariant meetingOrganizer() const { return m_organizer; }
    void setMeetingOrganizer(const QVariant &organizer);
    std::optional<QVariantList> originalEKAttendees() const { return m_originalEKAttendees; }
    void setEventAccountType(qint64 type);
    const AlmanderID &calendarID() const { return m_calendarID; }
    void setCalendarID(const AlmanderID &identifier);
    QVariant calendarIDValue() const { return QVariant::fromValue(m_calendarID); }
    void setCalendarIDValue(const QVariant &value) { setCalendarID(value.value<AlmanderID>()); }
    QString calendarTitle() const { return m_calendarTitle; }
    QColor calendarColor() const { return m_calendarColor; }
    qint64 spanOfChanges() const { return m_spanOfChanges; }
    void setSpanOfChanges(qint64 span) { m_spanOfChanges = span; }
    bool eventOriginallyHadRecurrence() const { return m_eventOriginallyHadRecurrence; }
    bool eventOriginallyHadAttendees() const { return m_eventOriginallyHadAttendees; }
    double originalReferenceTime() const { return m_originalReferenceTime; }
    bool originallyRequiredExactTime() const { return m_originallyRequiredExactTime; }
    std::shared_ptr<BXCalendarItem> originalCalendarItem() const { return m_originalCalendarItem; }

    // For a new event without a picked busy status: all-day gives free, timed gives busy.
    void setIsAllDay(bool allDay) override;

    // ---- change detection and saving ----
    bool _changesHaveBeenMade() override;
    bool _editorValuesAreDifferentThanEvent(KMCalEvent *event);
    // Same count, every editor attendee found by "almanderID" among the stored ones.
    bool _editorAttendeesAreSameAsCalendarItemAttendees(const km::ostore::ObjectList &attendees) const;
    // NO keeps the editor open with its values (a cancelled question, a failed save, a save running).
    bool saveEditorChanges() override;
    void _editorWillCloseWithoutSaving() override;
    // A system event's root loaded in its temporary store; an own event's rootItem.
    static KMCalEvent *getRootEvent(KMCalEvent *event);
    // A new event on the calendar of the other kind in place of the event's series (deleted for all
    // occurrences); nothing saved.
    static KMCalEvent *TransitionBetweenKMAndEKForEventToCalendarIDUseTempStoreIfNecessaryCopyAllProperties(
        KMCalEvent *event, const AlmanderID &calendarID, KMCalCalendarStore *store, bool copyAllProperties);
    // Moves a stored event (its series) to the calendar; an error when a save failed (both rolled back).
    static km::Error SetCalendarIDForEventID(const AlmanderID &calendarID, const AlmanderID &eventID);

    // ---- templates ----
    void applyTemplate(KMTemplate *templ) override;

signals:
    void startDateTimeZoneChanged();
    void endDateTimeZoneChanged();
    void isExceptionChanged();
    void calendarAvailabilityMaskChanged();
    void busyStatusWasExplicitlySetChanged();
    void attendeesChanged();
    void meetingOrganizerChanged();
    void accountTypeChanged();
    void calendarIDChanged();

protected:
    void _initialAwakeSetup() override;
    void _updateAllBindingsAddBinding(bool add) override;

private:
    void loadEvent(KMCalEvent *event);
    void refreshOptions();
    void fillCalendarPopUp();
    void observedKeyChanged(const char *key);
    QVariant monitoredValue(const char *key) const;
    void snapshotMonitoredValues();
    bool isEKCalendarID(const AlmanderID &identifier) const;
    void _notifyAttendeesForEvent(KMCalEvent *event);
    void sendDidUpdate(KMCalEvent *event, bool changesOccurrences, const km::Error &error);
    // ---- the steps of a save (…Saving) ----
    struct SaveRun;
    void tellHostWillUpdate(KMCalEvent *event);
    bool openEventToSave(SaveRun &save);
    bool abandonSave(SaveRun &save, const QString &why, bool rollBack);
    void moveEventToSelectedCalendar(SaveRun &save);
    void moveEventWithinItsKind(SaveRun &save);
    void moveEventAcrossKinds(SaveRun &save);
    bool askSpanOfChanges(SaveRun &save);
    bool findEventAgainAfterQuestion(SaveRun &save);
    bool askWhetherToNotifyAttendees(SaveRun &save);
    void rollBackSave(SaveRun &save);
    void releaseSaveStores(SaveRun &save, bool workingStoresToo);
    bool cancelSave(SaveRun &save);
    void writeEventTimes(SaveRun &save);
    void writeEventEnd(SaveRun &save);
    void writeEventTimeZones(SaveRun &save);
    void writeEventDetails(SaveRun &save);
    void writeEventPeople(SaveRun &save);
    void writeEventRecurrence(SaveRun &save);
    void writeEventRecurrenceEnd(SaveRun &save, KMCalRecurrenceRule *rule);
    void decideWhetherOccurrencesChange(SaveRun &save);
    km::Error storeEventChanges(SaveRun &save);
    bool failSave(SaveRun &save, const km::Error &error, bool beforeCommit = false);
    bool finishEventSave(SaveRun &save);
    void rebuildTemplatesMenu() override;

    bool m_rollingBackKVOChange = false;
    bool m_willRollBackKVOChange = false;
    bool m_calendarRollBackPending = false;
    std::shared_ptr<BXCalendarItem> m_originalCalendarItem;
    double m_originalReferenceTime = kDistantFuture;
    bool m_originallyRequiredExactTime = false;
    bool m_eventOriginallyHadRecurrence = false;
    bool m_eventOriginallyHadAttendees = false;
    bool m_isException = false;
    bool m_isRootEvent = false;
    bool m_kvoMonitoringEnabled = false;
    bool m_busyStatusWasExplicitlySet = false;
    QString m_startZone;
    QString m_endZone;
    QString m_calendarTitle;
    QColor m_calendarColor;
    AlmanderID m_calendarID;
    uint m_availabilityMask = 0;
    QVariantList m_attendees;
    QVariant m_organizer;
    std::optional<QVariantList> m_originalEKAttendees;
    std::unique_ptr<KMDCalendarSelector> m_calendarSelector;
    qint64 m_spanOfChanges = -1;
    std::shared_ptr<BXCalendarItem> m_bxCalendarItem;
    QHash<QByteArray, QVariant> m_monitoredValues;
    QList<QMetaObject::Connection> m_monitorConnections;
};
