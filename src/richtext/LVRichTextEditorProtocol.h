// The delegate of a rich text editor, implemented by the host.
#pragma once

#include "richtext/LVRichTextExport.h"

#include <memory>

class LVRichTextEditor;
class QTextDocument;

class LVRICHTEXT_EXPORT LVRichTextEditorProtocol {
public:
    virtual ~LVRichTextEditorProtocol();

    virtual void richTextEditorWillDisappear(LVRichTextEditor *editor) = 0;
    // The text the editor is to show, or null for none.
    virtual std::unique_ptr<QTextDocument> richTextEditorInitializeWithAttributedString(LVRichTextEditor *editor) = 0;
};
