/*
 * Paints the day and spinner images in proportion to the side asked for, and bundles five sizes of
 * one image into an icon. The icon builders read the palette once and pass the result to each
 * painting, so the sizes within an icon share one variant. No image is kept here: a new day, frame
 * or palette shows when the caller asks for an icon again.
 */
#include "app/StatusIcon.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/TimeZone.h"

#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QPalette>
#include <QtMath>

namespace km::app {
namespace {

QColor ink(bool dark) { return dark ? QColor(Qt::white) : QColor(Qt::black); }
// The contrasting colour under the strokes: the icon stays readable on a panel of either kind,
// whatever the application palette says about it.
QColor paper(bool dark) { return dark ? QColor(32, 32, 32) : QColor(Qt::white); }

QImage blank(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

template <typename Draw>
QIcon bothSizes(Draw draw)
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(draw(side)));
    return icon;
}

} // namespace

QImage StatusIcon::dayImage(int day, bool dark, int side)
{
    QImage image = blank(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = ink(dark);
    const qreal s = side;
    const QRectF frame(s * 0.08, s * 0.12, s * 0.84, s * 0.80);
    // The outline is at least one pixel wide: side 16 gives 1, side 48 gives 3.
    p.setPen(QPen(c, qMax(1.0, s / 16)));
    p.setBrush(paper(dark));
    p.drawRoundedRect(frame, s * 0.12, s * 0.12);
    p.fillRect(QRectF(frame.left(), frame.top(), frame.width(), s * 0.18), c);
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // Side 16 gives a pixel size of 7 (7.68 cut off), side 22 gives 10; the floor of 6 takes
    // effect at sides up to 12.
    font.setPixelSize(qMax(6, int(s * 0.48)));
    p.setFont(font);
    p.setPen(c);
    const QRectF digits(frame.left(), frame.top() + s * 0.18, frame.width(), frame.height() - s * 0.18);
    p.drawText(digits, Qt::AlignCenter, QString::number(day));
    return image;
}

QImage StatusIcon::spinnerImage(int frame, bool dark, int side)
{
    QImage image = blank(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal centre = side / 2.0;
    const qreal inner = side * 0.20, outer = side * 0.45;
    for (int i = 0; i < kSpinnerFrames; ++i) {
        // The spoke at the current frame is darkest; the others fade behind it.
        const int age = (frame - i + kSpinnerFrames) % kSpinnerFrames;
        // At frame 2, spoke 2 has age 0 and opacity 1.0, spoke 1 has age 1 and 0.9, and spoke 3
        // has age 7 and 0.3.
        const qreal opacity = 1.0 - age * (0.8 / kSpinnerFrames);
        const qreal a = 2 * M_PI * i / kSpinnerFrames;
        // Angle 0 points up and grows clockwise, because y grows downwards: spoke 2 of 8 points
        // right.
        const QLineF spoke(QPointF(centre + inner * qSin(a), centre - inner * qCos(a)),
                           QPointF(centre + outer * qSin(a), centre - outer * qCos(a)));
        const qreal width = qMax(1.5, side / 10.0);
        QColor halo = paper(dark), c = ink(dark);
        halo.setAlphaF(opacity);
        c.setAlphaF(opacity);
        p.setPen(QPen(halo, width + 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(spoke);
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(spoke);
    }
    return image;
}

bool StatusIcon::darkPanel()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QIcon StatusIcon::dayIcon(int day)
{
    const bool dark = darkPanel();
    return bothSizes([&](int side) { return dayImage(day, dark, side); });
}

QIcon StatusIcon::spinnerIcon(int frame)
{
    const bool dark = darkPanel();
    return bothSizes([&](int side) { return spinnerImage(frame, dark, side); });
}

int StatusIcon::today()
{
    // The day is taken after the conversion: 23:30 UTC on the 4th is already the 5th two hours
    // further east.
    return QDateTime::currentDateTimeUtc().toTimeZone(cachedDefaultTimeZone().qTimeZone()).date().day();
}

} // namespace km::app
