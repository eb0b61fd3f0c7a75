/*
 * Turns the show and hide events of a controller outside a navigation stack into appearance calls;
 * m_appeared makes a repeated show or hide pass without effect.
 */
#include "focus/TodayAppearanceHooks.h"

#include "app/TLNavigationController.h"
#include "platform/base/MainQueue.h"

#include <QEvent>
#include <QPointer>

TodayAppearanceHooks::TodayAppearanceHooks(TLViewController *controller) : QObject(controller), m_controller(controller)
{
    controller->installEventFilter(this);
}

bool TodayAppearanceHooks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_controller || m_controller->navigationController())
        return false;
    if (event->type() == QEvent::Show && !m_appeared) {
        m_appeared = true;
        m_controller->viewWillAppear(false);
        // "Did appear" once the window is on screen and laid out.
        QPointer<TodayAppearanceHooks> self(this);
        // By the time this runs the hooks may be destroyed or the view hidden again; the guarded
        // pointer and the flag cover both.
        km::MainQueue::async([self] {
            if (self && self->m_appeared)
                self->m_controller->viewDidAppear(false);
        });
    } else if (event->type() == QEvent::Hide && m_appeared) {
        m_appeared = false;
        m_controller->viewWillDisappear(false);
        m_controller->viewDidDisappear(false);
    }
    // False lets the event go on to the controller itself.
    return false;
}
