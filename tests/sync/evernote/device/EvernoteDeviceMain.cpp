// km_evernote_device: one device of an Evernote account, each run a separate process on its own
// container, so that two of them sync through one FakeEvernote the test serves.
//   km_evernote_device DIR NOTESTORE USERID COMMAND [TITLE]
// DIR holds the device's container and settings, NOTESTORE is the fake's note store address and
// USERID the account's user (its token is in the keyring). Commands: "create" (the account and a
// voice note with a picture, a PDF and a recording in the account folder), "sync" (one
// Full-two-way sync), "add N PREFIX" (N plain notes titled PREFIX-0.., to be sent), "open TITLE" (Fetch-note, as opening the note does; prints "OPENED"), "dump"
// (per note its title and text, the files its body names and its attachments, each file by the
// MD5 of its bytes as found in this device's folder).
#include "EvernoteServiceConfig.h"
#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccountEvernote.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "sync/device/DeviceProgram.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperationQueue.h"
#include "sync/evernote/EvernoteCredentials.h"
#include "sync/evernote/KMEvernoteService.h"
#include "sync/evernote/SyncOperationEvernote.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Carries out one command on the default store and reports through printed lines and the exit
// status. main stores the sign-in record first, then hands the store to the function for the
// command. create and add insert notes and mark them as needing sync; sync and open queue an
// operation and wait for it in runToEnd; dump reads back what the store and the account's folder
// hold. The functions share the single account found or made by evernoteAccount, whose default
// calendar takes the new notes.
KMSyncAccount *evernoteAccount(KMCalCalendarStore *s, bool make)
{
    // An account from an earlier run is reused, so make has an effect just in a store without one.
    const ObjectList found = ItemContainers::fetch(s, QStringLiteral("KMSyncAccountEvernote"), true);
    if (!found.isEmpty())
        return dynamic_cast<KMSyncAccount *>(found.first().get());
    if (!make)
        return nullptr;
    auto *a = dynamic_cast<KMSyncAccount *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMSyncAccountEvernote")));
    a->setUsername(QStringLiteral("alice"));
    ManagedObject *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalCalendar"));
    a->setToOne(u"defaultNotesCalendar", calendar);
    // Saved here because sync, which may be the first command on a device, does no saving of its
    // own after this.
    s->saveChanges();
    return a;
}

// True only if the file opened and took all the bytes; a short write counts as failure. An
// existing file is replaced.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString md5Of(const QString &path)
{
    QFile f(path);
    // A word instead of a digest keeps an unreadable file apart from an empty one, which has an
    // MD5 of its own.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("missing");
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
}

// The fixture's file bodies: a picture, a PDF and a recording.
QByteArray pictureBytes() { return QByteArray("\xff\xd8\xff\xe0 picture of the trip", 24); }
QByteArray pdfBytes() { return QByteArray("%PDF-1.4 tickets"); }
QByteArray recordingBytes() { return QByteArray("recorded voice of the trip"); }

int create(KMCalCalendarStore *s)
{
    KMSyncAccount *account = evernoteAccount(s, true);
    const QString folder = account->resourcesDirectory();
    // The empty check has to come first: QDir treats an empty path as the current directory, so
    // the files would land there. The files are written before the note is inserted, so a failed
    // write leaves no note that names them.
    if (folder.isEmpty() || !writeFile(QDir(folder).filePath(QStringLiteral("-LV-pic.jpg")), pictureBytes())
        || !writeFile(QDir(folder).filePath(QStringLiteral("-LV-doc.pdf")), pdfBytes())
        || !writeFile(QDir(folder).filePath(QStringLiteral("-LV-rec.m4a")), recordingBytes()))
        return 1;
    auto *note = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalNote")));
    note->setToOne(u"calendar", account->toOne(u"defaultNotesCalendar"));
    note->setTitle(QStringLiteral("Trip"));
    note->setValue(u"isVoiceNote", true);
    // The body names its files without any path, in the src="..." form that dump searches for;
    // dump also refuses names containing a slash.
    note->setNotes(QStringLiteral("<div>Trip notes</div><img src=\"-LV-pic.jpg\"><div>and the tickets</div>"
                                  "<object src=\"-LV-doc.pdf\" />"));
    account->addSyncInfoForObjectNeedsSync(note, 1);
    // The recording is tied to the note as an attachment and is not named in the body, so it needs
    // its own sync mark besides the note's.
    auto *recording = dynamic_cast<KMCalAttachmentInfo *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalAttachmentInfo")));
    recording->setToOne(u"calNote", note);
    recording->setRelationshipPath(QStringLiteral("-LV-rec.m4a"));
    account->addSyncInfoForObjectNeedsSync(recording, 1);
    // A result that tests true becomes exit status 1, the same as a failed file write above.
    return s->saveChanges() ? 1 : 0;
}

int add(KMCalCalendarStore *s, int count, const QString &prefix)
{
    KMSyncAccount *account = evernoteAccount(s, true);
    // Numbering starts at 0: count 3 with prefix "P" gives P-0, P-1 and P-2. A count of 0 adds
    // nothing, and the single save after the loop covers all the notes.
    for (int i = 0; i < count; ++i) {
        auto *note = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalNote")));
        note->setToOne(u"calendar", account->toOne(u"defaultNotesCalendar"));
        note->setTitle(QStringLiteral("%1-%2").arg(prefix).arg(i));
        note->setNotes(QStringLiteral("<div>%1 body %2</div>").arg(prefix).arg(i));
        account->addSyncInfoForObjectNeedsSync(note, 1);
    }
    return s->saveChanges() ? 1 : 0;
}

// Runs an operation to its end; the sync error, or a text for a run that did not end.
QString runToEnd(const std::shared_ptr<SyncOperation> &op, const std::function<bool()> &done)
{
    km::sync::syncOperationQueue().addOperation(op);
    const bool finished = km::MainThreadWait::until(
        [&] {
            // Work queued for the main thread is run inside the wait condition, because this
            // thread is the one waiting; without it an operation that needs such work could not
            // end. The wait is over when done agrees and the operation has finished.
            km::MainQueue::runPendingHops();
            return done() && op->isFinished();
        },
        120);
    // Further rounds let through what the end of the operation left queued, including work that
    // this work queues in turn. They run after a timeout too.
    for (int i = 0; i < 5; ++i) {
        km::MainQueue::runPendingHops();
        QCoreApplication::processEvents();
    }
    // Tested before the operation's own error, since an unfinished run has no final result.
    // Callers take any text that is not empty as failure.
    if (!finished)
        return QStringLiteral("timeout");
    const km::Error error = op->syncError();
    return error ? error.toString() : QString();
}

int sync(KMCalCalendarStore *s)
{
    // Makes the account if there is none, so a fresh device can start with "sync".
    KMSyncAccount *account = evernoteAccount(s, true);
    auto op = SyncOperation::initWithAccountDelegateOperationType<SyncOperationEvernote>(account, {}, SyncOperation::kFullTwoWay);
    // There is no separate callback to wait for, so the end of the operation is the only
    // condition.
    const QString error = runToEnd(op, [] { return true; });
    km::test::deviceOut(error.isEmpty() ? QStringLiteral("SYNCED") : QStringLiteral("ERROR ") + error);
    return error.isEmpty() ? 0 : 1;
}

int open(KMCalCalendarStore *s, const QString &title)
{
    // Does not make an account: without one, or without a note of that title, the command ends
    // with the same message. If several notes share the title, the first one fetched is opened.
    KMSyncAccount *account = evernoteAccount(s, false);
    const ObjectList found = ItemContainers::fetch(s, QStringLiteral("KMCalNote"), true, QStringLiteral("title == %@"), {title});
    if (!account || found.isEmpty()) {
        km::test::deviceOut(QStringLiteral("ERROR no note"));
        return 1;
    }
    // Carries the callback's answer to the waiting code. An empty optional means the callback has
    // not run, a held error that tests false means success, and one that tests true means failure.
    // The mutex guards it in case the callback comes on another thread.
    struct Outcome {
        std::mutex mutex;
        std::optional<km::Error> error;
    };
    // Shared ownership, captured by value in the callback, keeps the outcome alive if the callback
    // runs after this function has returned, as it may after a timeout.
    auto outcome = std::make_shared<Outcome>();
    auto op = SyncOperationEvernote::makeFetchNoteOperation(AlmanderID::AlmanderIDFromObject(found.first().get()), account,
                                                            [outcome](const km::Error &e) {
                                                                std::lock_guard lock(outcome->mutex);
                                                                outcome->error = e;
                                                            });
    const QString error = runToEnd(op, [&] {
        std::lock_guard lock(outcome->mutex);
        return outcome->error.has_value();
    });
    // Taken only after runToEnd has returned: the condition passed to it locks the same mutex,
    // which is not recursive, so holding it earlier would block the wait.
    std::lock_guard lock(outcome->mutex);
    if (!error.isEmpty() || !outcome->error || *outcome->error) {
        // The text from the run takes precedence; the callback's error is printed when the run
        // itself reported none.
        km::test::deviceOut(QStringLiteral("ERROR ") + (error.isEmpty() && outcome->error ? outcome->error->toString() : error));
        return 1;
    }
    km::test::deviceOut(QStringLiteral("OPENED"));
    return 0;
}

void dump(KMCalCalendarStore *s)
{
    KMSyncAccount *account = evernoteAccount(s, false);
    // The canonical form resolves links, so it can be compared with the canonical paths of files
    // below. It is empty without an account or an existing folder, and names then resolve to
    // "outside".
    const QString folder = account ? QFileInfo(account->resourcesDirectory()).canonicalFilePath() : QString();
    // A file the body names, found only directly inside this device's folder.
    auto resolved = [&](const QString &name) {
        const QFileInfo file(QDir(folder).filePath(name));
        // A link counts by its target: if x.jpg in /data/a points to /data/b/x.jpg, the parent is
        // /data/b and the answer is "outside". Subfolders are refused too, as the parent must be
        // the folder itself.
        if (folder.isEmpty() || name.contains(u'/') || QFileInfo(file.canonicalFilePath()).absolutePath() != folder)
            return QStringLiteral("outside");
        return md5Of(file.filePath());
    };
    // Captures the tag name and the src value. The whitespace required before src keeps out
    // attributes that merely end in it, such as data-src.
    static const QRegularExpression source(QStringLiteral("<(img|object)[^>]*\\ssrc=\"([^\"]+)\""));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QStringList lines;
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalNote"), true)) {
        auto *n = dynamic_cast<KMCalNote *>(o.get());
        const QString title = n->title();
        QString html = n->notes();
        // Works on a copy, since replace edits in place and html is still searched for files
        // below. Tags become spaces so that words of neighbouring blocks stay apart: the note from
        // create gives "Trip notes and the tickets".
        lines << QStringLiteral("note %1 text=\"%2\"").arg(title, QString(html).replace(tag, QStringLiteral(" ")).simplified());
        for (auto it = source.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Prints the extension and digest but not the file name, so devices that keep the same
            // file under different names give equal lines.
            lines << QStringLiteral("file %1 %2 %3 %4").arg(title, m.captured(1), QFileInfo(m.captured(2)).suffix(), resolved(m.captured(2)));
        }
        for (const ObjectRef<> &a : n->toMany(u"attachments")) {
            auto *info = dynamic_cast<KMCalAttachmentInfo *>(a.get());
            if (!info)
                continue;
            // Only the file name of the attachment's path is used, looked up in this device's
            // folder, so a path leading elsewhere does not get that other file hashed.
            const QString path = info->filePathURL().toLocalFile();
            lines << QStringLiteral("attachment %1 type=%2 %3")
                         .arg(title)
                         .arg(info->attachmentType())
                         .arg(path.isEmpty() ? QStringLiteral("none") : resolved(QFileInfo(path).fileName()));
        }
    }
    // Sorted, so the order in which the store returns notes does not affect a comparison of two
    // dumps.
    km::test::deviceOutSorted(lines);
}

} // namespace

int main(int argc, char **argv)
{
    // The program name and four arguments are the minimum. Status 2 stands for wrong usage here
    // and for an unknown command below.
    if (argc < 5)
        return 2;
    km::test::DeviceProgram program(argc, argv);

    // The shared sign-in record names the fake's note store; the token is in the keyring.
    auto credentials = std::make_shared<km::evernote::EvernoteCredentials>();
    credentials->host = QStringLiteral(ALMANDER_EVERNOTE_HOST);
    credentials->edamUserId = QString::fromLatin1(argv[3]);
    credentials->noteStoreUrl = QString::fromLatin1(argv[2]);
    km::evernote::EvernoteCredentialStore record;
    record.store.insert(credentials->host, credentials);
    // Stored before the session is cleared and before any command runs, so that what the commands
    // look up is this run's record.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(record.archivedData(), km::evernote::kEvernoteCredentialsKey);
    KMEvernoteService::sharedSession()->clearSharedSession();
    SyncOperation::setEndSignalDelayForTesting(0);
    SyncOperationEvernote::registerServices();

    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const QString command = QString::fromLatin1(argv[4]);
    // Stays 2 if no branch matches, which includes "add" without exactly two further arguments and
    // "open" without exactly one. A count that is not a number converts to 0, so "add" then
    // inserts no notes.
    int status = 2;
    if (command == u"create")
        status = create(store);
    else if (command == u"sync")
        status = sync(store);
    else if (command == u"add" && argc == 7)
        status = add(store, QString::fromLatin1(argv[5]).toInt(), QString::fromUtf8(argv[6]));
    else if (command == u"open" && argc == 6)
        status = open(store, QString::fromUtf8(argv[5]));
    else if (command == u"dump")
        status = (dump(store), 0);
    return program.finish(status);
}
