/*
 * Builds a form of number boxes, each bound to a user default, with a button that resets the
 * appearance after a confirmation. Values pass between box and setting through the bindings
 * controller, so the pane has no load or save step of its own. The list text size gets a special
 * box that moves between fixed steps.
 */
#include "preferences/AppearancePreferencesViewController.h"

#include "foundation/NSAlertBlocks.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMUserDefaultsController.h"

#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace
{

// The list text size: its readers know the steps 0, 1, 5 (the default), 10 and 15 only, so the
// arrows go from step to step and a typed value takes the nearest step.
class FontSizeStepBox : public QSpinBox
{
public:
    // Must stay in ascending order: stepBy() moves by index, and stepEnabled() takes the first and
    // last entries as the limits.
    static constexpr int kSteps[] = {0, 1, 5, 10, 15};

    explicit FontSizeStepBox(QWidget *parent) : QSpinBox(parent)
    {
        setRange(0, 15);
        // Snaps once typing is finished and not on each key, so that "15" can be typed without its
        // first digit being rounded. A typed 12 becomes 10.
        connect(this, &QSpinBox::editingFinished, this, [this] { setValue(nearestStep(value())); });
    }
    // Counts in entries of the table, not in units: one step up from 5 gives 10. A value between
    // entries is rounded first, so 7 counts as 5 and also goes to 10.
    void stepBy(int steps) override
    {
        const int count = int(std::size(kSteps));
        int index =
            int(std::find(std::begin(kSteps), std::end(kSteps), nearestStep(value())) - std::begin(kSteps));
        // Larger jumps stop at the ends: Page Up asks for 10 steps, which from index 2 would be 12
        // and is cut to 4, the value 15.
        index = std::clamp(index + steps, 0, count - 1);
        setValue(kSteps[index]);
    }

protected:
    // The arrows go by the table's ends, so they switch off at 0 and 15.
    StepEnabled stepEnabled() const override
    {
        StepEnabled e = StepNone;
        if (value() > kSteps[0])
            e |= StepDownEnabled;
        if (value() < kSteps[std::size(kSteps) - 1])
            e |= StepUpEnabled;
        return e;
    }

private:
    // The strict comparison lets the lower step win a tie: 3 is two away from both 1 and 5 and
    // becomes 1.
    static int nearestStep(int v)
    {
        int best = kSteps[0];
        for (int step : kSteps)
            if (std::abs(step - v) < std::abs(best - v))
                best = step;
        return best;
    }
};

} // namespace

AppearancePreferencesViewController::AppearancePreferencesViewController(QWidget *parent) : PreferencePane(parent)
{
    setObjectName(QStringLiteral("AppearancePreferences"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    KMUserDefaultsController *bindings = KMUserDefaultsController::sharedUserDefaultsController();
    // The key serves three purposes: it picks the box type, names the widget and forms the binding
    // path "values.<key>". Changing it therefore also detaches the box from its stored setting.
    auto spin = [&](const QString &label, const QString &key, int low, int high) {
        QSpinBox *box = key == QLatin1String("KMFontSize") ? new FontSizeStepBox(this) : new QSpinBox(this);
        // Set before binding, because a QSpinBox clamps what it is given to its current range.
        box->setRange(low, high);
        box->setObjectName(key);
        bindings->bind(box, "value", QStringLiteral("values.") + key);
        form->addRow(KMLocalizedString(label), box);
        return box;
    };
    m_fontSize = spin(QStringLiteral("Text size:"), QStringLiteral("KMFontSize"), 0, 15);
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
