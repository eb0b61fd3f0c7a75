#include "eventkit/EKReminderSafeEventKitIdentifier.h"

#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKMirrorHost.h"
#include "platform/base/Log.h"

using namespace km::syscal;

namespace km::eventkit {

namespace {

bool findsByItemIdentifier(int kind)
{
    return kind == EKSourceTypeLocal || kind == EKSourceTypeCalDAV || kind == EKSourceTypeBirthdays;
}

} // namespace

QString safeExternalCalendarIdentifier(const EKReminder &reminder)
{
    return keptSafeIdentifier(reminder, [&reminder] {
        if (findsByItemIdentifier(sourceKindOf(reminder)))
            return reminder.calendarItemIdentifier();
        const QString external = reminder.calendarItemExternalIdentifier();
        return external.isEmpty() ? reminder.calendarItemIdentifier() : external;
    });
}

EKReminderPtr reminderWithIdentifierOfSourceKind(const QString &identifier, int sourceKind)
{
    EKMirrorHost *controller = EKMirrorHost::registered();
    if (!controller || identifier.isEmpty())
        return nullptr;
    const EKEventStore *store = controller->eventKitReminderStore();
    if (findsByItemIdentifier(sourceKind))
        if (auto hit = std::dynamic_pointer_cast<EKReminder>(store->calendarItemWithIdentifier(identifier)))
            return hit;
    for (const auto &item : store->calendarItemsWithExternalIdentifier(identifier))
        if (auto reminder = std::dynamic_pointer_cast<EKReminder>(item))
            return reminder;
    return nullptr;
}

EKReminderPtr EKReminderForKMCalTask(const km::ostore::ManagedObject *task)
{
    const QString identifier = task ? task->value(u"externalIdentifier").toString() : QString();
    if (identifier.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("EKReminderFromStore:forKMCalTask: will be returning a nil returnTask!  Empty Identifier"));
        return nullptr;
    }
    int kind = EKSourceTypeLocal;
    const auto project = task->value(u"project").value<km::ostore::ObjectRef<>>();
    EKMirrorHost *controller = EKMirrorHost::registered();
    if (project && project->entity()->name() == QLatin1String("KMProjectEK") && controller) {
        const EKCalendarPtr list =
            controller->eventKitReminderStore()->calendarWithIdentifier(project->value(u"externalIdentifier").toString());
        kind = (list && list->source()) ? list->source()->sourceType() : EKSourceTypeLocal;
    } else {
        KM_LOG_WARN(QStringLiteral("EKReminderFromStore:forKMCalTask got an unexpected result got a bad calendar: %1")
                        .arg(project ? project->value(u"title").toString() : QString()));
    }
    EKReminderPtr reminder = reminderWithIdentifierOfSourceKind(identifier, kind);
    if (!reminder)
        KM_LOG_WARN(QStringLiteral("EKReminderFromStore:forKMCalTask: will be returning a nil returnTask!  Identifier: %1")
                        .arg(identifier));
    return reminder;
}

EKReminderPtr EKReminderForAlmanderID(const AlmanderID &identifier)
{
    if (identifier.isNull() || identifier.safeIdentifier().isEmpty())
        return nullptr;
    EKReminderPtr reminder = reminderWithIdentifierOfSourceKind(identifier.safeIdentifier(), int(identifier.calendarSource()));
    if (!reminder)
        KM_LOG_WARN(QStringLiteral("EKReminderForAlmanderID: will be returning a nil returnTask!  Identifier: %1")
                        .arg(identifier.safeIdentifier()));
    return reminder;
}

} // namespace km::eventkit
