// One load of a grouped notes list: fetches the notes of a request on the store's background queue,
// sorts them (stably), groups them with NoteGrouper and makes one NoteRowHeader of rows per
// non-empty group, or the rows alone when the only group has no title. The result holds no store
// objects. Queue it on any operation queue and read updatedList() once it finished; a cancelled
// operation publishes nothing.
#pragma once

#include "notes/NoteRowHeader.h"
#include "platform/base/Operation.h"
#include "store/KMFetchRequest.h"

#include <QList>
#include <mutex>
#include <optional>
#include <variant>

class KMCalNote;

// The note orders of the sort step (values of the task lists' sort enumeration).
enum KMTaskSortBy : qint64 {
    KMTaskSortByPinDate = 1,
    KMTaskSortByTitle = 10,
    KMTaskSortByLastModified = 11,
};

enum NotesListGroupingMode : qint64 {
    NotesListGroupingModeType = 0,
    NotesListGroupingModeModifiedDate = 1,
    NotesListGroupingModeCreatedDate = 2,
    NotesListGroupingModeTitle = 3,
    NotesListGroupingModeTag = 4,
    NotesListGroupingModeProject = 5,
    NotesListGroupingModeCalendar = 6,
};

class NotesLoaderOperation : public km::Operation {
public:
    // Headers, or the rows of a single untitled group.
    using List = std::variant<QList<NoteRowHeader>, QList<NoteRow>>;
    static inline const QString kStoreName = QStringLiteral("NoteLoaderOperation");

    explicit NotesLoaderOperation(KMFetchRequest fetchRequest);

    const KMFetchRequest &fetchRequest() const { return m_fetchRequest; }
    // Set before the operation is queued.
    bool fadeFuture = false;
    bool sortAscending = false;
    NotesListGroupingMode groupingMode = NotesListGroupingModeModifiedDate;
    qint64 dataSetIndex = 0;
    std::optional<QList<NoteRow>> existingRows;

    KMTaskSortBy sortMode() const { return m_sortMode.load(); }
    // What the last run published; unchanged by a run that stopped or was cancelled.
    std::optional<List> updatedList() const;

    void cancel() override;

    // The sort step: stable, by the order of the grouping mode (written to sortMode()).
    void sortNotes(QList<KMCalNote *> &notes);

protected:
    void main() override;

private:
    void publish(List list);

    KMFetchRequest m_fetchRequest;
    std::atomic<KMTaskSortBy> m_sortMode{KMTaskSortByLastModified};
    mutable std::mutex m_resultMutex;
    std::optional<List> m_updatedList;
};
