// Turns the HTML of a note into rich text. Registered by the notes window; without one the
// summary shows the HTML's text with its line breaks.
#pragma once

#include "store/ServiceSlot.h"

#include <QString>

class QTextDocumentFragment;

class INoteHTMLReader : public km::store::ServiceSlot<INoteHTMLReader> {
public:
    virtual ~INoteHTMLReader() = default;
    // Empty when the HTML gives nothing.
    virtual QTextDocumentFragment attributedStringForHTML(const QString &html) = 0;
};
