// The Google Tasks transformer's task-note metadata block: the note text and the block text of a
// task's notes.
#pragma once

#include <QString>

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
};

} // namespace km::google
