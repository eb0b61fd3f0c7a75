/*
 * Draws an SVG icon with two tilted text fields, the month and the day. updateDate() writes the
 * texts and refits the day's font. Both ways of painting, paintEvent() for a widget on screen and
 * renderImage() for a picture of a given size, end in paintInto() and so show the same thing.
 * Until the first updateDate() the fields hold the sample texts they were sized with.
 */
#include "docktile/KMOverlayDateOnAppIcon.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Q_INIT_RESOURCE declares a function where it stands, so it cannot be used inside a namespace.
static void initArtwork() { Q_INIT_RESOURCE(docktile_artwork); }

namespace km::docktile {

namespace {

constexpr qreal kFieldRotation = -9.0;

OverlayTextField makeField(const QString &text, qreal fontSize, qreal alpha, QPointF origin)
{
    OverlayTextField field;
    field.text = text;
    field.font = boldSystemFontOfSize(fontSize);
    field.textColor = QColor::fromRgbF(1.0, 1.0, 1.0, alpha);
    // Sized once to the initial text, before the rotation; never resized afterwards.
    field.frame = QRectF(origin, KMOverlayDateOnAppIcon::measureText(text, field.font));
    field.rotationDegrees = kFieldRotation;
    return field;
}

void drawField(QPainter &painter, const OverlayTextField &field)
{
    painter.save();
    // Moving to the frame's corner before turning makes that corner the pivot; the other order
    // would swing the position too. A negative angle turns counter-clockwise.
    painter.translate(field.frame.topLeft());
    painter.rotate(field.rotationDegrees);
    painter.setFont(field.font);
    painter.setPen(field.textColor);
    painter.drawText(QRectF(QPointF(0, 0), field.frame.size()), Qt::AlignHCenter | Qt::AlignVCenter,
                     field.text);
    painter.restore();
}

} // namespace

QFont boldSystemFontOfSize(qreal size)
{
    // The view's unit is the logical pixel, as the tile's point is.
    QFont font = QGuiApplication::font();
    font.setPixelSize(qRound(size));
    font.setBold(true);
    return font;
}

KMOverlayDateOnAppIcon::KMOverlayDateOnAppIcon(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    initArtwork();
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    m_appIcon = std::make_unique<QSvgRenderer>(QStringLiteral(":/docktile/AppIconDateEmpty.svg"));
    m_monthField = makeField(QStringLiteral("MAR"), 24, 0.95, QPointF(29, 40));
    // The frame is measured for "20" at 54 pixels, and later days are fitted into this fixed box.
    m_dateField = makeField(QStringLiteral("20"), 54, 0.9, QPointF(26, 56));
}

KMOverlayDateOnAppIcon::~KMOverlayDateOnAppIcon() = default;

bool KMOverlayDateOnAppIcon::hasAppIcon() const { return m_appIcon && m_appIcon->isValid(); }

QSizeF KMOverlayDateOnAppIcon::measureText(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).size(Qt::TextSingleLine, text);
}

void KMOverlayDateOnAppIcon::setTextMeasurer(TextMeasurer measurer) { m_measurer = std::move(measurer); }

void KMOverlayDateOnAppIcon::updateDate()
{
    updateDate(QDateTime::currentDateTime(), QLocale());
}

void KMOverlayDateOnAppIcon::updateDate(const QDateTime &moment, const QLocale &locale)
{
    const QDate day = moment.toLocalTime().date();
    m_monthField.text = locale.toString(day, QStringLiteral("MMM")).toUpper();
    m_dateField.text = locale.toString(day, QStringLiteral("d")).toUpper();
    calcDateFontSizeToFit();
    update();
}

// Tries 42, 43 and so on against the fixed frame and takes the size before the first that is too
// large: if 50 no longer fits, the font is 49. When 42 is already too large the result is 41,
// which is not measured itself.
void KMOverlayDateOnAppIcon::calcDateFontSizeToFit()
{
    const float width = float(m_dateField.frame.width());
    const float height = float(m_dateField.frame.height());
    const TextMeasurer measure = m_measurer ? m_measurer : TextMeasurer(&KMOverlayDateOnAppIcon::measureText);
    int size = 42;
    for (; size <= 53; ++size) {
        const QSizeF textSize = measure(m_dateField.text, boldSystemFontOfSize(size));
        if (textSize.width() > width || textSize.height() > height)
            break;
    }
    // The loop ends one past 53 when every size fits.
    m_dateField.font = boldSystemFontOfSize(size - 1);
}

void KMOverlayDateOnAppIcon::paintInto(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Without a valid SVG only the texts are drawn. The icon stretches to the view's rect while
    // the fields keep fixed coordinates, so a view of another size shifts them against each other;
    // the tile makes it 128 by 128.
    if (hasAppIcon())
        m_appIcon->render(&painter, QRectF(rect()));
    drawField(painter, m_monthField);
    drawField(painter, m_dateField);
}

void KMOverlayDateOnAppIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintInto(painter);
}

QImage KMOverlayDateOnAppIcon::renderImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Guards the divisions below; an empty view gives a transparent picture.
    if (width() <= 0 || height() <= 0)
        return image;
    QPainter painter(&image);
    painter.scale(qreal(size) / width(), qreal(size) / height());
    paintInto(painter);
    return image;
}

} // namespace km::docktile
