// A red disc (a capsule when the view is not square) inside the bounds inset by 1 point, with a
// white centred label (a day number) 2 points below the top, optionally cut to a mask rectangle.
// Main thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

class CircleDateView : public QWidget {
    Q_OBJECT
public:
    explicit CircleDateView(QWidget *parent = nullptr);

    // The disc of a view of that size: half the inset width and height, truncated, as radii,
    // centred in the inset rectangle.
    struct Disc {
        QRectF rect;
        double rx = 0;
        double ry = 0;
    };
    static Disc discForBounds(const QSizeF &bounds);
    Disc disc() const
    {
        ensureDisc();
        return m_disc;
    }
    // Times the disc was rebuilt (a resize to the same or to an empty size does not).
    int discBuildCount() const
    {
        ensureDisc();
        return m_builds;
    }

    bool darkTheme() const { return m_darkTheme; }
    void setDarkTheme(bool on);
    QColor discColor() const;
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    // Empty: no mask.
    QRectF maskRect() const { return m_maskRect; }
    void setMaskRect(const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Rebuilds the disc when the size changed to a non-empty one (a hidden widget gets its resize
    // events only when shown, so every reader asks).
    void ensureDisc() const;

    bool m_darkTheme = false;
    mutable bool m_hasInitialized = false;
    mutable QSize m_builtFor;
    QString m_title;
    QFont m_font;
    QRectF m_maskRect;
    mutable Disc m_disc;
    mutable int m_builds = 0;
};
