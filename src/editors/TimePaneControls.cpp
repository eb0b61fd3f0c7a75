#include "editors/TimePaneControls.h"

#include "editors/AlarmRows.h"
#include "editors/CustomRecurrence.h"
#include "editors/ExpandedDatePicker.h"

void TimePaneControls::registerServices()
{
    AlarmRowView::setFactory(makeAlarmRowOfKind);
    QDDatePickerExpandedWindow::registerFactory();
    CustomRecurrenceEditor::setFactory([] { return std::make_unique<KMDCustomRecurrenceRuleController>(); });
}
