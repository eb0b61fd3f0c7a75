// A small window that points at a rectangle of a view: it hosts one content widget, sits on the
// preferred edge of the rectangle, and closes on a click outside it (transient: any click, as a
// Qt popup; semi-transient: a click elsewhere in this program, not in a window opened from the
// popover) or on Escape. Those closes ask the delegate first, one at a time; close() does not.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;
class Popover;

class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual void popoverDidShow(Popover *) {}
    virtual bool popoverShouldClose(Popover *) { return true; }
    virtual void popoverDidClose(Popover *) {}
};

class Popover : public QObject {
    Q_OBJECT
public:
    enum Behavior { ApplicationDefined = 0, Transient = 1, Semitransient = 2 };
    // Edges of the anchor rectangle, in view coordinates (y grows downwards).
    enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

    explicit Popover(QObject *parent = nullptr);
    ~Popover() override;

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior) { m_behavior = behavior; }
    bool animates() const { return m_animates; }
    void setAnimates(bool on) { m_animates = on; }
    PopoverDelegate *delegate() const { return m_delegate; }
    void setDelegate(PopoverDelegate *delegate) { m_delegate = delegate; }

    // The popover does not own the content; it shows it while open.
    QWidget *contentViewController() const { return m_content.data(); }
    void setContentViewController(QWidget *content);

    // Opens next to `rect` of `view` on `edge`; moves to the opposite edge when that side of the
    // screen has no room.
    void showRelativeToRectOfViewPreferredEdge(const QRect &rect, QWidget *view, int edge);
    bool isShown() const;
    // The window the content sits in (null before the first show).
    QWidget *window() const { return m_window.data(); }

    // Closes when the delegate agrees.
    void performClose(QObject *sender = nullptr);
    // Closes without asking.
    void close();

    // The top-left of the window for a content size, anchor (global) and edge.
    static QPoint originForEdge(const QSize &size, const QRect &anchor, int edge);

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishClose();
    // Whether the widget sits in the popover's window or in a window opened from it.
    bool ownsWindow(const QWidget *widget) const;

    Behavior m_behavior = ApplicationDefined;
    bool m_animates = true;
    PopoverDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
    bool m_shown = false;
    bool m_closing = false;
    bool m_asking = false;
};
