// The text of a note as rich text: empty without text, the plain text for a plain note, else its
// stored HTML read with the pictures and files of its attachment folder (the folder of the account
// of one of its sync records, the documents folder without one). HTML the reader refuses gives its
// text unformatted. Any thread (the note's own for store notes).
#pragma once

#include <QTextDocument>
#include <memory>

class BXNote;
class KMCalNote;

std::unique_ptr<QTextDocument> attributedNotes(const KMCalNote &note);
std::unique_ptr<QTextDocument> attributedNotes(const BXNote &note);

namespace km::notehtml {
// Stored note HTML read with the attachments of the folder.
std::unique_ptr<QTextDocument> attributedNotesForStoredHTML(const QString &html, const QString &basePath);
} // namespace km::notehtml
