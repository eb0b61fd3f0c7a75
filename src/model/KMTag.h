// A tag labelling events, tasks and notes; synced with every sync account by its uid. The one
// KMInternalTag of a database is the built-in "No Tag" tag that filters use for untagged items.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMUniversallySyncableObjectProtocol.h"
#include "platform/objectstore/ManagedObject.h"
#include "settings/Color.h"

#include <optional>

class KMTag : public km::ostore::ManagedObject,
              public KMCalCalendarStoreObject,
              public virtual KMUniversallySyncableObjectProtocol
{
public:
    static inline const QString kNoTagTitle = QStringLiteral("No Tag");

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // The colour of every tag created by name.
    static km::Color defaultColor();
    static QString userTitleForClassType();

    // Exact title match among plain tags (not the built-in one); null when there is none.
    static KMTag *tagWithTitle(const QString &title, KMCalCalendarStore *store);
    // Title match ignoring case among plain tags; inserts (unsaved) a new tag when asked.
    static KMTag *tagNamed(const QString &name, bool createIfNotFound, KMCalCalendarStore *store);
    static KMTag *tagNamed(const QString &name, KMCalCalendarStore *store)
    {
        return tagNamed(name, true, store);
    }
    // The tags a delimited list names: existing ones (exact match) in fetch order, then new unsaved
    // ones in text order. Nullopt for empty text or no store.
    static std::optional<km::ostore::ObjectList> tagsFromString(const QString &text, const QString &delimiter,
                                                                KMCalCalendarStore *store);
    // Localized titles joined by ",".
    static QString tagsAsString(const km::ostore::ObjectList &tags);
    // The store's built-in tag, created (saved only when the store had no other changes) when missing.
    static KMTag *NoTagUsingStore(KMCalCalendarStore *store);
    // The default store's built-in tag, kept until the database closes (main thread).
    static KMTag *NoTag();

    bool isNoTag() const;
    QString title() const { return value(u"title").toString(); }
    // Commas become hyphens: tag lists use the comma as separator.
    void setTitle(const QString &title);
    QString localizedTitle() const;
    QString titleWithIcon() const;
    // Black when none is stored; the clear colour when the stored alpha is 0 or less.
    km::Color color() const;
    void setColor(const km::Color &color) { ManagedObject::setValue(u"color", QVariant::fromValue(color)); }
    // The tag's events, tasks or notes for an entity of those kinds (sub-entities included).
    km::ostore::ObjectList itemsWithClass(const QString &entityName) const;
    // Nullopt when the tag labels nothing.
    std::optional<km::ostore::ObjectList> calendarItems() const;
    // Copies the source's attributes; the copy gets a uid of its own.
    void copyPropertiesFromObject(const km::ostore::ManagedObject *source);

    void setValue(QStringView key, const QVariant &value) override;
    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { ManagedObject::setValue(u"uid", uid); }
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }
    // Every sync account of the store.
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;

protected:
    void awakeFromInsert() override;
    void prepareForDeletion() override;
};

class KMInternalTag : public KMTag
{
};
