// The drawing of a borderless segment: a rounded highlight behind the selected one and its
// monochrome image centred in it.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QPalette;

class RODezarirovaSegmentedCell {
public:
    // The highlight behind a selected segment: the frame less 4 pixels left and right.
    static QRectF highlightRect(const QRectF &segmentFrame);
    // The image fitted into frame keeping its aspect ratio, centred, on whole pixels.
    static QRect centeredImageRect(const QSizeF &imageSize, const QRectF &frame);
    static void drawSegment(QPainter &painter, const QRectF &frame, const QImage &image, bool selected, bool enabled,
                            const QPalette &palette);
};
