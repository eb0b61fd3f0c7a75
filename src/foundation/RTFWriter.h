// RTF of an attributed string (a QTextDocument): its text with the bold, italic and underline
// traits, font family, size and colour of each run. No document attributes (page size, margins).
#pragma once

#include <QByteArray>
#include <QTextCharFormat>
#include <QTextDocument>
#include <functional>

class RTFWriter {
public:
    // The RTF of one object character (U+FFFC) of the given format; empty leaves it out.
    using ObjectWriter = std::function<QByteArray(const QTextCharFormat &format)>;

    // The RTF data of the whole document; every block ends a paragraph except the last. Object
    // characters are written by objectWriter, and left out without one.
    static QByteArray dataFromDocument(const QTextDocument &document, const ObjectWriter &objectWriter = {});
    // text as RTF body text: control characters escaped, other characters outside ASCII as \u.
    static QByteArray escapedText(const QString &text);
};
