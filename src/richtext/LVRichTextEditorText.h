// Internal helpers of the editor's text commands (not exported).
#pragma once

#include "richtext/LVRichTextEditor.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <functional>

class QTextCursor;
class QTextDocument;

namespace lvtext {

// The format of the character at the position (before the end of the text); a paragraph break
// answers for the text before it, or for its empty paragraph's typing format.
QTextCharFormat charFormatAt(const QTextDocument *doc, qint64 position);
QVariant attributeOfFormat(const QTextDocument *doc, const QTextCharFormat &format,
                           const QTextBlockFormat &blockFormat, LVTextAttribute key);
// Passes the format of each run inside the range through the change and sets it on that run.
void changeRuns(QTextDocument *doc, QTextCursor &cursor, const LVTextRange &range,
                const std::function<void(QTextCharFormat &)> &change);

} // namespace lvtext
