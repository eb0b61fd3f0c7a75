/*
 * Builds the character formats that turn an object character into a picture, check box or rule,
 * and reads such formats back. The object type alone decides the kind; the remaining data travels
 * as format properties, so it is copied along with the format. The image lookup builds on the
 * kind: pictures carry their own image, while check boxes store just their state and fetch the
 * matching framework image on demand.
 */
#include "richtext/LVAttachments.h"

#include "richtext/LVFrameworkImage.h"

#include <QTextCharFormat>

QString objectReplacementCharacter()
{
    return QString(QChar::ObjectReplacementCharacter);
}

QTextCharFormat makePicture(const QImage &image, const QUrl &fileURL, const LVFileWrapper &fileWrapper,
                            int iconSizes)
{
    QTextCharFormat format;
    format.setObjectType(LVObjectType::Picture);
    // Absent values are left out instead of being stored empty, so a reader can tell a missing
    // property from one that was set.
    if (!image.isNull())
        format.setProperty(LVTextProperty::Image, image);
    if (fileURL.isValid())
        format.setProperty(LVTextProperty::FileURL, fileURL);
    if (!fileWrapper.fileName.isEmpty())
        format.setProperty(LVTextProperty::FileName, fileWrapper.fileName);
    if (!fileWrapper.preferredFileName.isEmpty())
        format.setProperty(LVTextProperty::PreferredFileName, fileWrapper.preferredFileName);
    // Tests for null, not for empty: a zero-length file still gets its data property, while a
    // wrapper without data gets none.
    if (!fileWrapper.data.isNull())
        format.setProperty(LVTextProperty::FileData, fileWrapper.data);
    format.setProperty(LVTextProperty::IconSizes, iconSizes);
    return format;
}

QTextCharFormat makeCheckbox(bool checked)
{
    QTextCharFormat format;
    format.setObjectType(LVObjectType::Checkbox);
    format.setProperty(LVTextProperty::Checked, checked);
    // Qt lays inline objects on the baseline or about the middle of the x-height; the middle puts a
    // 20-point box on a text line about as far below the baseline as the cell frame says.
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

QTextCharFormat makeRule()
{
    QTextCharFormat format;
    format.setObjectType(LVObjectType::Rule);
    return format;
}

LVAttachmentKind attachmentKind(const QTextFormat &format)
{
    switch (format.objectType()) {
    case LVObjectType::Picture:
        return LVAttachmentKind::Picture;
    case LVObjectType::Checkbox:
        return LVAttachmentKind::Checkbox;
    case LVObjectType::Rule:
        return LVAttachmentKind::Rule;
    // Ordinary text and object types of other origin end here.
    default:
        return LVAttachmentKind::None;
    }
}

bool isTextAttachmentCell(const QTextFormat &format)
{
    const LVAttachmentKind kind = attachmentKind(format);
    return kind == LVAttachmentKind::Picture || kind == LVAttachmentKind::Checkbox;
}

QImage cellImage(const QTextFormat &format)
{
    switch (attachmentKind(format)) {
    case LVAttachmentKind::Picture:
        // Without a stored image the conversion yields a null QImage, which callers have to expect
        // for a picture made from file data alone.
        return format.property(LVTextProperty::Image).value<QImage>();
    case LVAttachmentKind::Checkbox:
        return checkboxImage(format.boolProperty(LVTextProperty::Checked));
    default:
        return {};
    }
}

QImage checkboxImage(bool checked)
{
    return frameworkImage(checked ? QStringLiteral("completionButton_checked")
                                  : QStringLiteral("completionButton_unchecked"));
}
