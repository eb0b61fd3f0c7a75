// The exporter of one note: RTFD when its HTML text holds a picture or file, RTF for other HTML
// text, plain text otherwise (its notes, or nothing). Registered as the notes lists' file writer.
#pragma once

#include "export/TextFileExporter.h"
#include "notes/INoteFileExporter.h"

#include <memory>

class BXNote;

class NoteExporter : public CalendarItemExporter {
public:
    explicit NoteExporter(std::shared_ptr<BXNote> note);

    const std::shared_ptr<BXNote> &note() const { return m_note; }
    TextFileExporter &textporter() const { return *m_textporter; }

    QString fileExtension() const override { return m_textporter->fileExtension(); }
    std::optional<QByteArray> exportData(km::Error *error) override { return m_textporter->exportData(error); }
    void exportFile(Completion completion) override { m_textporter->exportFile(std::move(completion)); }

private:
    std::shared_ptr<BXNote> m_note;
    std::shared_ptr<TextFileExporter> m_textporter;
};

// Writes dragged notes: the note's exporter writes a private temporary file (or package), which is
// then moved to the promised place.
class NoteFileExporter : public INoteFileExporter {
public:
    bool writeNoteToPath(const std::shared_ptr<BXNote> &note, const QString &path, km::Error *error) override;
};

namespace ExportServices {
void registerServices();
} // namespace ExportServices
