// Where windows go: inside the screen's free area (its available geometry less the struts that
// panels reserve, which without a window manager nobody subtracts), next to what they came from.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace km::app {

class WindowPlacement {
public:
    // The screen's free area: Qt's available geometry less the panels' struts.
    static QRect availableGeometry(const QScreen *screen);
    // The screen that holds the point, else the primary one (null without any).
    static QScreen *screenAt(QPoint point);
    // The free area of the screen that holds most of the rectangle, else of the primary screen.
    static QRect availableGeometryFor(const QRect &rect);
    // The struts reserved by the display's panels, in the display's coordinates (X only).
    static QList<QRect> panelStruts();
    // Whether a window manager runs on the display (X only; elsewhere the compositor places).
    static bool windowManagerRunning();

    // A top-left for a window of the size beside the anchor: below it, above it when there is no
    // room below, centred on it horizontally; always inside avail (as far as the size allows).
    static QPoint besideAnchor(QSize size, const QRect &anchor, const QRect &avail);
    // Moves the point so that a rectangle of the size lies inside avail.
    static QPoint clamped(QPoint topLeft, QSize size, const QRect &avail);
    // Shrinks the window to the free area of its screen and moves it inside (a remembered frame
    // of a screen that is gone comes back onto one that exists).
    static void fitIntoAvailableGeometry(QWidget *window);

    // From now on every top-level window that shows is put inside the free area; one that the
    // program did not place is centred in it when no window manager places it.
    static void install();
};

} // namespace km::app
