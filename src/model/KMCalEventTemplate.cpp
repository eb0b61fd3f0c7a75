#include "model/KMCalEventTemplate.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalCalendarEK.h"
#include "model/ProgressHUD.h"
#include "model/WPCopying.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

using km::ostore::ObjectRef;

namespace {

constexpr double kOneDay = 86400;

// Copies the source (its root when it repeats) into a new event of the entity and places the copy
// at the source's occurrence. An all-day length here already ends at the last second of the last
// day, so the copy keeps it as it is: one second more would reach into the next day, which the end
// setter then rounds up to a whole extra day on every copy.
template<class Made> ObjectRef<Made> madeFrom(KMCalEvent *source, const QString &entity)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || !source)
        return nullptr;
    ObjectRef<Made> made = store->managedObjectContext()->insertAs<Made>(entity);
    if (!made)
        return nullptr;
    auto *root = dynamic_cast<KMCalEvent *>(source->toOne(u"rootItem"));
    const bool repeats = source->hasRecurrence() && root;
    KMCalEvent *from = repeats ? root : source;
    // An event made from a template is of the template's base class, which the event copy alone
    // would refuse: its attributes are copied across classes first.
    if (!made->isKindOfEntity(from->entity()->name()))
        copyPropertiesFromObject(made.get(), from, true, {QStringLiteral("uid"), QStringLiteral("externalIdentifier")});
    made->copyEventDataFromEvent(from);
    if (repeats) {
        const double length = made->duration();
        const double start = source->occurrenceTime();
        made->setStartTime(start);
        made->setEndTime(start + length);
        made->setToOne(u"rootItem", made.get());
    }
    return made;
}

} // namespace

QString KMCalEventTemplate::effectiveTitle() const
{
    if (!templateTitle().isEmpty())
        return templateTitle();
    const QString titled = titleAndIconString();
    return titled.isEmpty() ? QStringLiteral("Unnamed Template") : titled;
}

bool KMCalEventTemplate::usesEKCalendar() const
{
    return !calendar() && !value(u"externalIdentifier").toString().isEmpty();
}

ObjectRef<KMCalEventTemplate> KMCalEventTemplate::eventTemplate()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return nullptr;
    ObjectRef<KMCalEventTemplate> made =
        store->managedObjectContext()->insertAs<KMCalEventTemplate>(QStringLiteral("KMCalEventTemplate"));
    if (!made)
        return nullptr;
    km::ostore::ManagedObject *calendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store);
    if (calendar && calendar->isKindOfEntity(u"KMCalCalendarEK"))
        made->setValue(u"externalIdentifier", calendar->objectID().uriString());
    else
        made->setToOne(u"calendar", calendar);
    const double start = defaultStartTimeForTime(cachedDefaultTimeZone(), km::Date::kDistantFuture);
    made->setStartTime(start);
    const qint64 duration =
        KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMDefaultNewEventDuration"));
    if (duration == qint64(kOneDay)) {
        made->setIsAllDay(true);
        made->setEndTime(start);
    } else {
        made->setEndTime(start + double(duration));
    }
    return made;
}

ObjectRef<KMCalEvent> KMCalEventTemplate::eventFromTemplate()
{
    return madeFrom<KMCalEvent>(this, QStringLiteral("KMCalEvent"));
}

ObjectRef<KMCalEventTemplate> KMCalEventTemplate::insertNewTemplateObject(KMCalEvent *source)
{
    ObjectRef<KMCalEventTemplate> made = madeFrom<KMCalEventTemplate>(source, QStringLiteral("KMCalEventTemplate"));
    if (made)
        ProgressHUD::showTriggerMade(made->title());
    return made;
}
