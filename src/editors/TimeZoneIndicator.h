// A small rounded box with a zone's abbreviation as of the moment of drawing ("CET", "CEST"), such
// as a calendar's zone in the calendar filter sidebar. Without a zone (or an abbreviation) it draws
// no text and its size is zero.
//
// The look (background and border colour, border width, corner radius) is held here: the
// layer-backed base view these properties belong to is not in the tree yet.
#pragma once

#include "foundation/dates/TimeZone.h"

#include <QColor>
#include <QWidget>
#include <optional>

class TimeZoneIndicator : public QWidget {
    Q_OBJECT
public:
    // The background of the row the indicator sits on.
    enum class BackgroundStyle { Normal, Emphasized };

    static constexpr double kHeightPadding = 4;
    static constexpr double kWidthPadding = 11;

    // initWithFrame:, initWithFrame:wantsLayer:
    explicit TimeZoneIndicator(QWidget *parent = nullptr);
    TimeZoneIndicator(const QRect &frame, bool wantsLayer, QWidget *parent = nullptr);

    std::optional<km::TimeZone> timeZoneToDisplay() const { return m_timeZoneToDisplay; }
    // Only stores the zone: the host sets it before the row is laid out and drawn.
    void setTimeZoneToDisplay(const std::optional<km::TimeZone> &zone) { m_timeZoneToDisplay = zone; }
    double fontSize() const { return m_fontSize; }
    BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    // Text and border take the style's colour.
    void setBackgroundStyle(BackgroundStyle style);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    // White on an emphasized background, else dark grey.
    QColor styleColor() const;
    // The thin system font at fontSize.
    QFont textFont() const;
    // The abbreviation now; empty without a zone.
    QString displayedText() const;
    QSize intrinsicContentSize() const;
    QSize sizeHint() const override { return intrinsicContentSize(); }
    // Draws the box and its text in bounds (the indicator's own drawing, and the rows that paint it).
    void drawInRect(QPainter *painter, const QRectF &bounds) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook();

    double m_heightPadding = kHeightPadding;
    double m_widthPadding = kWidthPadding;
    // The platform's dark grey: a third of white.
    QColor m_standardBorderColor = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
    QColor m_highlightBorderColor = Qt::white;
    std::optional<km::TimeZone> m_timeZoneToDisplay;
    double m_fontSize = 11;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::Normal;

    QColor m_backgroundColor = Qt::white;
    QColor m_borderColor;
    double m_borderWidth = 0;
    double m_cornerRadius = 0;
};
