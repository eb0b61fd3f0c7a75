// The Evernote account: notes, their attachments, tags, and projects that stand for notebooks.
// Its attachment folder is "EN-<user name>"; deselected notebooks are removed locally only.
#pragma once

#include "model/KMSyncAccount.h"

class KMSyncAccountEvernote : public KMSyncAccount
{
public:
    QStringList supportedClassType() const override;
    bool knowsSupportedClassTypes() const override { return true; }
    bool supportsNilProject() const override { return false; }
    QString serviceTitle() const override;
    QString shortTitle() const override { return serviceTitle(); }
    QString serviceImage() const override { return QStringLiteral("Evernote-Sync"); }
    QString htmlDescription() const override;
    // "<short title>: <title>", or the short title alone; never the user name.
    QString titleWithAccountName() const override;
    // The shared Evernote session is signed in.
    bool isAuthenticated() const override;
    // Only while the store holds no Evernote account.
    static bool canAddAccountWithStore(KMCalCalendarStore *store);

    bool shouldSyncImages() const { return value(u"syncImagesBool").toBool(); }
    bool shouldUseEvernoteEditor() const { return value(u"useEvernoteEditorBool").toBool(); }

    // "EN-<user name>"; while the account has no user name and that folder is missing, the first
    // "EN-*" folder of the documents folder is adopted and its name taken as the user name.
    QString resourcesDirectory() const override;
    // Removes the attachment folder (only a real folder directly inside the documents folder whose
    // name starts with "EN-"; a symbolic link there is unlinked, never followed) and signs the
    // shared session out.
    void prepareForDeletion() override;

    // Notebook choices: projects to sync, notebooksToSync (empty: all), forceNextSyncType 1 for a
    // notebook new to a non-empty list; deselected notebooks are removed locally.
    void saveProjectsToSync(const QVariantList &choices) override;
    // The projects (only where the account syncs calendars) and their notes, moved to the notes calendar.
    void addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter(const km::ostore::ObjectList &projects,
                                                                         int needsSync,
                                                                         bool resettingCounter) override;
    // Deletes the projects and their notes locally, with no deleted-item records.
    void removeProjectsAndTheirChildren(const km::ostore::ObjectList &projects);
    // The notebooks to offer, on the main queue, as notebook dictionaries (in no defined order).
    void fetchNoteBooksToSyncWithCompletionBlock(std::function<void(const QVariantList &notebooks)> completion);

    static KMSyncAccount *addAccountUsingStore(KMCalCalendarStore *store);

private:
    static void signOutSharedSession();
};
