/*
 * Keeps a process-wide, ordered list of pane factories and builds a toolbar-and-stack window from
 * it. The constructor calls buildToolbar, which runs the factories and ties an action to each
 * resulting page, so panes registered later do not reach a window that already exists. showPane
 * switches pages and, together with the show and hide events, tells panes when they appear and
 * disappear.
 */
#include "preferences/KMPreferencesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMap>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

struct Registration {
    QString identifier;
    int order = 0;
    KMPreferencesWindow::PaneFactory factory;
};

// The list is built on the first call, so it exists even for a registration made during static
// initialization.
QList<Registration> &registrations()
{
    static QList<Registration> r;
    return r;
}

// Returns a reference to the pointer, so callers can set and clear it as well as read it.
KMPreferencesWindow *&sharedPointer()
{
    static KMPreferencesWindow *w = nullptr;
    return w;
}

} // namespace

QIcon PreferencePane::paneImage(const QString &name)
{
    return QIcon(QStringLiteral(":/preferences-icons/%1.svg").arg(name));
}

void KMPreferencesWindow::registerPane(const QString &identifier, int order, PaneFactory factory)
{
    QList<Registration> &r = registrations();
    // The old entry goes first, so a pane registered again moves to the place its new order gives
    // it.
    r.removeIf([&](const Registration &e) { return e.identifier == identifier; });
    // The new entry goes before the first larger order, so equal orders keep their order of
    // registration: with 10, 20 and 30 present, another 20 lands just before 30.
    const auto at = std::find_if(r.begin(), r.end(), [&](const Registration &e) { return e.order > order; });
    r.insert(at, Registration{identifier, order, std::move(factory)});
}

QStringList KMPreferencesWindow::registeredPaneIdentifiers()
{
    QStringList ids;
    for (const Registration &e : registrations())
        ids << e.identifier;
    return ids;
}

void KMPreferencesWindow::unregisterAllPanesForTesting() { registrations().clear(); }

KMPreferencesWindow *KMPreferencesWindow::sharedWindow()
{
    if (!sharedPointer())
        sharedPointer() = new KMPreferencesWindow;
    return sharedPointer();
}

// Does nothing harmful when no window was made, as deleting null has no effect. A later
// sharedWindow() builds a new window from the registrations of that moment.
void KMPreferencesWindow::releaseSharedWindow()
{
    delete sharedPointer();
    sharedPointer() = nullptr;
}

KMPreferencesWindow::KMPreferencesWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Settings"));
    setObjectName(QStringLiteral("KMPreferencesWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbar->setMovable(false);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_stack, 1);
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    buildToolbar();
}

KMPreferencesWindow::~KMPreferencesWindow()
{
    // A window constructed directly, outside sharedWindow(), must leave the shared pointer alone.
    if (sharedPointer() == this)
        sharedPointer() = nullptr;
}

void KMPreferencesWindow::buildToolbar()
{
    for (const Registration &e : registrations()) {
        // The label and image come from the pane, asked at each build; a pane made for the
        // question stays as the window's pane.
        PreferencePane *pane = e.factory ? e.factory() : nullptr;
        // An empty factory, or one that returns null, leaves the pane out of the toolbar, the
        // stack and m_panes.
        if (!pane)
            continue;
        m_panes.insert(e.identifier, pane);
        // The stack becomes the pane's parent, so the pane is deleted with the window.
        m_stack->addWidget(pane);
        QAction *item = m_toolbar->addAction(pane->toolbarItemImage(), pane->toolbarItemLabel());
        item->setCheckable(true);
        item->setData(e.identifier);
        item->setObjectName(e.identifier);
        m_group->addAction(item);
        // The lambda needs its own copy, because the registration it came from can be replaced or
        // cleared while the window lives.
        const QString identifier = e.identifier;
        connect(item, &QAction::triggered, this, [this, identifier] { showPane(identifier); });
    }
}

bool KMPreferencesWindow::showPane(const QString &identifier)
{
    PreferencePane *pane = m_panes.value(identifier);
    if (!pane)
        return false;
    // Choosing the current pane again must not run its appear and disappear steps a second time.
    if (pane == m_current)
        return true;
    // While the window is hidden no steps are sent from here; showEvent sends them for whichever
    // pane is current by then.
    if (m_current && isVisible())
        m_current->viewWillDisappear();
    const bool visible = isVisible();
    if (visible)
        pane->viewWillAppear();
    m_stack->setCurrentWidget(pane);
    m_current = pane;
    // A toolbar click checks its own item, but a direct call to showPane does not, so the checks
    // are set here for both.
    for (QAction *a : m_group->actions())
        a->setChecked(a->data().toString() == identifier);
    setWindowTitle(pane->toolbarItemLabel());
    if (visible)
        pane->viewDidAppear();
    return true;
}

void KMPreferencesWindow::showWindow()
{
    // The pane is chosen before show(), while the window is still hidden, so on first opening its
    // appear steps come once, from showEvent.
    if (!m_current && !m_panes.isEmpty())
        showPane(registeredPaneIdentifiers().value(0));
    show();
    raise();
    activateWindow();
}

// Runs at each showing, so a pane's viewWillAppear must cope with being called many times.
void KMPreferencesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_current) {
        m_current->viewWillAppear();
        m_current->viewDidAppear();
    }
}

void KMPreferencesWindow::hideEvent(QHideEvent *event)
{
    if (m_current)
        m_current->viewWillDisappear();
    QWidget::hideEvent(event);
}
