// A round swatch of a calendar's colour at 90 % opacity (white without a colour) with a faint
// light border. Main thread.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class KMCalendarCircleView : public QWidget {
    Q_OBJECT
public:
    explicit KMCalendarCircleView(QWidget *parent = nullptr);

    std::optional<QColor> calendarColor() const { return m_color; }
    void setCalendarColor(const std::optional<QColor> &color);
    // The colour drawn: the calendar's (or white) at alpha 0.9.
    QColor backgroundColor() const;
    static QColor borderColor() { return QColor::fromRgbF(1, 1, 1, 0.25f); }
    static constexpr double kBorderWidth = 1;
    // Half the width, or 4 for no width.
    double cornerRadius() const { return width() == 0 ? 4 : width() / 2.0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_color;
};
