/*
 * Implements the Evernote account: its attachment folder, the choice of notebooks, and the local
 * projects and notes that follow from that choice. Saving a choice splits it into selected and
 * deselected projects, stores the notebook list, creates sync records for the selected side,
 * deletes the deselected side locally, and then saves the store. The user name ties the account to
 * its folder, since the folder name is "EN-" plus that name; both the folder lookup and the
 * clean-up before deletion depend on it. In the removal path, sync records have to go before the
 * objects they describe.
 */
#include "model/KMSyncAccountEvernote.h"

#include "foundation/FileManagerExpanded.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountAdding.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

QStringList KMSyncAccountEvernote::supportedClassType() const
{
    static const QStringList classes{QStringLiteral("KMCalNote"), QStringLiteral("KMCalAttachmentInfo"),
                                     QStringLiteral("KMTag"), QStringLiteral("KMProject")};
    return classes;
}

QString KMSyncAccountEvernote::serviceTitle() const
{
    return KMLocalizedString(QStringLiteral("Evernote"));
}

QString KMSyncAccountEvernote::htmlDescription() const
{
    return KMLocalizedString(QStringLiteral("EvernoteDescription"));
}

QString KMSyncAccountEvernote::titleWithAccountName() const
{
    const QString title = value(u"title").toString();
    return title.isEmpty() ? shortTitle() : QStringLiteral("%1: %2").arg(shortTitle(), title);
}

bool KMSyncAccountEvernote::canAddAccountWithStore(KMCalCalendarStore *store)
{
    if (!store)
        return false;
    KMFetchRequest request(QStringLiteral("KMSyncAccountEvernote"));
    // Counts rows of exactly this entity, so an account of a derived entity would not block adding
    // one.
    request.includesSubentities = false;
    return KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &request) == 0;
}

QString KMSyncAccountEvernote::resourcesDirectory() const
{
    // canonicalFilePath is empty when the folder does not exist, and adoption is then skipped.
    const QString docs = QFileInfo(almanderDocumentsDirectory()).canonicalFilePath();
    // Adopting another folder rewrites the user name, which makes the next sync a first sync: only
    // an account without a user name adopts one.
    if (!docs.isEmpty() && username().isEmpty()) {
        // Sorting by name makes the pick repeatable when several folders match, and symbolic links
        // are left out so that a linked folder is not adopted.
        const QStringList found =
            QDir(docs).entryList({QStringLiteral("EN-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                 QDir::Name);
        for (const QString &name : found) {
            // The pattern also matches a bare "EN-", which has three characters and would give an
            // empty user name.
            if (name == u"EN-(null)" || name.size() <= 3)
                continue;
            KM_LOG_WARN(QStringLiteral("KMSyncAccountEvernote fixed the resource Directory: %1").arg(name));
            // This getter can change the account: for "EN-anna" it stores "anna" as the user name.
            // It happens before the base call below, so that call already sees the adopted name.
            const_cast<KMSyncAccountEvernote *>(this)->setUsername(name.mid(3));
            break;
        }
    }
    return KMSyncAccount::resourcesDirectory();
}

void KMSyncAccountEvernote::prepareForDeletion()
{
    const QString docs = QFileInfo(almanderDocumentsDirectory()).canonicalFilePath();
    const QString name = ResourcesFolderName(QStringLiteral("EN-"), username());
    const QString path = docs + u'/' + name;
    const QFileInfo info(path);
    // These checks keep the recursive delete inside the documents folder. An empty docs would turn
    // the path into "/EN-..." at the file system root, and a slash in the name could lead into
    // another folder.
    if (!docs.isEmpty() && name.startsWith(u"EN-") && !name.contains(u'/')) {
        // The link test has to come first, because isDir follows links and would also be true for
        // a link to a folder.
        if (info.isSymLink())
            QFile::remove(path);
        else if (info.isDir() && info.canonicalPath() == docs)
            QDir(path).removeRecursively();
    }
    signOutSharedSession();
    KMSyncAccount::prepareForDeletion();
}

void KMSyncAccountEvernote::saveProjectsToSync(const QVariantList &choices)
{
    ObjectList selected, removed;
    QStringList selectedGUIDs;
    for (const QVariant &c : choices) {
        const QVariantMap choice = c.toMap();
        ManagedObject *project = objectForChoice(choice, u"KMProject");
        if (choice.value(QStringLiteral("selected")).toBool()) {
            if (project)
                selected << ObjectRef<>(project);
            // The uid is kept even when the choice has no local project, so a notebook known only
            // by its uid still counts as selected. Repeated uids are dropped, which matters for
            // the count compared below.
            const QString guid = choice.value(QStringLiteral("uid")).toString();
            if (!guid.isEmpty() && !selectedGUIDs.contains(guid))
                selectedGUIDs << guid;
        } else if (project) {
            removed << ObjectRef<>(project);
        }
    }
    setToMany(u"projects", selected);
    KMCalCalendarStore *store = accountStore();
    // Read before the list is overwritten, since the check for newly added notebooks needs the
    // earlier value.
    const QStringList old = value(u"notebooksToSync").toStringList();
    const qsizetype eligible = KMProject::eligibleProjectsToSyncWithAccountUsingStore(this, store).size();
    // With three eligible projects, three selected uids store an empty list, which stands for all
    // notebooks; two selected uids store those two.
    if (eligible == selectedGUIDs.size()) {
        setValue(u"notebooksToSync", QStringList());
    } else {
        setValue(u"notebooksToSync", selectedGUIDs);
        // An empty old list meant every notebook was synced already, so nothing can be new. Going
        // from [A] to [A, B] sets the type to 1, while going from [A, B] to [A] leaves it alone.
        if (!old.isEmpty())
            for (const QString &guid : selectedGUIDs)
                if (!old.contains(guid)) {
                    setForceNextSyncType(1);
                    break;
                }
    }
    addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter(selected, 2, false);
    removeProjectsAndTheirChildren(removed);
    if (store)
        store->saveChanges();
}

void KMSyncAccountEvernote::addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter(
    const ObjectList &projects, int needsSync, bool resettingCounter)
{
    // The reset is done once, with an empty list. The calls below pass false so that they do not
    // reset again for every project or note.
    if (resettingCounter)
        addSyncInfoForObjectsNeedsSyncResettingCounter({}, needsSync, true);
    if (supportsClass(QStringLiteral("KMCalCalendar")))
        addSyncInfoForObjectsNeedsSyncResettingCounter(projects, needsSync, false);
    ManagedObject *notesCalendar = toOne(u"defaultNotesCalendar");
    for (const ObjectRef<> &project : projects) {
        if (!project || project->isDeleted())
            continue;
        for (const ObjectRef<> &note : sortedByURI(project->toMany(u"calNotes"))) {
            addSyncInfoForCalendarItemsAndTheirChildrenNeedsSyncResettingCounter({note}, 2, false);
            if (notesCalendar)
                note->setToOne(u"calendar", notesCalendar);
        }
    }
}

void KMSyncAccountEvernote::removeProjectsAndTheirChildren(const ObjectList &projects)
{
    for (const ObjectRef<> &project : projects) {
        if (!project || project->isDeleted())
            continue;
        // The notes are collected before anything is deleted, and their sync records are removed
        // while the notes still exist. Passing false creates no deleted-item records, so the
        // removal is not handed on to the service as a deletion.
        const ObjectList notes = sortedByURI(project->toMany(u"calNotes"));
        removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(notes, false);
        for (const ObjectRef<> &note : notes)
            context()->deleteObject(note.get());
    }
    // Projects go last, after their notes, and again the records are removed before the objects.
    removeSyncInfoForObjectsCreateDeleteItems(projects, false);
    for (const ObjectRef<> &project : projects)
        if (project && !project->isDeleted())
            context()->deleteObject(project.get());
}

KMSyncAccount *KMSyncAccountEvernote::addAccountUsingStore(KMCalCalendarStore *store)
{
    km::model::AccountAdding adding(store, QStringLiteral("KMSyncAccountEvernote"));
    KMSyncAccount *account = adding.account();
    if (!account)
        return nullptr;
    // The notes calendar is set up and its claim noted before the notes are added; saving comes
    // last so that it covers all of these steps. The false below leaves voice notes out.
    account->addDefaultNotesCalendar();
    adding.noteNotesCalendarClaim();
    account->addAllUnsyncedNotesIncludingVoiceNotes(false);
    adding.saveAndApplyClaims();
    return account;
}
