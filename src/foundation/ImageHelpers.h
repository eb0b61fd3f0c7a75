// Image helpers of the interface: fitting to a height, tinting, coloured dots.
#pragma once

#include <QColor>
#include <QImage>

// The image scaled to height h, its width in proportion, rounded to the nearest whole number
// (halves away from zero). A null image, or one without height, stays as it is.
QImage sizeToFitHeight(const QImage &image, qreal h);
// A copy in which every pixel that is not transparent takes the colour (source-atop fill).
QImage imageTintedWithColor(const QImage &image, const QColor &color);
// An h x h image holding a filled circle of the colour; transparent around it.
QImage imageCircleWithColor(const QColor &color, qreal h);
