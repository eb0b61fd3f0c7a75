#include "editors/TimePaneControls.h"

#include "editors/AlarmRows.h"

void TimePaneControls::registerServices()
{
    AlarmRowView::setFactory(makeAlarmRowOfKind);
}
