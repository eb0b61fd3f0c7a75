/*
 * Shows a content widget in its own window beside an anchor rectangle and runs the closing
 * protocol. Showing builds the window when there is none, places it next to the chosen edge and
 * tells the delegate. Then performClose asks the delegate first while close does not, and both end
 * in finishClose, which hides the window and reports. The event filter turns window closes, Escape
 * and, for Semitransient, outside presses into performClose. The flags m_shown, m_asking and
 * m_closing keep these paths from running into one another.
 */
#include "app/Popover.h"

#include "app/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr int kGap = 4;
}

Popover::Popover(QObject *parent) : QObject(parent) {}

Popover::~Popover()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // The content is detached first, since deleting the window would delete its children too.
    if (m_content && m_window && m_content->parentWidget() == m_window)
        m_content->setParent(nullptr);
    delete m_window.data();
}

void Popover::setContentViewController(QWidget *content)
{
    // The old content is released without a parent, not deleted; if it has already moved to
    // another parent, it is left alone.
    if (m_content && m_window && m_content->parentWidget() == m_window) {
        m_content->hide();
        m_content->setParent(nullptr);
    }
    m_content = content;
    if (m_content && m_window) {
        m_window->layout()->addWidget(m_content);
        m_content->show();
    }
}

QPoint Popover::originForEdge(const QSize &size, const QRect &anchor, int edge)
{
    switch (edge) {
    case MinXEdge:
        return {anchor.left() - kGap - size.width(), anchor.center().y() - size.height() / 2};
    case MaxXEdge:
        // QRect::right() is left + width - 1, hence the + 1: an anchor at 100 with width 50 has
        // right 149, and the popover starts at 149 + 1 + 4 = 154.
        return {anchor.right() + 1 + kGap, anchor.center().y() - size.height() / 2};
    case MinYEdge:
        return {anchor.center().x() - size.width() / 2, anchor.top() - kGap - size.height()};
    default:
        return {anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + kGap};
    }
}

void Popover::showRelativeToRectOfViewPreferredEdge(const QRect &rect, QWidget *view, int edge)
{
    if (!view)
        return;
    if (!m_window) {
        // The behavior picks the window type only here, when the window is built.
        const Qt::WindowFlags flags = m_behavior == Transient
                                          ? Qt::WindowFlags(Qt::Popup)
                                          : Qt::WindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        // Being a child of the view's window, the popover is destroyed along with it.
        m_window = new QWidget(view->window(), flags);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_window->installEventFilter(this);
        if (m_content) {
            layout->addWidget(m_content);
            m_content->show();
        }
    }
    // The size must be settled before placing, as the origin depends on it.
    m_window->adjustSize();
    const QRect anchor(view->mapToGlobal(rect.topLeft()), rect.size());
    const QSize size = m_window->size();
    QPoint origin = originForEdge(size, anchor, edge);
    if (const QScreen *screen = view->screen()) {
        // The free area: off the panels, which without a window manager nobody else subtracts.
        const QRect avail = km::app::WindowPlacement::availableGeometry(screen);
        // Indexed by the edge value, which is why the range is checked before the lookup.
        static const int opposite[] = {MaxXEdge, MaxYEdge, MinXEdge, MinYEdge};
        if (edge >= 0 && edge <= 3 && !avail.contains(QRect(origin, size))) {
            // The opposite side is taken only when the popover fits there completely.
            const QPoint other = originForEdge(size, anchor, opposite[edge]);
            if (avail.contains(QRect(other, size)))
                origin = other;
        }
        // Neither side has the room: it stays on the screen, as close to the anchor as it can.
        origin = km::app::WindowPlacement::clamped(origin, size, avail);
    }
    m_window->move(origin);
    m_window->show();
    m_shown = true;
    // Outside presses go to other widgets, so Semitransient has to watch the whole application; a
    // Qt popup gets them itself.
    if (m_behavior == Semitransient)
        qApp->installEventFilter(this);
    if (m_delegate)
        m_delegate->popoverDidShow(this);
}

bool Popover::isShown() const { return m_shown; }

void Popover::performClose(QObject *)
{
    // A close already asking the delegate (its question may run a modal loop) answers for all.
    if (!m_shown || m_closing || m_asking)
        return;
    if (m_delegate) {
        QPointer<Popover> self(this);
        bool agreed = false;
        {
            QScopedValueRollback<bool> asking(m_asking, true);
            agreed = m_delegate->popoverShouldClose(this);
        }
        // The delegate may have closed or dropped the popover meanwhile.
        if (!self || !agreed || !m_shown)
            return;
    }
    finishClose();
}

void Popover::close()
{
    // Works even while the delegate is being asked: m_shown turns false, and the waiting
    // performClose then stops without closing twice.
    if (m_shown && !m_closing)
        finishClose();
}

bool Popover::ownsWindow(const QWidget *widget) const
{
    // The content's own windows (its questions, pickers, menus) have the popover among their parents.
    for (const QWidget *w = widget ? widget->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == m_window)
            return true;
    return false;
}

void Popover::finishClose()
{
    m_closing = true;
    // The flags are settled before the delegate and the signal are told, so isShown() is already
    // false for them.
    m_shown = false;
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->hide();
    m_closing = false;
    if (m_delegate)
        m_delegate->popoverDidClose(this);
    emit closed();
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // A Qt popup closes itself on an outside click; that close goes through the delegate.
        if (!m_closing && m_shown) {
            // The close itself is refused; the window is hidden by finishClose if the delegate
            // agrees, and during a pending question the event is just swallowed.
            event->ignore();
            if (!m_asking)
                performClose(this);
            return true;
        }
        return false;
    }
    if (watched == m_window && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape is consumed even when the delegate refuses to close.
        performClose(this);
        return true;
    }
    if (m_behavior == Semitransient && m_shown && !m_asking && event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The application filter also sees objects that are not widgets, which the cast skips, and
        // presses in the popover's own child windows, which must not close it.
        if (widget && m_window && !ownsWindow(widget)) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (!m_window->geometry().contains(global))
                performClose(this);
        }
    }
    // An outside press is not consumed here, so it can still reach the widget under the pointer.
    return QObject::eventFilter(watched, event);
}
