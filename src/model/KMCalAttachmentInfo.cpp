/*
 * Keeps what an attachment points to, a reference or a file, and looks after the file when the
 * owning item changes account or the attachment is deleted. For a file only the bare name is
 * stored; the folder comes from the account of the first sync record, or is the documents
 * directory. A change of account thus moves the file and leaves the stored name alone.
 * calendarStoreWillSave compares saved with current values to find such changes, and
 * prepareForDeletion removes the file unless another record shares it.
 */
#include "model/KMCalAttachmentInfo.h"

#include "foundation/FileManagerExpanded.h"
#include "model/KMSyncAccount.h"
#include "model/SyncInfoDeletionRecords.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Whatever is not a reference is handled as a file name, and that includes an empty value. A
// leading colon marks a placeholder, which isUnresolved() looks for.
bool isReference(const QString &value)
{
    return value.contains(QStringLiteral("abPerson:")) || value.contains(QStringLiteral("x-coredata:")) ||
           value.contains(QStringLiteral("http")) || value.startsWith(u':');
}

// The stored name of a file attachment: the last component of an absolute path.
QString fileNameOf(const QString &stored)
{
    // /a/b/c.png gives c.png. A relative path such as b/c.png comes back whole, and
    // isSafeFileName() then turns it down for its slash.
    return stored.startsWith(u'/') ? stored.mid(stored.lastIndexOf(u'/') + 1) : stored;
}

// folder/name when it is a regular file (not a link) whose canonical path lies directly in the
// folder's canonical path; null otherwise.
QString regularFileInside(const QString &folder, const QString &name)
{
    if (!KMCalAttachmentInfo::isSafeFileName(name))
        return QString();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return QString();
    const QString path = canonicalFolder + u'/' + name;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the regular file test instead of
    // being followed.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    return QFileInfo(path).canonicalFilePath() == path ? path : QString();
}

// Copies a regular file to a target that must not exist yet (created exclusively).
bool copyExclusive(const QString &from, const QString &to, int *err)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        *err = errno;
        return false;
    }
    // O_EXCL makes this fail when the target exists. That case returns before the cleanup below,
    // which therefore unlinks only a target created here.
    const int out =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        *err = errno;
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || ::write(out, buffer, size_t(n)) != n) {
            *err = errno;
            ok = false;
            break;
        }
    }
    ::close(in);
    // close can be the first call to report a failed write, so its result counts too; an earlier
    // error code is kept.
    if (::close(out) != 0 && ok) {
        *err = errno;
        ok = false;
    }
    // A partial copy must not stay behind, because a later move would take it for an existing
    // target and stop.
    if (!ok)
        ::unlink(QFile::encodeName(to).constData());
    return ok;
}

// Moves without ever replacing the target; across file systems by an exclusive copy.
bool moveNoReplace(const QString &from, const QString &to, int *err)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                    QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    *err = errno;
    // Only EXDEV, a rename across file systems, leads to the copy; other errors, such as an
    // existing target, end the move. The source is unlinked only after the copy has succeeded.
    if (*err != EXDEV)
        return false;
    if (!copyExclusive(from, to, err))
        return false;
    ::unlink(QFile::encodeName(from).constData());
    return true;
}

} // namespace

// Paths -------------------------------------------------------------------------------------------

QString KMCalAttachmentInfo::BasePathForSyncAccount(const KMSyncAccount *account)
{
    // A null account means the documents directory, and so does an account without a resources
    // directory. The file moves rely on this when they pass null.
    const QString resources = account ? account->resourcesDirectory() : QString();
    return resources.isEmpty() ? almanderDocumentsDirectory() : resources;
}

QString KMCalAttachmentInfo::RelationshipPathForFilenameSyncAccount(const QString &name,
                                                                    const KMSyncAccount *account)
{
    const QString file = fileNameOf(name);
    return isSafeFileName(file) ? BasePathForSyncAccount(account) + u'/' + file : QString();
}

bool KMCalAttachmentInfo::isSafeFileName(const QString &name)
{
    // The name must be a single path component, so that joining it to a folder names an entry of
    // that folder. A zero character would end the path early in the system calls.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

bool KMCalAttachmentInfo::removeFileNamedInFolder(const QString &name, const QString &folder)
{
    const QString path = regularFileInside(folder, name);
    return !path.isEmpty() && ::unlink(QFile::encodeName(path).constData()) == 0;
}

QString KMCalAttachmentInfo::attachmentFolder() const
{
    // The folder follows the first sync record, not the calendar of the item. Without a record it
    // is the documents directory.
    const ObjectList records = toMany(u"syncInfo");
    const auto *account =
        records.isEmpty() ? nullptr : dynamic_cast<const KMSyncAccount *>(records.first()->toOne(u"account"));
    return BasePathForSyncAccount(account);
}

QString KMCalAttachmentInfo::relationshipPath() const
{
    if (!_isFileAttachment())
        return storedPath();
    const QString name = relativePath();
    return isSafeFileName(name) ? attachmentFolder() + u'/' + name : QString();
}

void KMCalAttachmentInfo::setRelationshipPath(const QString &path)
{
    // Null clears the value and a reference is stored untouched. A file path is cut to its name,
    // /tmp/photo.jpg to photo.jpg, while a refused one such as a/b.jpg leaves the former value in
    // place.
    if (path.isNull() || isReference(path)) {
        ManagedObject::setValue(u"relationshipPath", path.isNull() ? QVariant() : QVariant(path));
        return;
    }
    const QString name = fileNameOf(path);
    if (!isSafeFileName(name)) {
        KM_LOG_WARN(QStringLiteral("Refused attachment file name %1: not a single file name").arg(path));
        return;
    }
    ManagedObject::setValue(u"relationshipPath", name);
}

QString KMCalAttachmentInfo::relativePath() const
{
    const QString stored = storedPath();
    return _isFileAttachment() ? fileNameOf(stored) : stored;
}

QUrl KMCalAttachmentInfo::filePathURL() const
{
    return QUrl::fromLocalFile(relationshipPath());
}
bool KMCalAttachmentInfo::isUnresolved() const
{
    return storedPath().startsWith(u':');
}
bool KMCalAttachmentInfo::_isFileAttachment() const
{
    return !isReference(storedPath());
}

unsigned KMCalAttachmentInfo::attachmentType() const
{
    // The order decides: reference markers are tested before audio endings, so a web address
    // ending in .mp3 is a URL. Endings are searched for in the whole value, which lets .aif cover
    // .aiff as well.
    const QString path = storedPath();
    if (path.contains(QStringLiteral("abPerson:")))
        return KMCalAttachmentTypeContact;
    if (path.contains(QStringLiteral("x-coredata:")))
        return KMCalAttachmentTypeCalendarItem;
    if (path.contains(QStringLiteral("http"), Qt::CaseInsensitive))
        return KMCalAttachmentTypeURL;
    for (const char *audio : {".wav", ".aac", ".mp3", ".m4a", ".mp4", ".caf", ".aif"})
        if (path.lastIndexOf(QLatin1String(audio), -1, Qt::CaseInsensitive) >= 0)
            return KMCalAttachmentTypeAudio;
    // A placeholder must match exactly; an unknown one counts as a picture, like other values not
    // recognised above.
    if (path.startsWith(u':')) {
        static const QHash<QString, unsigned> placeholders{
            {QStringLiteral(":contact"), KMCalAttachmentTypeContact},
            {QStringLiteral(":picture"), KMCalAttachmentTypePicture},
            {QStringLiteral(":audio"), KMCalAttachmentTypeAudio},
            {QStringLiteral(":URL"), KMCalAttachmentTypeURL},
            {QStringLiteral(":calendarItem"), KMCalAttachmentTypeCalendarItem},
            {QStringLiteral(":document"), KMCalAttachmentTypeDocument},
            {QStringLiteral(":documentURL"), KMCalAttachmentTypeDocumentURL}};
        return placeholders.value(path, KMCalAttachmentTypePicture);
    }
    return KMCalAttachmentTypePicture;
}

QString KMCalAttachmentInfo::title() const
{
    const QString stored = value(u"title").toString();
    if (!stored.isEmpty())
        return stored;
    const QString path = relationshipPath();
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // Such a picture name is cut to its last 12 characters: photo_asset_12345678.jpg becomes
    // 12345678.jpg.
    if (attachmentType() == KMCalAttachmentTypePicture && name.contains(QStringLiteral("_asset")) &&
        name.size() > 12)
        return name.right(12);
    return name;
}

bool KMCalAttachmentInfo::hasTitle() const
{
    return !value(u"title").toString().isEmpty();
}

// Owners ------------------------------------------------------------------------------------------

ManagedObject *KMCalAttachmentInfo::calendarItem() const
{
    if (ManagedObject *task = toOne(u"task"))
        return task;
    if (ManagedObject *event = toOne(u"event"))
        return event;
    return toOne(u"calNote");
}

void KMCalAttachmentInfo::setCalendarItem(ManagedObject *item)
{
    // Only the relationship that fits the item's kind is written. Null or another kind just logs a
    // warning, so this method cannot detach an attachment from its item.
    if (item && item->isKindOfEntity(u"KMCalEvent"))
        setToOne(u"event", item);
    else if (item && item->isKindOfEntity(u"KMCalTask"))
        setToOne(u"task", item);
    else if (item && item->isKindOfEntity(u"KMCalNote"))
        setToOne(u"calNote", item);
    else
        KM_LOG_WARN(QStringLiteral("Unexpected class type sent to KMCalAttachmentInfo:setCalendarItem:"));
}

ObjectRef<> KMCalAttachmentInfo::_committedValueForCalendarItem() const
{
    // Uses the same order as calendarItem(), so calendarStoreWillSave compares the saved owner
    // with the current one on equal terms.
    for (const char16_t *key : {u"task", u"event", u"calNote"}) {
        const QVariant v = committedValue(key);
        if (v.metaType() == QMetaType::fromType<ObjectRef<>>())
            if (ObjectRef<> item = v.value<ObjectRef<>>())
                return item;
    }
    return {};
}

std::optional<QVariant> KMCalAttachmentInfo::derivedValue(QStringView key) const
{
    if (key == u"calendarItem") {
        ManagedObject *item = calendarItem();
        return item ? QVariant::fromValue(ObjectRef<>(item)) : QVariant();
    }
    if (key == u"attachmentType")
        return QVariant(attachmentType());
    return ManagedObject::derivedValue(key);
}

void KMCalAttachmentInfo::setValue(QStringView key, const QVariant &value)
{
    // Writes by key are cut to the bare name just like typed ones. An empty value turns into a
    // null string, which clears the path.
    if (key == u"relationshipPath")
        setRelationshipPath(value.isValid() && !value.isNull() ? value.toString() : QString());
    else
        ManagedObject::setValue(key, value);
}

// Files and sync ----------------------------------------------------------------------------------

void KMCalAttachmentInfo::_moveFileAttachmentFromSyncAccountToSyncAccount(const KMSyncAccount *from,
                                                                          const KMSyncAccount *to)
{
    if (!_isFileAttachment())
        return;
    const QString name = relativePath();
    const QString source = regularFileInside(BasePathForSyncAccount(from), name);
    const QString targetFolder = QFileInfo(BasePathForSyncAccount(to)).canonicalFilePath();
    if (source.isEmpty() || targetFolder.isEmpty() || !isSafeFileName(name))
        return;
    const QString target = targetFolder + u'/' + name;
    struct stat st {};
    // An entry of that name in the target folder, even a dangling link, ends the move and leaves
    // the source where it is.
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0)
        return;
    int err = 0;
    if (!moveNoReplace(source, target, &err))
        KM_LOG_ERROR(
            QStringLiteral("Error moving file attachment in KMCalAttachmentInfo (%1) from: %2   to: %3")
                .arg(QString::fromLocal8Bit(std::strerror(err)), source, target));
}

KMSyncAccount *KMCalAttachmentInfo::attachmentAccountOfCurrentItem() const
{
    const ManagedObject *item = calendarItem();
    const ManagedObject *calendar = item ? item->toOne(u"calendar") : nullptr;
    if (!calendar)
        return nullptr;
    // The first account that supports KMCalAttachmentInfo is taken. Null means there is none, or
    // no item or calendar to ask.
    for (const ObjectRef<> &a : calendar->toMany(u"syncAccounts"))
        if (auto *account = dynamic_cast<KMSyncAccount *>(a.get()))
            if (account->supportedClassType().contains(QStringLiteral("KMCalAttachmentInfo")))
                return account;
    return nullptr;
}

const QSet<QString> &KMCalAttachmentInfo::setOfFieldsToIgnoreSync()
{
    static const QSet<QString> fields{QStringLiteral("cascadeDelete"), QStringLiteral("fileAttributes"),
                                      QStringLiteral("fileSize"), QStringLiteral("calendarItem"),
                                      QStringLiteral("syncInfo")};
    return fields;
}

ObjectList KMCalAttachmentInfo::syncAccountsToCreateRecordsForOnInsert() const
{
    const ManagedObject *item = calendarItem();
    if (!item || item->isKindOfEntity(u"KMCalEventOccurrence"))
        return {};
    const ManagedObject *calendar = item->toOne(u"calendar");
    return calendar ? calendar->toMany(u"syncAccounts") : ObjectList();
}

bool KMCalAttachmentInfo::shouldUpdateSyncInfoRecordsOnSave() const
{
    return hasChangesNotIgnoredBySync(this, setOfFieldsToIgnoreSync());
}

void KMCalAttachmentInfo::calendarStoreWillInsert(KMCalCalendarStore *)
{
    // The null source stands for the documents directory, from where the file goes to the
    // account's folder. Without a fitting account it stays put.
    if (KMSyncAccount *account = attachmentAccountOfCurrentItem())
        _moveFileAttachmentFromSyncAccountToSyncAccount(nullptr, account);
}

void KMCalAttachmentInfo::calendarStoreWillSave(KMCalCalendarStore *store)
{
    if (isDeleted())
        return;
    // The old owner and account are read from the values of the last save, the new ones from the
    // current state.
    const ObjectRef<> oldItem = _committedValueForCalendarItem();
    KMSyncAccount *oldAccount = nullptr;
    const QVariant savedRecords = committedValue(u"syncInfo");
    if (savedRecords.metaType() == QMetaType::fromType<ObjectList>()) {
        const ObjectList records = savedRecords.value<ObjectList>();
        if (!records.isEmpty())
            oldAccount = dynamic_cast<KMSyncAccount *>(records.first()->toOne(u"account"));
    }
    KMSyncAccount *newAccount = attachmentAccountOfCurrentItem();
    ManagedObject *item = calendarItem();

    const QVariant savedCalendar = oldItem ? oldItem->committedValue(u"calendar") : QVariant();
    const ObjectRef<> oldCalendar = savedCalendar.metaType() == QMetaType::fromType<ObjectRef<>>()
                                        ? savedCalendar.value<ObjectRef<>>()
                                        : ObjectRef<>();
    // A move is either another item or the same item with a changed calendar. Without a saved item
    // and a saved calendar there is nothing to move from, so a newly added attachment does not
    // count.
    const bool itemMoved =
        oldItem && oldCalendar &&
        (oldItem.get() != item || (item && item->changedKeys().contains(QStringLiteral("calendar"))));
    const ManagedObject *newCalendar = item ? item->toOne(u"calendar") : nullptr;
    if (itemMoved && (!newCalendar || newCalendar->objectID() != oldCalendar->objectID())) {
        // A change of calendar within one KMSyncAccountCloud leaves the sync records alone. With
        // other account kinds they are removed and added again, the removal first, even if the
        // account is the same.
        const bool sameCloudAccount = oldAccount && newAccount &&
                                      oldAccount->isKindOfEntity(u"KMSyncAccountCloud") &&
                                      oldAccount->objectID() == newAccount->objectID();
        if (!sameCloudAccount) {
            const QSet<km::ostore::ObjectID> ignored =
                store->syncAccountsToIgnoreObjectIds().value_or(QSet<km::ostore::ObjectID>());
            const ObjectList self{ObjectRef<>(this)};
            if (oldAccount && !ignored.contains(oldAccount->objectID()))
                oldAccount->removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(self, true);
            if (newAccount && !ignored.contains(newAccount->objectID()))
                newAccount->addSyncInfoForCalendarItemsAndTheirChildren(self);
        }
    }
    // This does not depend on the calendar test above: differing accounts are enough. One of them
    // may be null, which stands for the documents directory; with two nulls there is no account
    // folder involved and nothing moves.
    if (_isFileAttachment() && (oldAccount || newAccount) && oldAccount != newAccount)
        _moveFileAttachmentFromSyncAccountToSyncAccount(oldAccount, newAccount);
}

void KMCalAttachmentInfo::prepareForDeletion()
{
    // When deletions are not to be recorded, the file stays on disk as well.
    if (!SyncInfoDeletionRecords::shouldRecordDeletions(this))
        return;
    SyncInfoDeletionRecords::createForObject(this, true);
    // _isFileAttachment() is also true for an empty stored value, hence the second test.
    if (_isFileAttachment() && !storedPath().isEmpty())
        removeFileUnlessShared();
}

bool KMCalAttachmentInfo::removeFileUnlessShared() const
{
    const QString name = relativePath();
    if (!_isFileAttachment() || name.isEmpty())
        return false;
    const QString folder = attachmentFolder();
    if (km::ostore::Context *ctx = context()) {
        km::ostore::FetchRequest request(QStringLiteral("KMCalAttachmentInfo"));
        km::Error error;
        // Several records can name one file. If A and B both store a.png in the same folder,
        // deleting A keeps the file for B, and deleting B afterwards removes it.
        request.predicate = km::pred::Predicate::parse(u"relationshipPath == %@", {storedPath()}, &error);
        const km::ostore::ObjectList named = error.isNull() ? ctx->fetch(request, &error) : km::ostore::ObjectList{};
        // A failed search cannot show whether the file is shared, so it is kept: a deleted file
        // could not be brought back.
        if (!error.isNull()) {
            KM_LOG_ERROR(QStringLiteral("Kept attachment file %1: could not look for other records naming it: %2")
                             .arg(name, error.toString()));
            return false;
        }
        for (const km::ostore::ObjectRef<> &other : named) {
            const auto *record = dynamic_cast<const KMCalAttachmentInfo *>(other.get());
            // The folder has to match too, since the same name under another account is a
            // different file. Records already deleted no longer hold on to it.
            if (record && record != this && !record->isDeleted() && record->_isFileAttachment()
                && record->attachmentFolder() == folder)
                return false;
        }
    }
    return removeFileNamedInFolder(name, folder);
}
