// The cells that size and draw the inline objects of LVAttachments.h, installed on a document.
#pragma once

#include "richtext/LVRichTextExport.h"

class QTextDocument;

// Installs the three cells on the document's layout (once per document; the cells become children
// of the document). Only documents of the GUI thread of a QGuiApplication get them: false otherwise.
LVRICHTEXT_EXPORT bool registerAttachmentCells(QTextDocument *document);
