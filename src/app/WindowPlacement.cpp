/*
 * Keeps top-level windows inside the part of the screen that panels leave free. An
 * application-wide event filter reacts to show and resize events and passes the window to place()
 * or fitIntoAvailableGeometry(). Both work from availableGeometry(), which subtracts the struts
 * read over XCB from Qt's own figure, and both end in clamped(). Strut rectangles are in native
 * pixels and the rest in Qt's logical ones; the conversion happens in availableGeometry() alone.
 * Without an X connection there are no struts and Qt's figure stands.
 */
#include "app/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtMath>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace km::app {

namespace {

// Null when Qt runs on another platform, such as Wayland, or before the application object exists;
// callers treat that as having nothing to ask.
xcb_connection_t *xcbConnection()
{
#if QT_CONFIG(xcb)
    if (auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->connection();
#endif
    return nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    // The 1 asks only for an existing atom: a name nobody has interned gives XCB_ATOM_NONE instead
    // of being created. The reply is malloc'ed and ours to free.
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The CARDINAL values of a window's property; empty when it has none.
std::vector<uint32_t> cardinals(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    std::vector<uint32_t> values;
    if (xcb_get_property_reply_t *r = xcb_get_property_reply(c, cookie, nullptr)) {
        // An absent property comes back with format 0 and leaves the list empty.
        if (r->format == 32) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
            // The length is in bytes, so a full partial strut of 48 bytes gives 12 values.
            values.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
    }
    return values;
}

// Watches events through the application object and returns false throughout, so windows still get
// their events.
class PlacementFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched->isWidgetType()) {
            // A shown window that grows (its layout filled in after the first show) stays inside
            // the screen; the screen's own rectangle is checked first, the panels' struts only then.
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isVisible() && placedType(w->windowType()) && w->screen() &&
                !w->screen()->availableGeometry().contains(w->frameGeometry()))
                WindowPlacement::fitIntoAvailableGeometry(w);
            return false;
        }
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow())
            return false;
        switch (w->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Drawer:
        case Qt::Tool:
            break;
        // A popup is never centred, since its position relates to what opened it.
        case Qt::Popup:
            // Menus and pickers place themselves; they only stay inside the free area.
            WindowPlacement::fitIntoAvailableGeometry(w);
            return false;
        default:
            return false;
        }
        place(w);
        return false;
    }

private:
    // Has to name the same types as the switch for show events, popups included, or a window
    // placed when shown would not be kept inside when it grows.
    static bool placedType(Qt::WindowType type)
    {
        switch (type) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Drawer:
        case Qt::Tool:
        case Qt::Popup:
            return true;
        default:
            return false;
        }
    }
    // Centres a parentless window that was never moved, but only on X without a window manager. A
    // window with a parent or a chosen position is just fitted.
    static void place(QWidget *w)
    {
        if (!w->testAttribute(Qt::WA_Moved) && !w->parentWidget()) {
            // Nobody chose a place: without a window manager it would stay at the top left, over a panel.
            if (!xcbConnection() || WindowPlacement::windowManagerRunning())
                return;
            QScreen *screen = WindowPlacement::screenAt(QCursor::pos());
            if (!screen)
                return;
            const QRect avail = WindowPlacement::availableGeometry(screen);
            // The minimum size is applied last and wins, even when the window then exceeds the
            // free area.
            const QSize size = w->size().boundedTo(avail.size()).expandedTo(w->minimumSize());
            if (size != w->size())
                w->resize(size);
            // Integer halves can land a pixel outside. For a 1024x740 area at (0, 28), the centre
            // is (511, 397); a window of that size would go to (-1, 27), and clamped() brings it
            // back to (0, 28).
            w->move(WindowPlacement::clamped(avail.center() - QPoint(size.width() / 2, size.height() / 2), size, avail));
            return;
        }
        WindowPlacement::fitIntoAvailableGeometry(w);
    }
};

} // namespace

QList<QRect> WindowPlacement::panelStruts()
{
    QList<QRect> struts;
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return struts;
    const xcb_window_t root = rootWindow(c);
    if (root == XCB_WINDOW_NONE)
        return struts;
    // Only direct children of the root window are asked for struts.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    xcb_get_geometry_reply_t *rootGeometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
    if (!tree || !rootGeometry) {
        std::free(tree);
        std::free(rootGeometry);
        return struts;
    }
    const int width = rootGeometry->width, height = rootGeometry->height;
    std::free(rootGeometry);
    // If an atom does not exist, the property requests fail and cardinals() returns an empty list,
    // so no special case is needed.
    const xcb_atom_t partial = internAtom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = internAtom(c, "_NET_WM_STRUT");
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial;
        xcb_get_property_cookie_t plain;
    };
    // All requests are sent before the first reply is awaited, which saves a round trip to the
    // server per window and property.
    std::vector<Asked> asked;
    asked.reserve(count);
    for (int i = 0; i < count; ++i)
        asked.push_back({children[i], xcb_get_window_attributes(c, children[i]),
                         xcb_get_property(c, 0, children[i], partial, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(c, 0, children[i], plain, XCB_ATOM_CARDINAL, 0, 4)});
    // children points into this reply, so it can be freed only now that the ids are copied.
    std::free(tree);
    for (const Asked &a : asked) {
        xcb_get_window_attributes_reply_t *attr = xcb_get_window_attributes_reply(c, a.attributes, nullptr);
        const bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attr);
        // Both property replies are fetched before any window is skipped, so none stays queued on
        // the connection.
        std::vector<uint32_t> v = cardinals(c, a.partial);
        const std::vector<uint32_t> p = cardinals(c, a.plain);
        // Hidden windows reserve nothing; one that vanished since the query has no attributes and
        // is skipped as well.
        if (!viewable)
            continue;
        if (v.size() < 12) {
            if (p.size() < 4)
                continue;
            // The plain strut has only the four widths, so each is stretched along its whole edge.
            // On a 1920x1080 root, {0, 0, 28, 0} gets the top range 0 to 1919 and becomes a
            // 1920x28 rectangle at (0, 0).
            v = {p[0], p[1], p[2], p[3], 0, uint32_t(height - 1), 0, uint32_t(height - 1), 0, uint32_t(width - 1), 0,
                 uint32_t(width - 1)};
        }
        // Start and end positions are inclusive, hence the + 1 in the lengths below.
        const int left = int(v[0]), right = int(v[1]), top = int(v[2]), bottom = int(v[3]);
        if (left > 0)
            struts.append(QRect(0, int(v[4]), left, int(v[5]) - int(v[4]) + 1));
        if (right > 0)
            struts.append(QRect(width - right, int(v[6]), right, int(v[7]) - int(v[6]) + 1));
        if (top > 0)
            struts.append(QRect(int(v[8]), 0, int(v[9]) - int(v[8]) + 1, top));
        if (bottom > 0)
            struts.append(QRect(int(v[10]), height - bottom, int(v[11]) - int(v[10]) + 1, bottom));
    }
    return struts;
}

bool WindowPlacement::windowManagerRunning()
{
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return false;
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    if (root == XCB_WINDOW_NONE || check == XCB_ATOM_NONE)
        return false;
    // The helper reads any 32-bit values, so it serves for this window id too.
    const std::vector<uint32_t> v = cardinals(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1));
    return !v.empty() && v.front() != 0;
}

QRect WindowPlacement::availableGeometry(const QScreen *screen)
{
    if (!screen)
        return {};
    const QRect full = screen->geometry();
    QRect avail = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    for (const QRect &native : panelStruts()) {
        // Sizes round up so a partly covered logical pixel counts as reserved: at ratio 2, a
        // 27-pixel panel takes 14.
        const QRect strut(QPoint(int(native.left() / ratio), int(native.top() / ratio)),
                          QSize(qCeil(native.width() / ratio), qCeil(native.height() / ratio)));
        // A strut on another screen leaves nothing here. The width test below tells a top bar from
        // a side panel that also touches the top: 64x1080 fails it and is taken as a left strut.
        // qMax and qMin keep a panel Qt has already subtracted from counting twice.
        const QRect on = strut.intersected(full);
        if (on.isEmpty())
            continue;
        // A strut runs along one edge of the screen: the free area ends where it begins.
        if (on.top() == full.top() && on.width() >= on.height())
            avail.setTop(qMax(avail.top(), on.bottom() + 1));
        else if (on.bottom() == full.bottom() && on.width() >= on.height())
            avail.setBottom(qMin(avail.bottom(), on.top() - 1));
        else if (on.left() == full.left())
            avail.setLeft(qMax(avail.left(), on.right() + 1));
        else if (on.right() == full.right())
            avail.setRight(qMin(avail.right(), on.left() - 1));
    }
    // Struts that leave no room at all are disregarded in favour of Qt's figure.
    return avail.isValid() ? avail : screen->availableGeometry();
}

QScreen *WindowPlacement::screenAt(QPoint point)
{
    if (QScreen *s = QGuiApplication::screenAt(point))
        return s;
    return QGuiApplication::primaryScreen();
}

QRect WindowPlacement::availableGeometryFor(const QRect &rect)
{
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect on = s->geometry().intersected(rect);
        const qint64 area = on.isEmpty() ? 0 : qint64(on.width()) * on.height();
        // Starting from zero, a screen without overlap is never chosen, and on a tie the earlier
        // one stays.
        if (area > bestArea)
            best = s, bestArea = area;
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return availableGeometry(best);
}

QPoint WindowPlacement::clamped(QPoint topLeft, QSize size, const QRect &avail)
{
    if (!avail.isValid())
        return topLeft;
    // The inner qMax keeps the upper limit from falling below the lower one, which qBound
    // requires. With x from 0 to 1023, a 300-wide window asked for at 900 goes to 724; a 1200-wide
    // one sticks to the left edge.
    return QPoint(qBound(avail.left(), topLeft.x(), qMax(avail.left(), avail.right() + 1 - size.width())),
                  qBound(avail.top(), topLeft.y(), qMax(avail.top(), avail.bottom() + 1 - size.height())));
}

QPoint WindowPlacement::besideAnchor(QSize size, const QRect &anchor, const QRect &avail)
{
    // For a 200x300 window, a 40x40 anchor at (1800, 1040) and a free area of 1920x1040 from the
    // origin, below would be (1719, 1080); that does not fit, so y becomes 740. If neither side
    // has room, clamping may cover part of the anchor.
    QPoint topLeft(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
    // No room below (a panel at the bottom): above the anchor.
    if (topLeft.y() + size.height() > avail.bottom() + 1 && anchor.top() - size.height() >= avail.top())
        topLeft.setY(anchor.top() - size.height());
    return clamped(topLeft, size, avail);
}

void WindowPlacement::fitIntoAvailableGeometry(QWidget *window)
{
    const QRect frame = window->frameGeometry().isValid() ? window->frameGeometry() : window->geometry();
    const QRect avail = availableGeometryFor(frame);
    if (!avail.isValid())
        return;
    // The frame's decoration is kept: the client area shrinks by what the screen lacks.
    const QSize extra = frame.size() - window->size();
    // With a 30-pixel title bar, a 1024x740 area leaves 1024x710 for the client, though never less
    // than the window's minimum.
    const QSize room = (avail.size() - extra).expandedTo(window->minimumSize());
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    // Read again because the resize may have changed the frame.
    const QRect now = window->frameGeometry().isValid() ? window->frameGeometry() : window->geometry();
    const QPoint topLeft = clamped(now.topLeft(), now.size(), avail);
    // Moving by the difference works whichever rectangle was measured, and a window already inside
    // is left untouched.
    if (topLeft != now.topLeft())
        window->move(window->pos() + (topLeft - now.topLeft()));
}

void WindowPlacement::install()
{
    static PlacementFilter *filter = nullptr;
    // Repeated calls install one filter only; a call before the application exists does nothing
    // and can be made again later.
    if (filter || !qApp)
        return;
    filter = new PlacementFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace km::app
