#include "foundation/ImageHelpers.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QImage sizeToFitHeight(const QImage &image, qreal h)
{
    if (image.isNull() || image.height() <= 0 || h <= 0)
        return image;
    const int width = int(std::round(h / image.height() * image.width()));
    const int height = int(std::round(h));
    return image.scaled(std::max(width, 1), std::max(height, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage imageTintedWithColor(const QImage &image, const QColor &color)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRect(QPoint(0, 0), copy.size()), color);
    return copy;
}

QImage imageCircleWithColor(const QColor &color, qreal h)
{
    const int side = std::max(1, int(std::round(h)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath oval;
    oval.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(oval);
    painter.fillPath(oval, color);
    return image;
}
