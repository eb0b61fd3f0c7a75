// What a pane offers the preferences window: its identifier, toolbar image and label, and the
// showing and hiding steps. Panes register with the window by identifier (KMPreferencesWindow).
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class PreferencePane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QString preferenceIdentifier() const = 0;
    virtual QIcon toolbarItemImage() const = 0;
    virtual QString toolbarItemLabel() const = 0;
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

    // The pane images of this area (":/preferences-icons/<name>.svg").
    static QIcon paneImage(const QString &name);
};
