/*
 * Chooses the export format of one note and puts the written result at the requested path. The
 * choice is made once, in the constructor, and later calls are forwarded to the chosen text
 * exporter. Output goes to a temporary path first; packages and single files then take different
 * last steps.
 */
#include "export/NoteExporter.h"

#include "foundation/FileManagerExpanded.h"
#include "intermediary/BXNote.h"
#include "model/KMCalAttachmentInfo.h"
#include "notes/KMCalNoteAttributedNotes.h"

#include <QDir>
#include <QFileInfo>

NoteExporter::NoteExporter(std::shared_ptr<BXNote> note) : m_note(std::move(note))
{
    if (m_note && m_note->hasHTMLNotes()) {
        // Without a document from the HTML, control falls through to the plain text below.
        if (const std::unique_ptr<QTextDocument> text = attributedNotes(*m_note)) {
            // Both exporters clone the document, so it may be destroyed at the end of this block.
            if (documentHasAttachments(*text)) {
                const std::shared_ptr<BXSyncAccount> account = m_note->syncAccount();
                m_textporter = std::make_shared<RTFDExporter>(*text, KMCalAttachmentInfo::BasePathForBXSyncAccount(account.get()));
            } else {
                m_textporter = std::make_shared<RTFExporter>(*text);
            }
            return;
        }
    }
    const QString text = m_note ? m_note->notes() : QString();
    m_textporter = std::make_shared<TextFileExporter>(text.isNull() ? QString(QLatin1String("")) : text);
}

bool NoteFileExporter::writeNoteToPath(const std::shared_ptr<BXNote> &note, const QString &path, km::Error *error)
{
    const NoteExporter exporter(note);
    const QString temporary = temporaryExportFileURL(exporter.fileExtension()).toLocalFile();
    if (!exporter.textporter().writeToPath(temporary, error))
        return false;
    if (QFileInfo(temporary).isDir()) {
        // A package: moved into place whole; an existing item there is kept.
        if (QFileInfo::exists(path) || !QDir().rename(temporary, path)) {
            // Taken for an existing target as well as a failed rename; the temporary package would
            // otherwise stay behind.
            QDir(temporary).removeRecursively();
            if (error)
                *error = km::Error(km::files::kCocoaErrorDomain, km::files::WriteFileExistsError);
            return false;
        }
        return true;
    }
    return moveAndReplace(QUrl::fromLocalFile(temporary), QUrl::fromLocalFile(path), error);
}

namespace ExportServices {

void registerServices()
{
    static NoteFileExporter noteFiles;
    INoteFileExporter::setRegistered(&noteFiles);
}

} // namespace ExportServices
