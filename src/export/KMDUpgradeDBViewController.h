#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
#include <QLabel>
#include <QProgressBar>

// The view shown while the database model is upgraded: a header and a busy indicator. While it
// shows, it is application-modal and every menu item of the program is disabled (the items' own
// states come back when it hides).
class KMDUpgradeDBViewController : public QWidget {
    Q_OBJECT
public:
    explicit KMDUpgradeDBViewController(QWidget *parent = nullptr);
    ~KMDUpgradeDBViewController() override;

    QLabel *headerView() const { return m_headerView; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }

    // Starts the busy indicator.
    void viewDidLoad();
    // Opens the store through the coordinator, which migrates it and runs the data fixes; synchronous.
    void updateDatabase();

    bool validateMenuItem(QAction *item) const;
    bool validateUserInterfaceItem(QObject *item) const;

    // Shows a controller on the main thread, upgrades the database off it and closes the view when
    // done; `done` (optional) runs on the main thread afterwards.
    static void showAndUpdateDatabase(std::function<void()> done = {});
    // The store runs this when a restore left the database closed for the upgrade.
    static void registerWithStore();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void disableMenuItems(QWidget *menu);
    void restoreMenuItems();

    QPointer<QLabel> m_headerView;
    QPointer<QProgressBar> m_progressIndicator;
    QHash<QAction *, QPointer<QAction>> m_disabled;
    bool m_filtering = false;
    bool m_updating = false;
};
