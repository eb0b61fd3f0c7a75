// The cell of a check box in the text: always 20 x 20 points, drawn with the framework image of its
// state ("completionButton_checked" or "completionButton_unchecked").
#pragma once

#include "richtext/LVTextAttachmentCell.h"

#include <QImage>

class LVRICHTEXT_EXPORT LVCheckboxAttachmentCell : public LVTextAttachmentCell {
    Q_OBJECT
public:
    explicit LVCheckboxAttachmentCell(QObject *parent = nullptr);

    static bool checked(const QTextFormat &format);
    static void setChecked(QTextFormat &format, bool checked);
    // The image of a state; null when the resource is missing.
    static QImage checkImage(bool checked);

    QRectF scaleImageSizeToMaximumWidth(const QTextFormat &format, qreal maxWidth) const override;
    // (0, h - 20, 20, 20) for a line fragment h high.
    QRectF cellFrame(const QTextFormat &format, const QRectF &lineFragment) const override;
};
