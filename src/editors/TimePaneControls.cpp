/*
 * Fills the factory slots through which the time chooser obtains its controls, so it needs only
 * their interfaces; until the custom repeat editor is registered, TimeChooserController keeps its
 * custom item disabled.
 */
#include "editors/TimePaneControls.h"

#include "editors/AlarmRows.h"
#include "editors/CustomRecurrence.h"
#include "editors/ExpandedDatePicker.h"
#include "editors/KMDTimeZonePicker.h"

void TimePaneControls::registerServices()
{
    AlarmRowView::setFactory(makeAlarmRowOfKind);
    QDDatePickerExpandedWindow::registerFactory();
    CustomRecurrenceEditor::setFactory([] { return std::make_unique<KMDCustomRecurrenceRuleController>(); });
    TimeChooserZonePicker::setFactory([](QComboBox *popup, const QList<km::TimeZone> &include, KMDTimeZonePickerDelegate *delegate) {
        auto picker = std::make_unique<KMDTimeZonePicker>(popup, include);
        // The delegate is attached before the picker is handed over.
        picker->setDelegate(delegate);
        return picker;
    });
}
