// Check boxes and link clicks of LVRichTextEditorController.
#include "richtext/LVRichTextEditorController.h"

#include "richtext/LVAttachments.h"
#include "richtext/LVCheckboxAttachmentCell.h"
#include "richtext/LVCustomDragTypesTextView.h"

#include <QDesktopServices>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool openOnDesktop(const QUrl &url)
{
    // Links come from synced note text: only web and mail links go to the desktop.
    static const QStringList kOpened = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    if (!kOpened.contains(url.scheme())) {
        qWarning("LVRichTextEditorController: link of scheme \"%s\" not opened", qPrintable(url.scheme()));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

void LVRichTextEditorController::updateCheckboxAtIndex(int index)
{
    QTextDocument *doc = m_textView->document();
    // characterCount() includes the final paragraph separator, which is no object. For the text
    // "ab" it is 3, so the indexes 0 and 1 pass and 2 is refused.
    if (index < 0 || index >= doc->characterCount() - 1)
        return;
    QTextCursor cursor(doc);
    cursor.setPosition(index);
    // The format of a cursor is that of the character before its position. Selecting one character
    // puts the position behind it, so the format read is that of the box itself.
    cursor.setPosition(index + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    if (attachmentKind(format) != LVAttachmentKind::Checkbox)
        return;
    const bool checked = !LVCheckboxAttachmentCell::checked(format);
    LVCheckboxAttachmentCell::setChecked(format, checked);
    format.setAnchor(true);
    format.setAnchorHref(checked ? QStringLiteral("checkbox://true") : QStringLiteral("checkbox://false"));
    cursor.beginEditBlock();
    // State and link are set in one call, so undo brings both back together.
    cursor.setCharFormat(format);
    cursor.endEditBlock();
}

// False is given just for a link that is invalid or has no scheme, such as "page.html". A link the
// opener refuses still counts as handled, so the result does not tell whether anything was opened.
bool LVRichTextEditorController::clickedOnLink(const QUrl &link, int index)
{
    if (!link.isValid() || link.scheme().isEmpty())
        return false;
    const QString scheme = link.scheme();
    if (scheme == QLatin1String("file")) {
        previewFile(link);
        return true;
    }
    if (scheme == QLatin1String("lvtag"))
        return true;
    if (scheme == QLatin1String("checkbox")) {
        updateCheckboxAtIndex(index);
        return true;
    }
    // The text view opens no links of its own: the opener does, or refuses.
    if (m_linkOpener)
        m_linkOpener(link);
    else
        openOnDesktop(link);
    return true;
}
