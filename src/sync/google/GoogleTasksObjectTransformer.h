// The Google Tasks transformer: task lists to projects and back, Google tasks to tasks and back,
// and the task-note metadata block that carries what a Google task has no field for. The
// transforms run inside the operation's store block; the caller saves.
#pragma once

#include "sync/google/GoogleCalendarObjectTransformer.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

class KMCalTask;
class KMProject;
class KMSyncAccount;
class SyncOperationGoogleTasks;

namespace km::google {

class GoogleTasksObjectTransformer {
public:
    // The marker line that starts the block: two en dashes, the word, two en dashes, a line feed.
    static const QString kMetaDataMarkerLine;
    // The limits of a Google task's fields, in UTF-16 code units.
    static constexpr int kMaximumTitleLength = 1024;
    static constexpr int kMaximumNotesLength = 8192;

    // Without an operation only the metadata block works.
    explicit GoogleTasksObjectTransformer(SyncOperationGoogleTasks *operation = nullptr) : m_operation(operation) {}

    // ---- resources (GoogleTasksObjectTransformerResources.cpp) ----
    QJsonObject transformOutgoingTasklist(const KMProject *project, const km::ostore::ManagedObject *syncInfo,
                                          KMCalCalendarStore *store) const;
    QJsonObject transformOutgoingTask(const KMCalTask *task, const km::ostore::ManagedObject *syncInfo,
                                      KMCalCalendarStore *store) const;
    // The created or updated project; null when the list was skipped.
    KMProject *transformIncomingTasklist(const QJsonObject &tasklist, KMCalCalendarStore *store) const;
    // The local project when the task was created or updated; null when deleted, skipped or not
    // made (a terminal report sets the operation's sync error).
    KMProject *transformIncomingTask(const QJsonObject &task, const QJsonObject &tasklist, KMProject *localTasklist,
                                     KMCalCalendarStore *store) const;
    // Cut to limit code units, never inside a surrogate pair.
    static QString truncatedAtUTF16Boundary(const QString &text, int limit);

    // ---- the metadata block (GoogleTasksObjectTransformerMetaData.cpp) ----
    // The text before the first marker line; the whole notes without one.
    QString noteFromNoteString(const QString &notes) const;
    // The text after the first marker line; "" without one.
    QString metaDataFromNoteString(const QString &notes) const;
    // The JSON object of the task's fields that a Google task has no place for.
    QString noteMetaDataFromTask(const KMCalTask *task) const;
    // Applies a block to the task: fields, and location and alarm records in the task's store.
    // The caller saves.
    void populateTaskFromNoteMetaData(KMCalTask *task, const QString &metaData) const;

private:
    // The local task made for a Google task, in the account's default task calendar (none, and the
    // terminal alert, without one), and its record.
    KMCalTask *newIncomingTask(const QString &id, const QString &title, KMSyncAccount *account,
                               KMProject *localTasklist, KMCalCalendarStore *store,
                               km::ostore::ManagedObject **record) const;
    // The Google parent's top-level task as the task's parent, kept in x as the order last seen.
    void setIncomingParent(KMCalTask *task, const QString &parentID, const QString &title, QVariantMap &x,
                           KMCalCalendarStore *store) const;
    SyncOperationGoogleTasks *m_operation = nullptr;
    // Only its recurrence conversions are used.
    GoogleCalendarObjectTransformer m_googleCalendarTransformer;
};

} // namespace km::google
