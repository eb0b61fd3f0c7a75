// Writes a dragged note as a file: the export area registers its note exporter (text, RTF or RTFD
// by the note's rendered text). Without one, notes are promised and written as plain text.
#pragma once

#include "platform/base/Error.h"
#include "store/ServiceSlot.h"

#include <QString>
#include <memory>

class BXNote;

class INoteFileExporter : public km::store::ServiceSlot<INoteFileExporter> {
public:
    virtual ~INoteFileExporter() = default;
    // Writes the note to path (a file, or a folder for RTFD); false with the error when nothing was
    // written.
    virtual bool writeNoteToPath(const std::shared_ptr<BXNote> &note, const QString &path, km::Error *error) = 0;
};
