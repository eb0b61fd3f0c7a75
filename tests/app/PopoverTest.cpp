/*
 * Shows a popover beside a rectangle of a host widget and tries the ways it can be closed: by
 * call, by key, by the window system and by a click elsewhere. A delegate with a preset answer
 * counts how often it is asked and told, which separates a refused close, an agreed one and one
 * that never asks. Input is sent straight to the widgets, so each outcome can be checked on the
 * next line. The last test closes or clicks again while the delegate is still being asked.
 */
#include "app/Popover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Answers with allow and counts the calls. The count goes up before whileAsked runs, so a second
// question started from inside the first would show as asked == 2.
struct AnsweringDelegate : PopoverDelegate {
    bool allow = true;
    int asked = 0, shown = 0, closed = 0;
    // Runs while the delegate is asked, as a question's modal loop would.
    std::function<void()> whileAsked;
    void popoverDidShow(Popover *) override { ++shown; }
    bool popoverShouldClose(Popover *) override
    {
        ++asked;
        if (whileAsked)
            whileAsked();
        return allow;
    }
    void popoverDidClose(Popover *) override { ++closed; }
};

void press(QWidget *target, QPoint local)
{
    // Carries the global position as well as the local one, as a real press does, so code that
    // compares screen positions sees consistent values. sendEvent delivers it before returning and
    // passes it through the application's event filters.
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

TEST(Popover, ClosesThroughTheDelegateExceptOnClose)
{
    enum class How { PerformClose, Escape, WindowClose, Close };
    // In each row, asked is the number of questions and stillShown the result. A refusal keeps the
    // popover open for performClose, Escape and a system close alike; close() succeeds although
    // allow is false, because it asks nobody.
    const struct {
        const char *name;
        How how;
        bool allow;
        int asked;
        bool stillShown;
    } cases[] = {
        {"performClose agreed", How::PerformClose, true, 1, false},
        {"performClose refused", How::PerformClose, false, 1, true},
        {"Escape refused", How::Escape, false, 1, true},
        {"Escape agreed", How::Escape, true, 1, false},
        {"window closed by the system, refused", How::WindowClose, false, 1, true},
        {"close never asks", How::Close, false, 0, false},
    };
    for (const Popover::Behavior behavior : {Popover::Transient, Popover::Semitransient}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (behavior == Popover::Transient ? " (transient)" : ""));
            QWidget host;
            host.resize(200, 200);
            host.show();
            QLabel content(QStringLiteral("content"));
            AnsweringDelegate delegate;
            delegate.allow = c.allow;
            Popover popover;
            popover.setBehavior(behavior);
            popover.setDelegate(&delegate);
            popover.setContentViewController(&content);
            popover.showRelativeToRectOfViewPreferredEdge(QRect(10, 10, 20, 20), &host, Popover::MaxYEdge);
            ASSERT_TRUE(popover.isShown());
            EXPECT_EQ(delegate.shown, 1);
            switch (c.how) {
            case How::PerformClose: popover.performClose(); break;
            case How::Escape: {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Sent directly to the popover's window, so the test does not depend on which
                // window has the keyboard focus.
                QApplication::sendEvent(popover.window(), &key);
                break;
            }
            case How::WindowClose: popover.window()->close(); break;
            case How::Close: popover.close(); break;
            }
            EXPECT_EQ(delegate.asked, c.asked);
            EXPECT_EQ(popover.isShown(), c.stillShown);
            // The delegate hears of the end exactly once when the popover closed, and not at all
            // after a refusal.
            EXPECT_EQ(delegate.closed, c.stillShown ? 0 : 1);
            // A parent widget deletes its children, and content lives on the stack, so it is taken
            // out before the popover is destroyed.
            popover.setContentViewController(nullptr);
        }
    }
}

TEST(Popover, SemitransientClosesOnAClickElsewhereInTheProgram)
{
    QWidget host;
    host.resize(300, 300);
    host.show();
    QLabel content(QStringLiteral("content"));
    AnsweringDelegate delegate;
    Popover popover;
    popover.setBehavior(Popover::Semitransient);
    popover.setDelegate(&delegate);
    popover.setContentViewController(&content);
    popover.showRelativeToRectOfViewPreferredEdge(QRect(10, 10, 20, 20), &host, Popover::MaxXEdge);
    // A press within the popover's own window must not even raise the question.
    press(popover.window(), QPoint(2, 2));
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_TRUE(popover.isShown());
    // The point lies inside the 300 by 300 host but well away from the anchor, which ends near 30.
    // The delegate agrees by default, so one question closes the popover.
    press(&host, QPoint(250, 250));
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_FALSE(popover.isShown());
    popover.setContentViewController(nullptr);
}

TEST(Popover, AClickInAWindowOpenedFromItOrWhileItAsksIsNotAClickOutside)
{
    enum class What { Dialog, Menu, HostWhileAsked, CloseWhileAsked, EscapeWhileAsked };
    const struct {
        const char *name;
        What what;
        int asked, closed;
    } cases[] = {
        // A question or picker of the content, placed away from the popover.
        {"its dialog", What::Dialog, 0, 0},
        {"its menu", What::Menu, 0, 0},
        // The first close answers; the press during its question starts no second one.
        {"elsewhere while asked", What::HostWhileAsked, 1, 1},
        {"closed while asked", What::CloseWhileAsked, 1, 1},
        {"Escape while asked", What::EscapeWhileAsked, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(300, 300);
        host.show();
        QLabel content(QStringLiteral("content"));
        AnsweringDelegate delegate;
        Popover popover;
        popover.setBehavior(Popover::Semitransient);
        popover.setDelegate(&delegate);
        popover.setContentViewController(&content);
        popover.showRelativeToRectOfViewPreferredEdge(QRect(10, 10, 20, 20), &host, Popover::MaxXEdge);
        // The dialog belongs to the popover's window and the menu to its content, so both lead
        // back to the popover through their parents. Being declared after it, they are destroyed
        // first.
        QDialog dialog(popover.window());
        QMenu menu(&content);
        switch (c.what) {
        case What::Dialog:
        case What::Menu: {
            QWidget *opened = c.what == What::Dialog ? static_cast<QWidget *>(&dialog) : &menu;
            if (c.what == What::Menu)
                menu.addAction(QStringLiteral("item"));
            // Starts 40 pixels past the popover's right edge. The assertion below confirms that
            // the press lands outside, so only ownership, not position, can explain why nothing
            // closes.
            opened->setGeometry(popover.window()->geometry().right() + 40, 10, 120, 80);
            opened->show();
            ASSERT_FALSE(popover.window()->geometry().contains(opened->mapToGlobal(QPoint(5, 5))));
            press(opened, QPoint(5, 5));
            break;
        }
        case What::HostWhileAsked:
            // Runs inside performClose, before the delegate has answered. The same press closes
            // the popover in the test above by asking, but here asked must stay at 1.
            delegate.whileAsked = [&] { press(&host, QPoint(250, 250)); };
            popover.performClose();
            break;
        case What::CloseWhileAsked:
            // close() needs no answer, and the outer performClose then receives its yes as well;
            // the delegate must still be told of only one close.
            delegate.whileAsked = [&] { popover.close(); };
            popover.performClose();
            break;
        case What::EscapeWhileAsked:
            // Escape normally asks the delegate, but with a question already pending it must not
            // ask again.
            delegate.whileAsked = [&] {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(popover.window(), &key);
            };
            popover.performClose();
            break;
        }
        EXPECT_EQ(delegate.asked, c.asked);
        EXPECT_EQ(delegate.closed, c.closed);
        EXPECT_EQ(popover.isShown(), c.closed == 0);
        popover.setContentViewController(nullptr);
    }
}

} // namespace
