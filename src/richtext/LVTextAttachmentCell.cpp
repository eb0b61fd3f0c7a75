/*
 * Sizes and paints the image of an inline text object for a QTextDocument. intrinsicSize works out
 * the line space at the object's position and passes it through cellFrame to
 * scaleImageSizeToMaximumWidth, so overriding either virtual changes the layout; drawObject hands
 * the rectangle it is given to drawWithFrame. No size is kept between measuring and painting: both
 * fetch the image from the format, and both treat a null image as nothing to show.
 */
#include "richtext/LVTextAttachmentCell.h"

#include "richtext/LVAttachments.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <limits>

namespace {

constexpr qreal kIconLimit = 128.0; // square icons of three or more sizes
constexpr qreal kScaledShare = 0.9;

} // namespace

LVTextAttachmentCell::LVTextAttachmentCell(QObject *parent)
    : QObject(parent)
{
}

QRectF LVTextAttachmentCell::scaleImageSizeToMaximumWidth(const QTextFormat &format, qreal maxWidth) const
{
    const QImage image = cellImage(format);
    if (image.isNull())
        return {};
    const QSizeF size = image.deviceIndependentSize();
    qreal limit = maxWidth;
    if (format.intProperty(LVTextProperty::IconSizes) >= 3 && size.width() == size.height())
        limit = kIconLimit;
    // A 1000-wide image on a 600-wide line gets the factor 600 * 0.9 / 1000 = 0.54 and becomes 540
    // wide; one of exactly 600 keeps its size. Height takes the same factor, so the proportions
    // hold.
    const qreal factor = size.width() > limit ? limit * kScaledShare / size.width() : 1.0;
    return QRectF(0, 0, size.width() * factor, size.height() * factor);
}

QRectF LVTextAttachmentCell::cellFrame(const QTextFormat &format, const QRectF &lineFragment) const
{
    return scaleImageSizeToMaximumWidth(format, lineFragment.width());
}

void LVTextAttachmentCell::drawWithFrame(QPainter *painter, const QRectF &frame, const QTextFormat &format) const
{
    const QImage image = cellImage(format);
    if (image.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setOpacity(1.0);
    painter->drawImage(frame, image);
    painter->restore();
}

QRectF LVTextAttachmentCell::proposedLineFragment(QTextDocument *doc, int posInDocument, const QTextFormat &format)
{
    const QTextCharFormat charFormat = format.toCharFormat();
    const QFont font = charFormat.font().resolve(doc ? doc->defaultFont() : QFont());
    const qreal height = QFontMetricsF(font).height();
    if (!doc)
        return QRectF(0, 0, std::numeric_limits<qreal>::max(), height);
    // A negative text width means none is set, so the page width stands in; if that is negative
    // too, the line counts as unlimited.
    qreal width = doc->textWidth();
    if (width < 0)
        width = doc->pageSize().width();
    if (width < 0)
        return QRectF(0, 0, std::numeric_limits<qreal>::max(), height);
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    width -= root.leftMargin() + root.rightMargin() + 2 * (root.padding() + root.border());
    const QTextBlockFormat block = doc->findBlock(posInDocument).blockFormat();
    width -= block.leftMargin() + block.rightMargin() + block.indent() * doc->indentWidth();
    // Margins wider than the line would give a negative width; zero shrinks an image outside the
    // icon rule to an empty rectangle.
    return QRectF(0, 0, qMax<qreal>(width, 0), height);
}

QSizeF LVTextAttachmentCell::intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format)
{
    return cellFrame(format, proposedLineFragment(doc, posInDocument, format)).size();
}

void LVTextAttachmentCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                      const QTextFormat &format)
{
    drawWithFrame(painter, rect, format);
}
