/*
 * Keeps a table of windows by identifier and sends the three present calls through one function,
 * which raises the existing window or builds and registers a new one. The manager filters the
 * events of its windows to catch a close, where it stores the frame and, for windows that are not
 * kept, drops the entry. The identifier also travels on the window as a dynamic property, which
 * leads the close handler back to the table entry.
 */
#include "app/LVWindowManager.h"

#include "app/WindowFrameStore.h"
#include "platform/base/Log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
const char kIdentifierProperty[] = "identifier";
}

LVWindowManager *LVWindowManager::sharedManager()
{
    // The application owns the manager, so the QPointer turns null when it is deleted instead of
    // dangling.
    static QPointer<LVWindowManager> shared;
    if (!shared)
        shared = new LVWindowManager(&km::app::WindowFrameStore::shared(), qApp);
    return shared;
}

LVWindowManager::LVWindowManager(km::app::WindowFrameStore *frames, QObject *parent) : QObject(parent), m_frames(frames)
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationInactive)
            return;
        // Hiding is not closing: the entry stays, and the next present call for the identifier
        // shows the window again.
        for (const Entry &e : std::as_const(m_windows))
            if (e.window && e.hidesOnDeactivate)
                e.window->hide();
    });
}

LVWindowManager::~LVWindowManager()
{
    // The windows are not deleted here; only the filter is withdrawn from those that still exist.
    for (const Entry &e : std::as_const(m_windows))
        if (e.window)
            e.window->removeEventFilter(this);
}

QWidget *LVWindowManager::windowController(const QString &identifier) const
{
    // A missing identifier yields a default Entry, hence a null window.
    return m_windows.value(identifier).window.data();
}

bool LVWindowManager::isKeptAlive(const QString &identifier) const
{
    return m_windows.value(identifier).keepAlive;
}

QWidget *LVWindowManager::presentWithWindowKeepAliveViewControllerCreation(const QString &identifier, bool keepAlive,
                                                                          const Factory &content)
{
    return present(identifier, keepAlive, Form::Window, content);
}

QWidget *LVWindowManager::presentWithPanelKeepAliveViewControllerCreation(const QString &identifier, bool keepAlive,
                                                                         const Factory &content)
{
    return present(identifier, keepAlive, Form::Panel, content);
}

QWidget *LVWindowManager::presentKeepAliveViewControllerCreation(const QString &identifier, bool keepAlive,
                                                                 const Factory &window)
{
    return present(identifier, keepAlive, Form::Controller, window);
}

QWidget *LVWindowManager::present(const QString &identifier, bool keepAlive, Form form, const Factory &factory)
{
    const auto it = m_windows.find(identifier);
    if (it != m_windows.end()) {
        if (QWidget *w = it->window) {
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
        // The window was destroyed without its entry being dropped, so the stale entry goes and a
        // new window is built below.
        m_windows.erase(it);
    }
    // The factory runs only when a new window is needed; if it gives null, nothing is registered.
    QWidget *made = factory ? factory() : nullptr;
    if (!made)
        return nullptr;
    QWidget *window = made;
    if (form != Form::Controller) {
        window = new QWidget(nullptr, form == Form::Panel ? Qt::Tool : Qt::Window);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(made);
        window->setWindowTitle(made->windowTitle());
    }
    // Both saveFrame and windowWillClose read the identifier from this property.
    window->setProperty(kIdentifierProperty, identifier);
    // A window that is not kept goes away with its close; a kept one only hides.
    window->setAttribute(Qt::WA_DeleteOnClose, !keepAlive);
    window->installEventFilter(this);
    Entry entry;
    entry.window = window;
    entry.keepAlive = keepAlive;
    // Only kept standard windows hide on deactivation; panels and windows made by the factory
    // itself stay visible.
    entry.hidesOnDeactivate = form == Form::Window && keepAlive;
    m_windows.insert(identifier, entry);
    // The stored frame is applied before the first show, so the window does not appear elsewhere
    // and then jump.
    const QByteArray frame = m_frames ? m_frames->frame(identifier) : QByteArray();
    if (!frame.isEmpty())
        window->restoreGeometry(frame);
    window->show();
    return window;
}

void LVWindowManager::closeWindow(const QString &identifier)
{
    const auto it = m_windows.find(identifier);
    if (it == m_windows.end())
        return;
    // Copied out first, because erasing the entry destroys the pointer it holds.
    QPointer<QWidget> w = it->window;
    m_windows.erase(it);
    if (w) {
        // A kept window would otherwise only hide on close and live on without an entry.
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        // The frame is saved by hand because the filter is removed before the close, so
        // windowWillClose does not run for it.
        saveFrame(w);
        w->removeEventFilter(this);
        w->close();
    }
}

bool LVWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType())
        windowWillClose(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

void LVWindowManager::saveFrame(QWidget *window)
{
    if (m_frames)
        m_frames->setFrame(window->property(kIdentifierProperty).toString(), window->saveGeometry());
}

void LVWindowManager::windowWillClose(QWidget *window)
{
    const QString identifier = window->property(kIdentifierProperty).toString();
    if (identifier.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral(__FILE__ " windowWillClose(_:) did not get the required info"));
        return;
    }
    const auto it = m_windows.find(identifier);
    // The identifier may no longer be listed or may belong to another window, whose entry and
    // frame must stay untouched.
    if (it == m_windows.end() || it->window != window)
        return;
    saveFrame(window);
    if (!it->keepAlive)
        m_windows.erase(it);
}
