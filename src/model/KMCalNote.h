// A note: a titled text or HTML body in its own notes container, filed in a calendar and optionally
// a project, with tags, attachments, colour, icon and a date at which it is pinned on the calendar.
// For notes of a remote notes account the body loads on demand, and the pin date is the note's
// reminder: one alarm with one alarm notification.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMCoreCalCalendarItemProtocol.h"
#include "model/KMTaskOrdering.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"

#include <QSet>
#include <functional>
#include <optional>

class KMCalCalendarStore;
class KMProject;
class AlmanderID;

// Downloads the body of a remote note; the sync service registers the implementation.
class IRemoteNoteFetcher {
public:
    virtual ~IRemoteNoteFetcher() = default;
    // The completion runs when the download finished, on any thread, with the error it met, if any.
    virtual void fetchNoteWithIDAccountCompletionBlock(const AlmanderID &identifier,
                                                       km::ostore::ManagedObject *account,
                                                       std::function<void(const km::Error &)> completion) = 0;
    static void setRegistered(IRemoteNoteFetcher *fetcher);
    static IRemoteNoteFetcher *registered();
};

class KMCalNote : public km::ostore::ManagedObject,
                  public KMCalCalendarStoreObject,
                  public virtual KMCoreCalCalendarItemProtocol
{
public:
    static inline const QString kFetchRemoteNoteErrorDomain = QStringLiteral("KMCalNoteFetchRemoteNote");
    enum FetchRemoteNoteError : int { NoIdentifierError = -1, NotOnMainThreadError = -2 };

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // A new note in the default store, in the default notes calendar and, for a remote notes
    // account, in its default notebook (unsaved).
    static km::ostore::ObjectRef<KMCalNote> noteWithDefaults();

    // ---- body ----
    km::ostore::ManagedObject *notesInfo() const override { return toOne(u"notesInfo"); }
    void setNotesInfo(km::ostore::ManagedObject *container) override { setToOne(u"notesInfo", container); }
    QString notes() const override;
    // Every change replaces the container; an empty text leaves none.
    void setNotes(const QString &text) override;
    bool hasNotes() const override;
    bool hasHTMLNotes() const override;
    bool hasAlarm() const;
    // NO only for a note of a remote notes account whose body was never downloaded.
    bool notesHaveBeenLoaded() const;
    // Main thread only; the completion comes on the main queue except for the two immediate
    // failures (domain kFetchRemoteNoteErrorDomain), which are reported before the call returns.
    void fetchRemoteNoteWithCompletion(std::function<void(const km::Error &)> completion);

    // ---- placement and looks ----
    void setProjectAndUpdateSyncAccountForProject(KMProject *project);
    double createdTime() const override;
    void setCreatedTime(double t) override;
    bool flagged() const { return value(u"flaggedInteger").toBool(); }
    void setFlagged(bool flagged) { setValue(u"flaggedInteger", flagged); }
    km::Color color() const override;
    bool isEditable() const override;
    bool isNoteReadOnly() const;
    QString _fullIconString() const;
    void updateIconString() override;
    QString titleStringWithIconInFront(bool iconInFront) const override;
    QString titleAndIconString() const override { return titleStringWithIconInFront(true); }
    km::ostore::ObjectList orderedAttachments() const override;
    static km::ostore::ObjectList orderedArrayBySequenceForSet(km::ostore::ObjectList objects);

    QString title() const override { return value(u"title").toString(); }
    void setTitle(const QString &title) override { setValue(u"title", title); }
    km::ostore::ManagedObject *calendar() const override { return toOne(u"calendar"); }
    km::ostore::ObjectList tags() const override { return toMany(u"tags"); }
    QString icon() const override { return value(u"icon").toString(); }
    QString iconString() const override { return value(u"iconString").toString(); }
    std::optional<km::Color> itemColor() const override;
    bool readOnly() const override { return value(u"readOnly").toBool(); }
    qint64 sequence() const override { return value(u"sequence").toLongLong(); }
    std::optional<km::Date> dateToPinOnCalendar() const;

    // ---- copies, deletion records, the reminder alarm ----
    void copyNoteDataFromNote(const KMCalNote *source);
    void createDeletedItemRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &accountsToSkip);
    void _processLocalNotifications();
    static QSet<QString> setOfFieldsToIgnoreSync();

    // ---- store hooks ----
    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { ManagedObject::setValue(u"uid", uid); }
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;

protected:
    void awakeFromInsert() override;
    void willSave() override;
    void prepareForDeletion() override;

private:
    void moveSyncRecordsToTheNewCalendarsAccount(KMCalCalendarStore *store);
};

// Sort functions of notes: pin date, then last modification, then title; creation date, then
// title. A missing value sorts after a present one; the descending tag reverses present values.
int compareNotesForDisplay(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrderTag tag);
int compareNotesByCreationDate(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b,
                               KMTaskOrderTag tag);
