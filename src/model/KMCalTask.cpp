#include "model/KMCalTask.h"

#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

QSet<QString> KMCalTask::setOfFieldsToIgnoreSync() const
{
    return {QStringLiteral("notifications"),  QStringLiteral("syncInfo"),
            QStringLiteral("occurrences"),    QStringLiteral("extraDictionary"),
            QStringLiteral("contactActions"), QStringLiteral("iconString")};
}

const QSet<QString> &KMCalTask::cachedIgnoreSet() const
{
    static const QSet<QString> set = setOfFieldsToIgnoreSync();
    return set;
}

bool KMCalTask::isEditable() const
{
    if (!KMCalCalendarItem::isEditable())
        return false;
    const ManagedObject *project = toOne(u"project");
    return !(project && project->value(u"readOnly").toBool());
}

std::optional<km::Color> KMCalTask::colorBeforeCalendar() const
{
    const ManagedObject *project = toOne(u"project");
    if (!project)
        return std::nullopt;
    const QVariant c = project->value(u"itemColor");
    if (c.metaType() != QMetaType::fromType<km::Color>())
        return std::nullopt;
    return c.value<km::Color>();
}

std::optional<km::Date> KMCalTask::durationBaseDate() const
{
    return startDate();
}

void KMCalTask::_setupTransientDateFields()
{
    setPrimitiveValue(u"startDate", primitiveValue(u"startDateInternal"));
    setPrimitiveValue(u"endDate", primitiveValue(u"endDateInternal"));
}

void KMCalTask::didDiscardChanges()
{
    _setupTransientDateFields();
}

void KMCalTask::cancelAndRemoveAlarms()
{
    for (const ObjectRef<> &alarm : toMany(u"alarms"))
        if (!alarm->isDeleted())
            context()->deleteObject(alarm.get());
}

void KMCalTask::awakeFromFetch()
{
    _setupTransientDateFields();
}

qint64 KMCalTask::taskMode()
{
    return KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMTaskMode2"));
}
