/*
 * Shows a modal busy window while the store migrates its model, and keeps menu items disabled as
 * long as the window is visible. The upgrader that registerWithStore puts into the service slot
 * calls showAndUpdateDatabase, which makes the window on the main queue and starts the migration
 * on a worker thread. The worker's finished signal leads back to the main thread, where the window
 * closes and done is called. Showing the window disables the items and hiding it restores them,
 * with m_disabled as the record between the two.
 */
#include "export/KMDUpgradeDBViewController.h"

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "store/IDatabaseUpgrader.h"
#include "store/KMCalCalendarStore.h"
#include "store/ServiceSlot.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

KMDUpgradeDBViewController::KMDUpgradeDBViewController(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("KMDUpgradeDBViewController"));
    setWindowTitle(tr("Updating Database"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_headerView = new QLabel(tr("Updating the database. This may take a few minutes."), this);
    m_headerView->setWordWrap(true);
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setTextVisible(false);
    layout->addWidget(m_headerView);
    layout->addWidget(m_progressIndicator);
    viewDidLoad();
}

KMDUpgradeDBViewController::~KMDUpgradeDBViewController()
{
    // Covers a destruction without a hide event before it; after one, the record is empty and the
    // filter gone, so this does nothing.
    restoreMenuItems();
}

void KMDUpgradeDBViewController::viewDidLoad()
{
    // A range of 0..0 is the indeterminate (animated) form.
    if (m_progressIndicator)
        m_progressIndicator->setRange(0, 0);
}

void KMDUpgradeDBViewController::updateDatabase()
{
    KMCalCalendarStore::UpgradeModel();
}

// A constant false means that disableMenuItems spares no enabled item.
bool KMDUpgradeDBViewController::validateMenuItem(QAction *) const
{
    return false;
}

bool KMDUpgradeDBViewController::validateUserInterfaceItem(QObject *) const
{
    return false;
}

void KMDUpgradeDBViewController::disableMenuItems(QWidget *menu)
{
    for (QAction *action : menu->actions()) {
        // Items a menu's controller enabled again as it opened are disabled again.
        if (action->isSeparator() || !action->isEnabled() || validateMenuItem(action))
            continue;
        // Only items found enabled get here, so those their owners had disabled stay disabled on
        // restore. The QPointer turns null when an action is destroyed, and restoreMenuItems then
        // skips it.
        m_disabled.insert(action, QPointer<QAction>(action));
        action->setEnabled(false);
    }
}

void KMDUpgradeDBViewController::restoreMenuItems()
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    for (const QPointer<QAction> &action : std::as_const(m_disabled))
        if (action)
            action->setEnabled(true);
    m_disabled.clear();
}

void KMDUpgradeDBViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reaches the menus that exist now; ones created later are caught by the event filter when
    // they show.
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<QMenu *>(w))
            disableMenuItems(w);
    // Menus are validated by their controllers as they open: disable their items after that.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void KMDUpgradeDBViewController::hideEvent(QHideEvent *event)
{
    restoreMenuItems();
    QWidget::hideEvent(event);
}

void KMDUpgradeDBViewController::closeEvent(QCloseEvent *event)
{
    // The view stays until the upgrade ends.
    if (m_updating) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool KMDUpgradeDBViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        if (auto *menu = qobject_cast<QMenu *>(watched))
            disableMenuItems(menu);
    // The event is passed on, not swallowed, so a menu still opens, with its items disabled.
    return QWidget::eventFilter(watched, event);
}

void KMDUpgradeDBViewController::showAndUpdateDatabase(std::function<void()> done)
{
    km::MainQueue::async([done = std::move(done)] {
        auto *controller = new KMDUpgradeDBViewController;
        controller->setAttribute(Qt::WA_DeleteOnClose);
        // Set before show, so that closeEvent refuses from the start. The worker holds a plain
        // pointer to the controller, which must not be deleted by a close while the migration
        // runs.
        controller->m_updating = true;
        controller->show();
        // The migration runs off the main thread so that the busy indicator keeps moving.
        QThread *worker = QThread::create([controller] { controller->updateDatabase(); });
        // With the controller as context, the handler runs on the controller's thread, not on the
        // worker.
        QObject::connect(worker, &QThread::finished, controller, [controller, worker, done] {
            worker->deleteLater();
            // Must be cleared before close, or closeEvent would ignore it and the window would
            // stay.
            controller->m_updating = false;
            controller->close();
            if (done)
                done();
        });
        worker->start();
    });
}

namespace {

class UpgradeWithView final : public km::store::IDatabaseUpgrader {
public:
    // Returns without waiting for the migration, and passes no done to learn of its end.
    void restoredDatabaseNeedsUpgrade() override { KMDUpgradeDBViewController::showAndUpdateDatabase(); }
};

} // namespace

void KMDUpgradeDBViewController::registerWithStore()
{
    // Static because the slot is given the address, which has to stay valid after this function
    // returns.
    static UpgradeWithView upgrader;
    km::store::ServiceSlot<km::store::IDatabaseUpgrader>::setRegistered(&upgrader);
}
