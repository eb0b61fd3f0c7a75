/*
 * Fills a rounded rectangle and leaves the corners outside it unpainted, so a translucent window
 * shows through there; the colour is worked out from the palette at each paint.
 */
#include "quickentry/QuickEntryView.h"

#include <QPainter>
#include <QPainterPath>

namespace km::quickentry {

namespace {
constexpr double kCornerRadius = 10;
}

QuickEntryView::QuickEntryView(QWidget *parent) : QWidget(parent) {}

QColor QuickEntryView::fillColor(const QPalette &palette)
{
    // A window colour of lightness 0.19 gives the dark fill; exactly 0.5 counts as light.
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    return QColor::fromRgbF(dark ? 0.2f : 1.0f, dark ? 0.2f : 1.0f, dark ? 0.2f : 1.0f, 1.0f);
}

void QuickEntryView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(path, fillColor(palette()));
}

} // namespace km::quickentry
