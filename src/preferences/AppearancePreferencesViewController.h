// The Appearance pane: the appearance settings bound to their controls, and "Reset Appearance",
// which asks first and then puts every appearance setting back to its default.
#pragma once

#include "preferences/PreferencePane.h"

class QPushButton;
class QSpinBox;

class AppearancePreferencesViewController : public PreferencePane {
    Q_OBJECT
public:
    explicit AppearancePreferencesViewController(QWidget *parent = nullptr);

    QString preferenceIdentifier() const override { return QStringLiteral("AppearancePreferences"); }
    QIcon toolbarItemImage() const override { return paneImage(QStringLiteral("AppearancePreferences")); }
    QString toolbarItemLabel() const override;

    // Asks "Reset Appearance" ("Reset", "Cancel") on the pane's window; Reset resets.
    void resetAppearance();

    QPushButton *resetButton() const { return m_reset; }
    QSpinBox *fontSizeControl() const { return m_fontSize; }

private:
    QPushButton *m_reset;
    QSpinBox *m_fontSize;
};
