/*
 * Registers the archive readers for plain values, for the snapshot classes and for the template
 * properties, so that a keyed archive can be decoded back into them. The work sits in the
 * initializer of a function-local static: the first call runs it, later calls pass straight
 * through, and threads that arrive meanwhile wait until it is done.
 */
#include "intermediary/BXSnapshotClasses.h"

#include "intermediary/BXAlarm.h"
#include "intermediary/BXAttendee.h"
#include "intermediary/BXBeacon.h"
#include "intermediary/BXCalendar.h"
#include "intermediary/BXCalendarItem.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXCoding.h"
#include "intermediary/BXLocation.h"
#include "intermediary/BXLocationBookmark.h"
#include "intermediary/BXNthWeekDay.h"
#include "intermediary/BXRecurrenceRule.h"
#include "intermediary/BXSmartFilter.h"
#include "intermediary/BXSyncAccount.h"
#include "intermediary/BXTag.h"
#include "intermediary/BXContext.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXTask.h"
#include "intermediary/BXTemplate.h"
#include "model/TemplateProperties.h"

namespace bxcoding {

void registerSnapshotClasses()
{
    static const bool once = [] {
        registerValueReaders();
        // Each class is registered by itself, the base class and derived ones alike. A new
        // snapshot class that is to be read from an archive needs its own line here.
        BXIntermediaryObject::registerCoding<BXIntermediaryObject>();
        BXIntermediaryObject::registerCoding<BXAlarm>();
        BXIntermediaryObject::registerCoding<BXAttendee>();
        BXIntermediaryObject::registerCoding<BXBeacon>();
        BXIntermediaryObject::registerCoding<BXCalendar>();
        BXIntermediaryObject::registerCoding<BXCalendarItem>();
        BXIntermediaryObject::registerCoding<BXEvent>();
        BXIntermediaryObject::registerCoding<BXMutableCalendarItem>();
        BXIntermediaryObject::registerCoding<BXLocation>();
        BXIntermediaryObject::registerCoding<BXLocationBookmark>();
        BXIntermediaryObject::registerCoding<BXNthWeekDay>();
        BXIntermediaryObject::registerCoding<BXRecurrenceRule>();
        BXIntermediaryObject::registerCoding<BXSmartFilter>();
        BXIntermediaryObject::registerCoding<BXSyncAccount>();
        BXIntermediaryObject::registerCoding<BXTag>();
        BXIntermediaryObject::registerCoding<BXTask>();
        BXIntermediaryObject::registerCoding<BXNote>();
        BXIntermediaryObject::registerCoding<BXProject>();
        BXIntermediaryObject::registerCoding<BXContext>();
        BXIntermediaryObject::registerCoding<BXTemplate>();
        // Registers through its own function instead of the snapshot template used above.
        TemplateProperties::registerCoding();
        // The value carries no meaning; it only gives the static something to be initialized with.
        return true;
    }();
    (void)once;
}

} // namespace bxcoding
