// The Google Tasks transformer's task-note metadata block: the note text and the block text of a
// task's notes.
#pragma once

#include "sync/google/GoogleCalendarObjectTransformer.h"

#include <QString>

class KMCalTask;

namespace km::google {

class GoogleTasksObjectTransformer {
public:
    // The marker line that starts the block: two en dashes, the word, two en dashes, a line feed.
    static const QString kMetaDataMarkerLine;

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
    // Only its recurrence conversions are used.
    GoogleCalendarObjectTransformer m_googleCalendarTransformer;
};

} // namespace km::google
