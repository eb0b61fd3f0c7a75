// The dock tile's picture: the application icon with an empty date area, today's month
// abbreviation and day number written over it, both tilted by -9 degrees.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QSvgRenderer;

namespace km::docktile {

// The bold system font of the size (points of the tile: logical pixels).
QFont boldSystemFontOfSize(qreal size);

// A text box drawn over the icon: frame in the view's coordinates (top left origin), rotated
// about its origin.
struct OverlayTextField {
    QString text;
    QFont font;
    QColor textColor;
    QRectF frame;
    qreal rotationDegrees = 0;
};

class KMOverlayDateOnAppIcon : public QWidget {
    Q_OBJECT
public:
    // The size of a text in a font (for refitting; tests inject their own).
    using TextMeasurer = std::function<QSizeF(const QString &, const QFont &)>;

    explicit KMOverlayDateOnAppIcon(const QRect &frame, QWidget *parent = nullptr);
    ~KMOverlayDateOnAppIcon() override;

    // Writes the month and day of now in the local zone and the current locale.
    void updateDate();
    void updateDate(const QDateTime &moment, const QLocale &locale);
    // Refits the day field's font: 41 to 53 points.
    void calcDateFontSizeToFit();

    void setTextMeasurer(TextMeasurer measurer);
    static QSizeF measureText(const QString &text, const QFont &font);

    const OverlayTextField &monthField() const { return m_monthField; }
    const OverlayTextField &dateField() const { return m_dateField; }
    bool hasAppIcon() const;

    // The picture at size × size pixels (the view's own drawing scaled).
    QImage renderImage(int size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintInto(QPainter &painter);

    std::unique_ptr<QSvgRenderer> m_appIcon;
    OverlayTextField m_monthField;
    OverlayTextField m_dateField;
    TextMeasurer m_measurer;
};

} // namespace km::docktile
