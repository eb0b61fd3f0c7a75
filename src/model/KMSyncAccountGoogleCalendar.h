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
    // Signed in: a sign-in item is stored under oauthKeychainKey and it can authorise.
    bool isAuthenticated() const override;
    std::optional<km::sync::OIDServiceConfiguration> OIDConfiguration() const override;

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
    // The calendars to offer, on the main queue: the eligible local ones, then those of the
    // service's list (fetched first) that are not among them, selected unless excluded.
    void fetchCalendarsToSyncWithCompletionBlock(std::function<void(const QVariantList &calendars)> completion);

    static KMSyncAccount *addAccountUsingStore(KMCalCalendarStore *store);
};
