/*
 * Collects which interface slots have an implementation and logs the names of those that do not.
 * Lower slots come from two sources: most are asked directly through their static registered(),
 * the rest are looked up in the list of missing names that AppServices keeps. Both are brought
 * into one list of name and state, to which the caller's higher slots are added before filtering
 * and logging. Nothing is cached, so the answer describes the moment of the call and is useful
 * only once start-up has made its registrations.
 */
#include "app/ServiceSlotReport.h"

#include "app/AppServices.h"
#include "app/IGroupMenus.h"
#include "intermediary/BXTaskReminderLogic.h"
#include "intermediary/ISmartGroupPredicates.h"
#include "model/IContactCards.h"
#include "model/ILocationProperties.h"
#include "model/IMeetingRequester.h"
#include "model/INLParsers.h"
#include "model/IPickCalendarForCalendarItem.h"
#include "model/ITravelAssist.h"
#include "model/KMCalCalendarEKServices.h"
#include "model/KMCalNote.h"
#include "model/SyncServiceHooks.h"
#include "platform/base/Log.h"
#include "store/IAlarmRecords.h"
#include "store/IBXFactory.h"
#include "store/IBackup.h"
#include "store/IEventKitBridge.h"
#include "store/IEventKitItemSource.h"
#include "store/IOccurrenceExpander.h"
#include "store/IRecurrenceExpander.h"
#include "store/IRemoteLink.h"
#include "store/ISyncAccountServices.h"

namespace km::app {

// Builds the list anew at each call, in a fixed order that the log line inherits. A slot added to
// the program has to be added here by hand, or it will never be reported.
QList<ServiceSlotState> lowerServiceSlots()
{
    // The names are plain text, not derived from the types beside them; renaming an interface
    // leaves its old name in the log until the string is changed too.
    QList<ServiceSlotState> states{
        {QStringLiteral("IAlarmRecords"), km::store::IAlarmRecords::registered() != nullptr},
        {QStringLiteral("IBackup"), km::store::IBackup::registered() != nullptr},
        {QStringLiteral("IBXFactory"), km::store::IBXFactory::registered() != nullptr},
        {QStringLiteral("IEventKitBridge"), km::store::IEventKitBridge::registered() != nullptr},
        {QStringLiteral("IEventKitItemSource"), km::store::IEventKitItemSource::registered() != nullptr},
        {QStringLiteral("IOccurrenceExpander"), km::store::IOccurrenceExpander::registered() != nullptr},
        {QStringLiteral("IRecurrenceExpander"), km::store::IRecurrenceExpander::registered() != nullptr},
        {QStringLiteral("IRemoteLink"), km::store::IRemoteLink::registered() != nullptr},
        {QStringLiteral("ISyncAccountServices"), km::store::ISyncAccountServices::registered() != nullptr},
        {QStringLiteral("IContactCards"), km::model::IContactCards::registered() != nullptr},
        {QStringLiteral("ILocationProperties"), ILocationProperties::registered() != nullptr},
        {QStringLiteral("IMeetingRequester"), km::model::IMeetingRequester::registered() != nullptr},
        {QStringLiteral("INLParsers"), km::model::INLParsers::registered() != nullptr},
        {QStringLiteral("IPickCalendarForCalendarItem"), km::model::IPickCalendarForCalendarItem::registered() != nullptr},
        {QStringLiteral("ITravelAssist"), km::model::ITravelAssist::registered() != nullptr},
        {QStringLiteral("KMCalCalendarEKServices"), KMCalCalendarEKServices::registered() != nullptr},
        {QStringLiteral("IRemoteNoteFetcher"), IRemoteNoteFetcher::registered() != nullptr},
        {QStringLiteral("ServiceHooks"), km::sync::ServiceHooks::registered() != nullptr},
        {QStringLiteral("ISmartGroupPredicates"), ISmartGroupPredicates::registered() != nullptr},
        {QStringLiteral("BXTaskReminderLogic"), BXTaskReminderLogic::registered() != nullptr},
        {QStringLiteral("IGroupMenus"), IGroupMenus::registered() != nullptr},
    };
    // Fetched once, before the loop, so that all the names below are checked against the same
    // answer.
    const QStringList appUnregistered = AppServices::shared().unregisteredNames();
    // AppServices reports the missing ones, so the test is inverted: a name absent from its list
    // counts as registered. The spelling must therefore match the one AppServices uses, since a
    // mistyped name would always look registered.
    for (const char *name : {"IAlarmService", "ISyncService", "IWeatherService", "ITodayViewService",
                             "IQuickEntryService", "INoteEditorService", "INotesPreferenceMove",
                             "IGlobalShortcutRegistry"})
        states.append({QString::fromLatin1(name), !appUnregistered.contains(QLatin1String(name))});
    return states;
}

// Order and duplicates are kept: a slot that appears twice in the input without an implementation
// is named twice. An empty input gives an empty list.
QStringList unregisteredServiceSlots(const QList<ServiceSlotState> &slotStates)
{
    QStringList names;
    for (const ServiceSlotState &s : slotStates)
        if (!s.registered)
            names.append(s.name);
    return names;
}

QStringList logUnregisteredServiceSlots(const QList<ServiceSlotState> &higher)
{
    // Lower slots come first, then the caller's, so the line reads from the bottom layer upwards.
    const QStringList names = unregisteredServiceSlots(lowerServiceSlots() + higher);
    // The count fills %1 first and the names then fill %2. With IBackup and IGroupMenus missing
    // the line ends in "(2): IBackup, IGroupMenus"; with nothing missing it ends in "(0): none",
    // so the line is written in either case.
    KM_LOG_INFO(QStringLiteral("Interface slots left unregistered (%1): %2")
                    .arg(names.size())
                    .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
    return names;
}

} // namespace km::app
