// The waveform of a recording: rolling (new peaks scroll in from the right) or one whole buffer
// drawn across the width, optionally mirrored about the middle and filled. Main thread.
#pragma once

#include <QColor>
#include <QVector>
#include <QWidget>

class AudioPlotView : public QWidget {
    Q_OBJECT
public:
    enum class PlotType { Rolling, Buffer };
    static constexpr int kRollingPoints = 400;

    explicit AudioPlotView(QWidget *parent = nullptr);

    PlotType plotType() const { return m_type; }
    void setPlotType(PlotType type);
    void clear();
    // Rolling: the samples' peaks, one per samplesPerPoint samples, scroll in. Buffer: the
    // samples are the whole plot.
    void updateBuffer(const QVector<float> &samples, int samplesPerPoint = 1);
    const QVector<float> &points() const { return m_points; }

    bool optimizedForRealtime() const { return m_realtime; }
    void setOptimizedForRealtime(bool on) { m_realtime = on; }
    void setPlotColor(const QColor &color) { m_color = color; update(); }
    void setBackgroundColor(const QColor &color) { m_background = color; update(); }
    void setMirrored(bool on) { m_mirrored = on; }
    void setFilled(bool on) { m_filled = on; }
    void setGain(float gain) { m_gain = gain; }

    // Draws points across rect (also used by the note cell, which has no widget).
    static void paintPlot(QPainter *painter, const QRectF &rect, const QVector<float> &points, const QColor &color,
                          bool mirrored, bool filled, float gain);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PlotType m_type = PlotType::Buffer;
    QVector<float> m_points;
    QColor m_color = QColor::fromRgbF(0.816f, 0.349f, 0.255f, 1.0f);
    QColor m_background; // none when invalid
    bool m_realtime = false;
    bool m_mirrored = true;
    bool m_filled = true;
    float m_gain = 1;
};
