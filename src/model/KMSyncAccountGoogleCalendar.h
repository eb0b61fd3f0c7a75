// The Google Calendar account: calendars, events and exceptions. It keeps no default task or notes
// calendar; calendars the user takes out of sync are remembered as excluded (no deleted items).
#pragma once

#include "model/KMSyncAccount.h"

class KMSyncAccountGoogleCalendar : public KMSyncAccount
{
public:
    QStringList supportedClassType() const override;
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return false; }
    bool _generateDeletedItemOnRemovalOfCalendarFromSync() const override { return false; }
    QString serviceTitle() const override;
    QString shortTitle() const override;
    QString serviceImage() const override { return QStringLiteral("GoogleIcon"); }
    QString htmlDescription() const override;

    void validateDefaultTaskCalendar() override;
    void validateDefaultNotesCalendar() override;
    // 0 to 4 and their names ("None", "Web Alert", "Email", "Text Message", "Calendar Default").
    static const QList<int> &alarmTypes();
    static const QStringList &alarmTypeNames();

    // The base's choice; the deselected calendars become excludedCalendars and leave the date states.
    void saveCalendarsToSync(const QVariantList &choices) override;
    void removeDateStatesForCalendars(const QStringList &remoteIDs);
    void excludeCalendarFromSync(const QString &remoteID);
    // Read-only, synced by a Google Calendar account, and a subscription or a remote id with one of
    // the service's read-only suffixes (setting "KMGoogleCalendarReadOnlyCalendarSuffixes").
    static bool isSubscribedCalendar(const km::ostore::ManagedObject *calendar);

    static KMSyncAccount *addAccountUsingStore(KMCalCalendarStore *store);
};
