/*
 * Keeps a list of sample values and draws it as a waveform. updateBuffer() replaces the list for a
 * buffer plot, or appends peaks and trims the oldest for a rolling one. paintEvent() pads a short
 * rolling list and hands everything to paintPlot(), which works from its arguments alone.
 */
#include "noteviews/AudioPlotView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

AudioPlotView::AudioPlotView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recordPlot"));
    setMinimumHeight(40);
}

// The points stay when the type changes. Call clear() before going to Rolling, or new peaks are
// appended to the old buffer.
void AudioPlotView::setPlotType(PlotType type)
{
    m_type = type;
    update();
}

void AudioPlotView::clear()
{
    m_points.clear();
    update();
}

void AudioPlotView::updateBuffer(const QVector<float> &samples, int samplesPerPoint)
{
    if (m_type == PlotType::Buffer) {
        m_points = samples;
    } else {
        // A step of at least 1 keeps the loop moving. With 600 samples and a step of 256 it adds
        // three peaks, the last from the remaining 88 samples.
        const int step = std::max(1, samplesPerPoint);
        for (qsizetype i = 0; i < samples.size(); i += step) {
            float peak = 0;
            for (qsizetype j = i; j < std::min(samples.size(), i + step); ++j)
                peak = std::max(peak, std::fabs(samples[j]));
            m_points << peak;
        }
        if (m_points.size() > kRollingPoints)
            m_points.remove(0, m_points.size() - kRollingPoints);
    }
    update();
}

void AudioPlotView::paintPlot(QPainter *painter, const QRectF &rect, const QVector<float> &points, const QColor &color,
                              bool mirrored, bool filled, float gain)
{
    if (points.isEmpty() || rect.width() <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double middle = mirrored ? rect.center().y() : rect.bottom();
    const double half = mirrored ? rect.height() / 2 : rect.height();
    // n points span n - 1 gaps; the lower bound of 1 avoids dividing by zero for a single point.
    const double dx = rect.width() / std::max<qsizetype>(1, points.size() - 1);
    QPainterPath top;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Magnitudes above full scale after the gain are clipped to the edge of the rectangle.
        const double y = middle - std::min(1.0, double(std::fabs(points[i])) * gain) * half;
        const QPointF p(rect.left() + i * dx, y);
        i == 0 ? top.moveTo(p) : top.lineTo(p);
    }
    QPainterPath shape = top;
    // The way back reflects each point about the middle: with the middle at 50, a point at 20
    // returns at 80.
    if (mirrored)
        for (qsizetype i = points.size() - 1; i >= 0; --i)
            shape.lineTo(rect.left() + i * dx, 2 * middle - top.elementAt(int(i)).y);
    else {
        shape.lineTo(rect.left() + (points.size() - 1) * dx, middle);
        shape.lineTo(rect.left(), middle);
    }
    if (filled) {
        shape.closeSubpath();
        painter->fillPath(shape, color);
    } else {
        painter->setPen(QPen(color, 1));
        painter->drawPath(shape);
    }
    painter->restore();
}

void AudioPlotView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    QVector<float> shown = m_points;
    // The padding goes into a copy, so m_points keeps real peaks alone. Three peaks get 397 zeros
    // in front.
    if (m_type == PlotType::Rolling && shown.size() < kRollingPoints)
        shown = QVector<float>(kRollingPoints - shown.size(), 0.0f) + shown; // new peaks enter on the right
    paintPlot(&painter, QRectF(rect()), shown, m_color, m_mirrored, m_filled, m_gain);
}
