/*
 * Paints one segment in two layers: a rounded highlight, then the image recoloured from the
 * palette. The geometry is worked out by two functions that need no painter, and the drawing uses
 * their results. Nothing is kept between calls, and the painter gets its state back at the end.
 */
#include "app/RODezarirovaSegmentedCell.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

QRectF RODezarirovaSegmentedCell::highlightRect(const QRectF &segmentFrame)
{
    return segmentFrame.adjusted(4, 0, -4, 0);
}

QRect RODezarirovaSegmentedCell::centeredImageRect(const QSizeF &imageSize, const QRectF &frame)
{
    // An empty size would make the ratios below divide by zero; the null rectangle returned
    // instead leaves nothing to draw.
    if (imageSize.isEmpty() || frame.isEmpty())
        return {};
    // Comparing the ratios tells which side limits the size. A 20x10 image in a 40x40 frame has
    // ratio 2 against 1, so it takes the full width and becomes 40x20, placed at (0, 10).
    const qreal imageRatio = imageSize.width() / imageSize.height();
    const qreal frameRatio = frame.width() / frame.height();
    // Relatively wider than the frame: full width; else full height.
    const QSizeF fitted = imageRatio > frameRatio ? QSizeF(frame.width(), frame.width() / imageRatio)
                                                  : QSizeF(frame.height() * imageRatio, frame.height());
    QRectF r(QPointF(), fitted);
    r.moveCenter(frame.center());
    return r.toRect();
}

void RODezarirovaSegmentedCell::drawSegment(QPainter &painter, const QRectF &frame, const QImage &image, bool selected,
                                            bool enabled, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A selected but disabled segment gets no highlight, though its image still takes the
    // Highlight colour, from the disabled group.
    if (selected && enabled) {
        QPainterPath path;
        path.addRoundedRect(highlightRect(frame), 4, 4);
        painter.fillPath(path, palette.color(QPalette::Midlight));
    }
    if (!image.isNull()) {
        const QRect target = centeredImageRect(image.size(), frame.adjusted(1, 1, -1, -1));
        // Drawn as a template: the image's shape in the text colour, the highlight colour when
        // selected, faded when disabled.
        QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared first; otherwise leftovers would
        // show around the shape.
        tinted.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image it paints on is drawn below.
            QPainter t(&tinted);
            t.drawImage(0, 0, image);
            // SourceIn keeps the alpha already in place and replaces the colour, so the fill shows
            // only where the image has pixels, and half-transparent edges stay half transparent.
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(tinted.rect(), palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                                    selected ? QPalette::Highlight : QPalette::ButtonText));
        }
        painter.drawImage(target, tinted);
    }
    painter.restore();
}
