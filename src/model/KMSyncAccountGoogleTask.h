// The Google Tasks account: tasks and projects (task lists); it admits only its internal task
// calendar and keeps no notes calendar.
#pragma once

#include "model/KMSyncAccount.h"

class KMSyncAccountGoogleTask : public KMSyncAccount
{
public:
    QStringList supportedClassType() const override;
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return false; }
    QString serviceTitle() const override;
    QString shortTitle() const override;
    QString serviceImage() const override { return QStringLiteral("GoogleIcon"); }
    QString htmlDescription() const override;
    // Signed in: a sign-in item is stored under oauthKeychainKey and it can authorise.
    bool isAuthenticated() const override;
    std::optional<km::sync::OIDServiceConfiguration> OIDConfiguration() const override;

    // Only a KMInternalCalendar, and the internal task calendar only while none is the default.
    bool canAddCalendar(const km::ostore::ManagedObject *calendar) const override;
    // The account keeps no notes calendar.
    void validateDefaultNotesCalendar() override;
    // Marks each project's task list as seen now in clientDateStates.
    void excludeProjects(const km::ostore::ObjectList &projects);

    static KMSyncAccount *addAccountUsingStore(KMCalCalendarStore *store);
};
