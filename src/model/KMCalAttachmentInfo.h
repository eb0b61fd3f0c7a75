// One attachment of an event, task or note: a file kept in the attachments folder of the item's
// sync account, or a reference coded in relationshipPath (contact, calendar item, web address,
// placeholder). Files follow their item between account folders and go with the attachment.
//
// relationshipPath reaches us from sync services: a file attachment stores a single file name only
// (never a path that could leave the folder), and files are moved or removed only when they are
// regular files inside the folder.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMSyncableObjectProtocol.h"
#include "platform/objectstore/ManagedObject.h"

#include <QSet>
#include <QUrl>

class KMSyncAccount;

enum KMCalAttachmentType : unsigned {
    KMCalAttachmentTypeContact = 0,
    KMCalAttachmentTypePicture = 1,
    KMCalAttachmentTypeAudio = 2,
    KMCalAttachmentTypeURL = 3,
    KMCalAttachmentTypeCalendarItem = 4,
    KMCalAttachmentTypeDocument = 5,
    KMCalAttachmentTypeDocumentURL = 6,
};

class BXSyncAccount;

class KMCalAttachmentInfo : public km::ostore::ManagedObject,
                            public KMCalCalendarStoreObject,
                            public KMSyncableObjectProtocol {
public:
    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // The account's resources folder, else the documents folder.
    static QString BasePathForSyncAccount(const KMSyncAccount *account);
    // The same for the account a snapshot stands for (the documents folder for none, a fresh
    // snapshot or a deleted account). Defined with the snapshots (src/intermediary), which callers
    // of it link.
    static QString BasePathForBXSyncAccount(const BXSyncAccount *account);
    // The folder joined with the name's last component; null for a name that is no single file name.
    static QString RelationshipPathForFilenameSyncAccount(const QString &name, const KMSyncAccount *account);
    // A single path component: not empty, ".", "..", and without separators or NUL.
    static bool isSafeFileName(const QString &name);
    // Removes the file attachment's file when it is a regular file inside the folder. False when
    // nothing was removed.
    static bool removeFileNamedInFolder(const QString &name, const QString &folder);
    // Removes this file attachment's file unless another live record names the same file: copies
    // of an item share their attachment files. False when nothing was removed.
    bool removeFileUnlessShared() const;

    // A file attachment's full path in its folder; a reference as stored.
    QString relationshipPath() const;
    // Stores a file's name (the last component of an absolute path) or a reference as given; a
    // file name that is no single component is refused and nothing changes.
    void setRelationshipPath(const QString &path);
    QString relativePath() const;
    QUrl filePathURL() const;
    bool isUnresolved() const;
    unsigned attachmentType() const;
    QString title() const;
    bool hasTitle() const;

    // The task, else the event, else the note.
    km::ostore::ManagedObject *calendarItem() const;
    void setCalendarItem(km::ostore::ManagedObject *item);
    km::ostore::ObjectRef<> _committedValueForCalendarItem() const;
    bool _isFileAttachment() const;
    // Moves the file between the accounts' folders; an existing target is kept and so is the source.
    void _moveFileAttachmentFromSyncAccountToSyncAccount(const KMSyncAccount *from, const KMSyncAccount *to);
    // The folder of the account of one of the sync-info records (the documents folder without).
    QString attachmentFolder() const;

    static const QSet<QString> &setOfFieldsToIgnoreSync();
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }

    void calendarStoreWillInsert(KMCalCalendarStore *store) override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    void setValue(QStringView key, const QVariant &value) override;
    std::optional<QVariant> derivedValue(QStringView key) const override;

protected:
    void prepareForDeletion() override;

private:
    QString storedPath() const { return ManagedObject::value(u"relationshipPath").toString(); }
    // The first account of the item's calendar that syncs attachments.
    KMSyncAccount *attachmentAccountOfCurrentItem() const;
};
