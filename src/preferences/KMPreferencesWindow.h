// The Settings window: a toolbar with one item per registered pane over a stack that shows one
// pane at a time. Panes register by identifier with their toolbar position; the window makes
// each registered pane once, with itself, and keeps it while it lives.
//
//   KMPreferencesWindow::registerPane(QStringLiteral("GeneralPreferences"), 10,
//                                     [] { return new GeneralPreferencesViewController; });
//   KMPreferencesWindow::sharedWindow()->showWindow();
#pragma once

#include "preferences/PreferencePane.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QActionGroup;
class QStackedWidget;
class QToolBar;

class KMPreferencesWindow : public QWidget {
    Q_OBJECT
public:
    using PaneFactory = std::function<PreferencePane *()>;
    // order: the toolbar position (smaller first); an identifier registered again is replaced.
    static void registerPane(const QString &identifier, int order, PaneFactory factory);
    static QStringList registeredPaneIdentifiers();
    static void unregisterAllPanesForTesting();

    // The process's window, made on first use.
    static KMPreferencesWindow *sharedWindow();
    // Deletes the window (at quit, and in tests).
    static void releaseSharedWindow();

    explicit KMPreferencesWindow(QWidget *parent = nullptr);
    ~KMPreferencesWindow() override;

    // Shows and raises the window on its current pane (the first one at first).
    void showWindow();
    // Shows the pane of the identifier; false for an unknown one.
    bool showPane(const QString &identifier);
    PreferencePane *currentPane() const { return m_current; }
    // The pane of the identifier once made (null before).
    PreferencePane *paneWithIdentifier(const QString &identifier) const { return m_panes.value(identifier); }
    QToolBar *toolbar() const { return m_toolbar; }

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildToolbar();
    QToolBar *m_toolbar;
    QStackedWidget *m_stack;
    QActionGroup *m_group;
    QHash<QString, PreferencePane *> m_panes;
    QPointer<PreferencePane> m_current;
};
