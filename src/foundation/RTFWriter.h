// RTF of an attributed string (a QTextDocument): its text with the bold, italic and underline
// traits, font family, size and colour of each run. No document attributes (page size, margins).
#pragma once

#include <QByteArray>
#include <QTextDocument>

class RTFWriter {
public:
    // The RTF data of the whole document; every block ends a paragraph except the last.
    static QByteArray dataFromDocument(const QTextDocument &document);
    // text as RTF body text: control characters escaped, other characters outside ASCII as \u.
    static QByteArray escapedText(const QString &text);
};
