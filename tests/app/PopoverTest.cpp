#include "app/Popover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

struct AnsweringDelegate : PopoverDelegate {
    bool allow = true;
    int asked = 0, shown = 0, closed = 0;
    void popoverDidShow(Popover *) override { ++shown; }
    bool popoverShouldClose(Popover *) override
    {
        ++asked;
        return allow;
    }
    void popoverDidClose(Popover *) override { ++closed; }
};

TEST(Popover, ClosesThroughTheDelegateExceptOnClose)
{
    enum class How { PerformClose, Escape, WindowClose, Close };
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
                QApplication::sendEvent(popover.window(), &key);
                break;
            }
            case How::WindowClose: popover.window()->close(); break;
            case How::Close: popover.close(); break;
            }
            EXPECT_EQ(delegate.asked, c.asked);
            EXPECT_EQ(popover.isShown(), c.stillShown);
            EXPECT_EQ(delegate.closed, c.stillShown ? 0 : 1);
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
    auto press = [](QWidget *target, QPoint local) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    press(popover.window(), QPoint(2, 2));
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_TRUE(popover.isShown());
    press(&host, QPoint(250, 250));
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_FALSE(popover.isShown());
    popover.setContentViewController(nullptr);
}

} // namespace
