/*
 * Loads the versions of the database model and fills the two registries that the object store
 * consults: value transformers by name and C++ classes by entity name. Both registrations have to
 * run before the first store is opened, since stored values and objects are turned into C++ ones
 * through them. The loaded version set is shared by all callers and lives until the program ends.
 */
#include "model/KMDataModel.h"

#include "model/ArchivedValueTransformer.h"
#include "model/ExtraDictionaryContainer.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMAlarmNotification.h"
#include "model/KMBeacon.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalNote.h"
#include "model/KMCalEventTemplate.h"
#include "model/KMCalTaskTemplate.h"
#include "model/KMCalFCPriorityTransformer.h"
#include "model/KMLocalNotificationTransformer.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalNthWeekDay.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMContext.h"
#include "model/KMDeletedItem.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "model/KMSmartGroup.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountCalDAViCloud.h"
#include "model/KMSyncAccountCloud.h"
#include "model/KMSyncAccountDesktop.h"
#include "model/KMSyncAccountEvernote.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "model/KMSyncAccountGoogleTask.h"
#include "model/KMSyncAccountToodledo.h"
#include "model/KMTag.h"
#include "model/KMUserMessage.h"
#include "model/NotesContainer.h"
#include "model/SavedFilter.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "platform/base/Log.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QDir>

using namespace km::ostore;

// The set is built on the first call and handed out again on later ones. Initialisation of a
// function-local static runs once even if several threads arrive together. The returned pointer is
// never null, even after a failed load, but the set behind it may then hold no versions.
std::shared_ptr<const ModelVersionSet> KMDataModel::versions()
{
    static const std::shared_ptr<const ModelVersionSet> set = [] {
        QString error;
        // A failed load is only logged here, and its result is kept like a good one: later calls
        // neither read the resources again nor repeat the message.
        auto loaded = std::make_shared<ModelVersionSet>(ModelVersionSet::load(kResourceDir, &error));
        if (!error.isEmpty())
            KM_LOG_ERROR(QStringLiteral("KMDataModel: cannot load the model: %1").arg(error));
        return std::shared_ptr<const ModelVersionSet>(loaded);
    }();
    return set;
}

std::shared_ptr<const Model> KMDataModel::currentModel()
{
    // Triggers the load if nothing has asked for the versions yet.
    return versions()->current();
}

// Names are bound to transformers through the constants in the header, which must match the names
// written in the model's version files. Renaming a constant's text without the model would leave
// the attributes that use it without their transformer.
void KMDataModel::registerValueTransformers()
{
    ArchivedValueTransformer::registerArchiveClasses();
    // set() puts the transformer in place of one already held under the name, which is how a later
    // subsystem can substitute its own. It must therefore do so after this method, or its
    // transformer is overwritten here.
    ValueTransformerRegistry::set(kColorTransformer, ArchivedValueTransformer::colorTransformer());
    ValueTransformerRegistry::set(kTimeZoneTransformer, ArchivedValueTransformer::timeZoneTransformer());
    ValueTransformerRegistry::set(kDateComponentsTransformer,
                                  ArchivedValueTransformer::dateComponentsTransformer());
    // These two register how their classes are archived; KMCalFCPriority additionally gets a
    // transformer of its own below.
    KMCalFCPriority::registerCoding();
    TemplateProperties::registerCoding();
    ValueTransformerRegistry::set(kFCPriorityTransformer, std::make_shared<KMCalFCPriorityTransformer>());
    ValueTransformerRegistry::set(kLocalNotificationTransformer, std::make_shared<KMLocalNotificationTransformer>());
}

// The string is the entity's name in the model and the template argument the C++ class that stands
// for it. Code elsewhere casts on the strength of these pairs: KMContext::contextWithTitle()
// fetches "KMContext" and casts the result with dynamic_cast, which gives null if the entity is
// bound to an unrelated class. A new entity with behaviour of its own needs a line here.
void KMDataModel::registerEntityClasses()
{
    EntityClassRegistry::add<KMCalEvent>(QStringLiteral("KMCalEvent"));
    EntityClassRegistry::add<KMCalEventOccurrence>(QStringLiteral("KMCalEventOccurrence"));
    EntityClassRegistry::add<KMCalEventException>(QStringLiteral("KMCalEventException"));
    EntityClassRegistry::add<KMCalTask>(QStringLiteral("KMCalTask"));
    EntityClassRegistry::add<NotesContainer>(QStringLiteral("NotesContainer"));
    EntityClassRegistry::add<ExtraDictionaryContainer>(QStringLiteral("ExtraDictionaryContainer"));
    EntityClassRegistry::add<KMAbstractSyncInfo>(QStringLiteral("KMAbstractSyncInfo"));
    // The general account and each kind of account have separate entries, so an object fetched as
    // a KMSyncAccount can still be told apart by its own entity, as KMLocation does with
    // "KMSyncAccountCloud".
    EntityClassRegistry::add<KMSyncAccount>(QStringLiteral("KMSyncAccount"));
    EntityClassRegistry::add<KMSyncAccountGoogleTask>(QStringLiteral("KMSyncAccountGoogleTask"));
    EntityClassRegistry::add<KMSyncAccountGoogleCalendar>(QStringLiteral("KMSyncAccountGoogleCalendar"));
    EntityClassRegistry::add<KMSyncAccountCloud>(QStringLiteral("KMSyncAccountCloud"));
    EntityClassRegistry::add<KMSyncAccountEvernote>(QStringLiteral("KMSyncAccountEvernote"));
    EntityClassRegistry::add<KMSyncAccountToodledo>(QStringLiteral("KMSyncAccountToodledo"));
    EntityClassRegistry::add<KMSyncAccountCalDAViCloud>(QStringLiteral("KMSyncAccountCalDAViCloud"));
    EntityClassRegistry::add<KMSyncAccountDesktop>(QStringLiteral("KMSyncAccountDesktop"));
    EntityClassRegistry::add<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    EntityClassRegistry::add<KMCalNthWeekDay>(QStringLiteral("KMCalNthWeekDay"));
    EntityClassRegistry::add<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
    EntityClassRegistry::add<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
    EntityClassRegistry::add<KMBeacon>(QStringLiteral("KMBeacon"));
    EntityClassRegistry::add<KMCalAttachmentInfo>(QStringLiteral("KMCalAttachmentInfo"));
    EntityClassRegistry::add<KMLocation>(QStringLiteral("KMLocation"));
    // Recent locations share the KMLocation class, so a dynamic_cast cannot tell them from
    // ordinary ones; only the entity name can.
    EntityClassRegistry::add<KMLocation>(QStringLiteral("KMLocationRecent"));
    // Bookmarks need their own class because they add a uid and register themselves with the
    // accounts.
    EntityClassRegistry::add<KMLocationBookmark>(QStringLiteral("KMLocationBookmark"));
    EntityClassRegistry::add<KMTag>(QStringLiteral("KMTag"));
    EntityClassRegistry::add<KMInternalTag>(QStringLiteral("KMInternalTag"));
    EntityClassRegistry::add<KMContext>(QStringLiteral("KMContext"));
    EntityClassRegistry::add<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
    EntityClassRegistry::add<KMInternalCalendar>(QStringLiteral("KMInternalCalendar"));
    EntityClassRegistry::add<KMCalCalendarEK>(QStringLiteral("KMCalCalendarEK"));
    EntityClassRegistry::add<KMProject>(QStringLiteral("KMProject"));
    EntityClassRegistry::add<KMInternalProject>(QStringLiteral("KMInternalProject"));
    EntityClassRegistry::add<KMUserMessage>(QStringLiteral("KMUserMessage"));
    EntityClassRegistry::add<SavedFilter>(QStringLiteral("SavedFilter"));
    EntityClassRegistry::add<KMSmartGroup>(QStringLiteral("KMSmartGroup"));
    EntityClassRegistry::add<KMDeletedItem>(QStringLiteral("KMDeletedItem"));
    EntityClassRegistry::add<KMTemplate>(QStringLiteral("KMTemplate"));
    EntityClassRegistry::add<KMCalNote>(QStringLiteral("KMCalNote"));
    EntityClassRegistry::add<KMCalEventTemplate>(QStringLiteral("KMCalEventTemplate"));
    EntityClassRegistry::add<KMCalTaskTemplate>(QStringLiteral("KMCalTaskTemplate"));
    // Three entities share one class, and again only the entity name separates them. The names are
    // run-time values in this loop, so they go through fromLatin1() instead of QStringLiteral,
    // which takes only literals.
    for (const char *name : {"KMCalAttendee", "KMCalOrganizer", "KMCalDelegatedPerson"})
        EntityClassRegistry::add<KMCalAttendee>(QString::fromLatin1(name));
}
