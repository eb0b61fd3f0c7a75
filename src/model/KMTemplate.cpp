/*
 * Keeps a template's field values as one TemplateProperties object inside a single attribute and
 * hooks into the stored object's life cycle. Insertion stores an empty set of values and a uid,
 * the readers go through triggerProperties, and the setters store a copy. Saving fills in a
 * missing title, and deletion leaves records for sync. Recurrence is held as text and becomes a
 * rule object on each read.
 */
#include "model/KMTemplate.h"

#include "model/ItemContainers.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMSyncAccount.h"
#include "model/SyncInfoDeletionRecords.h"
#include "model/TemplateRuleText.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {
const QString kKeyValueStore = QStringLiteral("keyValueStore");
}

KMTemplate::KMTemplate() : m_defaultTitle(KMLocalizedString(QStringLiteral("New Trigger"))) {}

std::optional<TemplateType> KMTemplate::type() const
{
    // An unset attribute reads as 0 and so counts as an event template.
    const qint64 raw = value(u"typeInt").toLongLong();
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<TemplateType>(raw);
}

void KMTemplate::setType(TemplateType type)
{
    setValue(u"typeInt", qint64(type));
}

std::shared_ptr<TemplateProperties> KMTemplate::triggerProperties() const
{
    // The cast gives null when the attribute holds nothing or another kind of object, which is why
    // the readers here test the result.
    return std::dynamic_pointer_cast<TemplateProperties>(value(kKeyValueStore).value<km::CodablePtr>());
}

void KMTemplate::setTriggerProperties(const TemplateProperties &properties)
{
    storeTriggerProperties(properties.copy());
}

void KMTemplate::storeTriggerProperties(std::shared_ptr<TemplateProperties> properties)
{
    setValue(kKeyValueStore, QVariant::fromValue(km::CodablePtr(std::move(properties))));
}

QString KMTemplate::displayTitle() const
{
    const std::shared_ptr<TemplateProperties> values = triggerProperties();
    // The held title stands in only while the template's own title is empty.
    if (values && values->title && !values->title->isEmpty() && title().isEmpty())
        return *values->title;
    return title();
}

ObjectRef<KMCalRecurrenceRule> KMTemplate::recurrenceRule() const
{
    const std::shared_ptr<TemplateProperties> values = triggerProperties();
    if (!values || !values->recurrence)
        return nullptr;
    return TemplateRuleText::ruleFromText(*values->recurrence, KMCalCalendarStore::defaultCalendarStore());
}

void KMTemplate::setRecurrenceRule(const KMCalRecurrenceRule *rule)
{
    std::shared_ptr<TemplateProperties> values = triggerProperties();
    // A template without held values gets an empty set first, so that the rule has somewhere to
    // go.
    if (!values)
        values = std::make_shared<TemplateProperties>();
    values->recurrence = TemplateRuleText::textForRule(rule, std::nullopt, false);
    // The held object was edited in place; storing it anew as a copy lets the save see the change
    // (an attribute whose value is the object it was saved with counts as unchanged).
    storeTriggerProperties(values->copy());
}

ObjectList KMTemplate::syncAccountsToCreateRecordsForOnInsert() const
{
    if (!context())
        return {};
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    const ObjectList accounts = ItemContainers::fetch(store, QStringLiteral("KMSyncAccountCloud"), true);
    // One account of another class empties the whole list; it is not merely skipped.
    for (const ObjectRef<> &account : accounts)
        if (!dynamic_cast<KMSyncAccount *>(account.get()))
            return {};
    return accounts;
}

void KMTemplate::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    setTriggerProperties(TemplateProperties());
    // A uid that is already present is kept.
    if (primitiveValue(u"uid").toString().isEmpty())
        setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

void KMTemplate::willSave()
{
    ManagedObject::willSave();
    // Once a title is written, this test also stops a further willSave from writing again.
    if (isDeleted() || KMCalCalendarStore::MigrationIsInProgress() || !title().isEmpty())
        return;
    const std::shared_ptr<TemplateProperties> values = triggerProperties();
    setTitle(values && values->title && !values->title->isEmpty() ? *values->title : defaultTitle());
}

void KMTemplate::prepareForDeletion()
{
    // The deletion records are made before the base class does its part, and only for a template
    // that has sync records.
    if (context() && countOf(u"syncInfo") > 0)
        SyncInfoDeletionRecords::createForObject(this);
    ManagedObject::prepareForDeletion();
}
