/*
 * Draws a rounded box around a time zone's abbreviation and reports the size that text needs.
 * Colours, border and radius are plain members; most setters store one and request a repaint, and
 * painting reads them afresh. Drawing and sizing share the same text and font, so the box fits
 * what is drawn.
 */
#include "editors/TimeZoneIndicator.h"

#include "platform/base/Date.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

TimeZoneIndicator::TimeZoneIndicator(QWidget *parent) : QWidget(parent)
{
    applyLook();
}

TimeZoneIndicator::TimeZoneIndicator(const QRect &frame, bool, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    applyLook();
}

void TimeZoneIndicator::applyLook()
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_borderWidth = 1;
    m_cornerRadius = 4;
    m_backgroundColor = Qt::transparent;
    // A copy of the style's colour, so it has to be renewed whenever the style changes.
    m_borderColor = styleColor();
}

QColor TimeZoneIndicator::styleColor() const
{
    return m_backgroundStyle == BackgroundStyle::Emphasized ? m_highlightBorderColor : m_standardBorderColor;
}

// Replaces any colour given to setBorderColor. The text takes styleColor directly and so is not
// affected by setBorderColor.
void TimeZoneIndicator::setBackgroundStyle(BackgroundStyle style)
{
    m_backgroundStyle = style;
    m_borderColor = styleColor();
    update();
}

void TimeZoneIndicator::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void TimeZoneIndicator::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void TimeZoneIndicator::setBorderWidth(double width)
{
    m_borderWidth = width;
    update();
}

void TimeZoneIndicator::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

QFont TimeZoneIndicator::textFont() const
{
    QFont font = QApplication::font();
    font.setPointSizeF(m_fontSize);
    font.setWeight(QFont::Thin);
    return font;
}

QString TimeZoneIndicator::displayedText() const
{
    // Asked for the present moment, so the text can change when daylight saving starts or ends.
    return m_timeZoneToDisplay ? m_timeZoneToDisplay->abbreviation(km::Date::now().seconds()) : QString();
}

QSize TimeZoneIndicator::intrinsicContentSize() const
{
    const QString text = displayedText();
    if (text.isEmpty())
        return QSize(0, 0);
    const QSizeF size = QFontMetricsF(textFont()).size(Qt::TextSingleLine, text);
    // Rounded up so that no part of the text is cut: 20.3 wide plus 11 is 31.3 and gives 32.
    return QSize(int(std::ceil(size.width() + m_widthPadding)), int(std::ceil(size.height() + m_heightPadding)));
}

void TimeZoneIndicator::drawInRect(QPainter *painter, const QRectF &bounds) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The base view: background, then the border inside the bounds.
    const double inset = m_borderWidth / 2;
    const QRectF edge = bounds.adjusted(inset, inset, -inset, -inset);
    painter->setPen(m_borderWidth > 0 ? QPen(m_borderColor, m_borderWidth) : QPen(Qt::NoPen));
    painter->setBrush(m_backgroundColor);
    painter->drawRoundedRect(edge, m_cornerRadius, m_cornerRadius);

    const QString text = displayedText();
    if (!text.isEmpty()) {
        // Half of the default padding on each side: 2 of 4 vertically, 5.5 of 11 on the left.
        const QRectF textRect = bounds.adjusted(0, 2, 0, -2).translated(5.5, 0);
        painter->setFont(textFont());
        painter->setPen(styleColor());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    painter->restore();
}

void TimeZoneIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawInRect(&painter, QRectF(rect()));
}
