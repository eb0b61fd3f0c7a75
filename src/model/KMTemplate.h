// A template ("trigger" in the interface): named, grouped field values from which new events and
// tasks are made. Only the cloud service syncs templates.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMSyncableObjectProtocol.h"
#include "model/KMUIDProtocol.h"
#include "model/TemplateProperties.h"
#include "platform/objectstore/ManagedObject.h"

#include <memory>
#include <optional>

class KMCalCalendarItem;
class KMCalCalendarStore;
class KMCalEvent;
class KMCalRecurrenceRule;
class KMCalTask;

enum class TemplateType : qint16 { event = 0, task = 1, eventAndTask = 2 };

class KMTemplate : public km::ostore::ManagedObject,
                   public KMCalCalendarStoreObject,
                   public virtual KMUIDProtocol
{
public:
    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // The predicate formats of the store's template fetches, and their arguments for each kind.
    static inline const QString kTypeFormat = QStringLiteral("typeInt = %d OR typeInt = %d");
    static inline const QString kMenuTypeFormat =
        QStringLiteral("(typeInt = %d OR typeInt = %d) AND showInMenu = TRUE");
    static QVariantList eventTypeArguments() { return {2, 0}; }
    static QVariantList taskTypeArguments() { return {2, 1}; }

    KMTemplate();

    // Nothing when "typeInt" holds no template type (outside 0 to 2).
    std::optional<TemplateType> type() const;
    void setType(TemplateType type);

    // The held field values themselves: edits reach the template's values in place. Never null.
    std::shared_ptr<TemplateProperties> triggerProperties() const;
    // Stores a copy; later edits of the argument do not reach the template.
    void setTriggerProperties(const TemplateProperties &properties);

    QString title() const { return value(u"title").toString(); }
    void setTitle(const QString &title) { setValue(u"title", title); }
    QString displayTitle() const;
    const QString &defaultTitle() const { return m_defaultTitle; }

    // A new rule in the default store on every read (the caller attaches or deletes it); null
    // without recurrence.
    km::ostore::ObjectRef<KMCalRecurrenceRule> recurrenceRule() const;
    void setRecurrenceRule(const KMCalRecurrenceRule *rule);

    // A new template in the default store from a task or an event, saved; null for a subtask.
    static km::ostore::ObjectRef<KMTemplate> createTemplate(const KMCalCalendarItem *item);
    // Templates of the older kinds (task and event sub-entities) become templates in the store,
    // unsaved; the suffix follows their titles. A task template with a parent makes none.
    static void convertWithTaskTemplateTitleSuffix(KMCalCalendarStore *store, const KMCalTask *legacy,
                                                   const QString &suffix);
    static void convertWithEventTemplateTitleSuffix(KMCalCalendarStore *store, const KMCalEvent *legacy,
                                                    const QString &suffix);
    // Fills the task from the present field values, in the default store (unsaved).
    void applyToTask(KMCalTask *task) const;

    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { ManagedObject::setValue(u"uid", uid); }
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }
    // The store's cloud accounts: no other account kind holds templates.
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override { return true; }

protected:
    void awakeFromInsert() override;
    void willSave() override;
    void prepareForDeletion() override;

private:
    // The capture all four share; legacy is the older template itself, or null.
    static km::ostore::ObjectRef<KMTemplate> captureItem(const KMCalCalendarItem *item,
                                                         const km::ostore::ManagedObject *legacy,
                                                         const QString &suffix, KMCalCalendarStore *store);
    void storeTriggerProperties(std::shared_ptr<TemplateProperties> properties);

    QString m_defaultTitle;
};
