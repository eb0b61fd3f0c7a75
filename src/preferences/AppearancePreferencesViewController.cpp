#include "preferences/AppearancePreferencesViewController.h"

#include "foundation/NSAlertBlocks.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMUserDefaultsController.h"

#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

AppearancePreferencesViewController::AppearancePreferencesViewController(QWidget *parent) : PreferencePane(parent)
{
    setObjectName(QStringLiteral("AppearancePreferences"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    KMUserDefaultsController *bindings = KMUserDefaultsController::sharedUserDefaultsController();
    auto spin = [&](const QString &label, const QString &key, int low, int high) {
        auto *box = new QSpinBox(this);
        box->setRange(low, high);
        box->setObjectName(key);
        bindings->bind(box, "value", QStringLiteral("values.") + key);
        form->addRow(KMLocalizedString(label), box);
        return box;
    };
    m_fontSize = spin(QStringLiteral("Text size:"), QStringLiteral("KMFontSize"), 0, 10);
    spin(QStringLiteral("Day view text size:"), QStringLiteral("KMDayViewFontSize"), 6, 48);
    spin(QStringLiteral("Month cell text size:"), QStringLiteral("KMMonthCellFontSize"), 6, 48);
    spin(QStringLiteral("All-day events shown:"), QStringLiteral("KMDayViewNumberOfAllDayEventsShown"), 0, 50);
    outer->addLayout(form);
    m_reset = new QPushButton(KMLocalizedString(QStringLiteral("Reset Appearance")), this);
    connect(m_reset, &QPushButton::clicked, this, &AppearancePreferencesViewController::resetAppearance);
    outer->addWidget(m_reset, 0, Qt::AlignLeft);
    outer->addStretch(1);
}

QString AppearancePreferencesViewController::toolbarItemLabel() const
{
    return KMLocalizedString(QStringLiteral("Appearance"));
}

void AppearancePreferencesViewController::resetAppearance()
{
    // "Reset" first, "Cancel" last; only Reset (the first button) resets.
    showSheetModalForWindowMessageInformativeTextAlertStyleCancelButtonTitleOtherButtonTitlesOnDismissOnCancel(
        window(), KMLocalizedString(QStringLiteral("Reset Appearance")), QString(), km::AlertStyle::Warning,
        KMLocalizedString(QStringLiteral("Cancel")), {KMLocalizedString(QStringLiteral("Reset"))},
        [](int button) {
            if (button == 0)
                KMDefaultKeys::resetAppearance();
        },
        [] {});
}
