/*
 * Watches key presses through a filter on the whole application, so Escape and Return are taken
 * before the text field sees them. makeKeyAndOrderFront() starts the watch, and close(),
 * closeEvent() and the destructor end it. m_observing mirrors whether the filter is installed, so
 * a repeated start or stop does nothing.
 */
#include "quickentry/QuickEntryWindow.h"

#include "platform/base/NotificationCenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>

namespace km::quickentry {

QuickEntryWindow::QuickEntryWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setWindowOpacity(1.0);
}

QuickEntryWindow::~QuickEntryWindow() { stopObservingLocalEvents(); }

void QuickEntryWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
    startObservingLocalEvents();
}

void QuickEntryWindow::startObservingLocalEvents()
{
    if (m_observing)
        return;
    qApp->installEventFilter(this);
    m_observing = true;
}

void QuickEntryWindow::stopObservingLocalEvents()
{
    if (!m_observing)
        return;
    qApp->removeEventFilter(this);
    m_observing = false;
}

bool QuickEntryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Keys typed into another window are not ours, so two open windows never both act.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool keypad = static_cast<QKeyEvent *>(event)->modifiers() & Qt::KeypadModifier;
    if (key == Qt::Key_Escape) {
        // Deferred so that the key event is finished before the window closes. With this window as
        // the timer's context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] { close(); });
        return true;
    }
    if (key == Qt::Key_Return && !keypad) {
        QTimer::singleShot(0, this, [this] { doSave(); });
        return true;
    }
    return false;
}

void QuickEntryWindow::doSave()
{
    // Posted before close(), because closing hides the controller, which removes its observer, and
    // clears the field, which empties the parsed text.
    km::NotificationCenter::defaultCenter().post(kSavedNotification, this);
    close();
}

bool QuickEntryWindow::close()
{
    // WA_DeleteOnClose deletes through deleteLater(), so the members can still be used once this
    // returns.
    const bool closed = QWidget::close();
    stopObservingLocalEvents();
    clearFields();
    return closed;
}

void QuickEntryWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager as well as by close().
    stopObservingLocalEvents();
    QWidget::closeEvent(event);
}

void QuickEntryWindow::clearFields()
{
    if (sampleTextField)
        sampleTextField->clear();
    if (resultsTextField)
        resultsTextField->clear();
}

} // namespace km::quickentry
