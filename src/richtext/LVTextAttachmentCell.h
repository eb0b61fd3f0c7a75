// The cell of a picture or a file: sizes the image to the line (90 per cent of the limit when it is
// wider; icons of three or more sizes are limited to 128 points) and draws it.
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QObject>
#include <QRectF>
#include <QTextObjectInterface>

class LVRICHTEXT_EXPORT LVTextAttachmentCell : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit LVTextAttachmentCell(QObject *parent = nullptr);

    // The image's display rectangle at the baseline; zero without an image.
    virtual QRectF scaleImageSizeToMaximumWidth(const QTextFormat &format, qreal maxWidth) const;
    // The cell's frame on a proposed line fragment (origin at the baseline, y upwards negative).
    virtual QRectF cellFrame(const QTextFormat &format, const QRectF &lineFragment) const;
    virtual void drawWithFrame(QPainter *painter, const QRectF &frame, const QTextFormat &format) const;

    // The line fragment an object at the position of the document is offered: the width the block's
    // lines have, and the line height of the object's font.
    static QRectF proposedLineFragment(QTextDocument *doc, int posInDocument, const QTextFormat &format);

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};
