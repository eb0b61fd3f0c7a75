// Writes rich text straight into the stored form of note HTML, one element per line:
//   <p style="…">…</p> per paragraph (white-space:pre-wrap, so tabs and runs of blanks stay; empty
//   paragraphs are marked for the reader), <span style="…"> for character formats, <a href="…"> for
//   links (never across lines), <img src="NAME"> for pictures (the file name; http sources whole),
//   <object src="NAME" /> for files, <en-todo /> and <en-todo checked="true" /> for check boxes, and
//   <hr/> on a line of its own for rules (the text around a rule stays in paragraphs of its own).
// List paragraphs keep their marker text and write "margin-left:36px; text-indent:-36px", from which
// the reader gives them their list back. Any thread.
#pragma once

#include <QString>

class QTextDocument;

class StoredHtmlWriter {
public:
    // The empty string for an empty text.
    static QString write(const QTextDocument &document);
};
