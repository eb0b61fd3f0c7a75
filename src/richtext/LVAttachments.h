// Inline objects of rich text: an object character (U+FFFC) whose character format has one of the
// object types below and carries its data in the properties below. The cells of
// LVTextAttachmentCell.h, LVCheckboxAttachmentCell.h and LVHorizontalRuleAttachmentCell.h size and
// draw them once registerAttachmentCells() (LVAttachmentCells.h) has installed them on a document.
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextFormat>
#include <QUrl>

namespace LVObjectType {
enum : int {
    Picture = QTextFormat::UserObject + 1, // a picture or a file (LVTextAttachmentCell)
    Checkbox = QTextFormat::UserObject + 2, // LVCheckboxAttachmentCell
    Rule = QTextFormat::UserObject + 3, // LVHorizontalRuleAttachmentCell
};
}

namespace LVTextProperty {
enum : int {
    Checked = QTextFormat::UserProperty + 1, // bool, check boxes
    FileURL, // QUrl: the file the attachment stands for, when known
    FileName, // QString: the file wrapper's name
    PreferredFileName, // QString
    FileData, // QByteArray: the attachment's data
    Image, // QImage shown for a picture or a file
    IconSizes, // int: how many sizes the image comes in (file-type icons come in three or more)
    ListMarkerFormat = QTextFormat::UserProperty + 16, // QString on a list paragraph's block format
};
}

// The data of a file attachment, as the file wrapper of the attachment holds it.
struct LVFileWrapper {
    QString fileName;
    QString preferredFileName;
    QByteArray data;
};

enum class LVAttachmentKind { None, Picture, Checkbox, Rule };

// The object character as a QString, for inserting an object format with QTextCursor::insertText.
LVRICHTEXT_EXPORT QString objectReplacementCharacter();

LVRICHTEXT_EXPORT QTextCharFormat makePicture(const QImage &image, const QUrl &fileURL = {},
                                              const LVFileWrapper &fileWrapper = {}, int iconSizes = 1);
LVRICHTEXT_EXPORT QTextCharFormat makeCheckbox(bool checked);
LVRICHTEXT_EXPORT QTextCharFormat makeRule();

LVRICHTEXT_EXPORT LVAttachmentKind attachmentKind(const QTextFormat &format);
// What "the cell is an LVTextAttachmentCell" means: a picture or a check box.
LVRICHTEXT_EXPORT bool isTextAttachmentCell(const QTextFormat &format);
// The image a cell shows: a picture's own, a check box's framework image for its state; null
// otherwise.
LVRICHTEXT_EXPORT QImage cellImage(const QTextFormat &format);
// The framework image of a check box in that state; null when the resource is missing.
LVRICHTEXT_EXPORT QImage checkboxImage(bool checked);
