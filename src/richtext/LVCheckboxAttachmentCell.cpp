/*
 * Gives check boxes a fixed size in place of the image-dependent sizing of the base cell, and
 * keeps their state in the character format, not in the cell, so one cell serves every check box
 * of a document.
 */
#include "richtext/LVCheckboxAttachmentCell.h"

#include "richtext/LVAttachments.h"

namespace {

constexpr qreal kBoxSide = 20.0;

} // namespace

LVCheckboxAttachmentCell::LVCheckboxAttachmentCell(QObject *parent)
    : LVTextAttachmentCell(parent)
{
}

bool LVCheckboxAttachmentCell::checked(const QTextFormat &format)
{
    return format.boolProperty(LVTextProperty::Checked);
}

void LVCheckboxAttachmentCell::setChecked(QTextFormat &format, bool checked)
{
    // Changes the caller's copy only; text already in a document keeps its state until the format
    // is applied to it again.
    format.setProperty(LVTextProperty::Checked, checked);
}

QImage LVCheckboxAttachmentCell::checkImage(bool checked)
{
    return checkboxImage(checked);
}

QRectF LVCheckboxAttachmentCell::scaleImageSizeToMaximumWidth(const QTextFormat &, qreal) const
{
    return QRectF(0, 0, kBoxSide, kBoxSide);
}

QRectF LVCheckboxAttachmentCell::cellFrame(const QTextFormat &, const QRectF &lineFragment) const
{
    // Aligns the box with the bottom of the fragment: height 30 gives y = 10, height 16 gives y =
    // -4, so the box then rises above the line.
    return QRectF(0, lineFragment.height() - kBoxSide, kBoxSide, kBoxSide);
}
