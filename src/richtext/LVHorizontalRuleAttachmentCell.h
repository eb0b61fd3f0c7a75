// The cell of a horizontal rule: a whole line, 8 points high, with a light grey 1-point line 3 points
// below its top, from 2 points in to 22 points before its end.
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QObject>
#include <QRectF>
#include <QTextObjectInterface>

class LVRICHTEXT_EXPORT LVHorizontalRuleAttachmentCell : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit LVHorizontalRuleAttachmentCell(QObject *parent = nullptr);

    // (0, 0, w, 8) for a line fragment w wide.
    QRectF cellFrame(const QTextFormat &format, const QRectF &lineFragment) const;
    void drawWithFrame(QPainter *painter, const QRectF &frame) const;

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};
