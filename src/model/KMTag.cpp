/*
 * Finds, creates and describes tags, and hooks them into saving and syncing. Lookups by name fetch
 * plain KMTag objects from a store and, where asked, insert missing ones with the default colour,
 * leaving the save to the caller. The built-in tag is a KMInternalTag stored under the fixed title
 * kNoTagTitle and translated when shown. Title writes through setTitle or setValue with a string
 * meet in one place that keeps commas out, since tagsAsString joins titles with commas.
 */
#include "model/KMTag.h"

#include "model/DefaultStoreObjectCache.h"
#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/SyncInfoDeletionRecords.h"
#include "model/WPCopying.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace
{

// Gives null both for an empty result and when the first object is not a KMTag.
KMTag *firstTag(const ObjectList &tags)
{
    return tags.isEmpty() ? nullptr : dynamic_cast<KMTag *>(tags.first().get());
}

KMTag *insertTag(KMCalCalendarStore *store, const QString &entity)
{
    return dynamic_cast<KMTag *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity));
}

} // namespace

km::Color KMTag::defaultColor()
{
    return km::Color::calibratedRGB(0.151, 0.274, 0.465, 1.0);
}

QString KMTag::userTitleForClassType()
{
    return KMLocalizedString(QStringLiteral("Tag"));
}

KMTag *KMTag::tagWithTitle(const QString &title, KMCalCalendarStore *store)
{
    if (title.isEmpty())
        return nullptr;
    return firstTag(
        ItemContainers::fetch(store, QStringLiteral("KMTag"), false, QStringLiteral("title = %@"), {title}));
}

KMTag *KMTag::tagNamed(const QString &name, bool createIfNotFound, KMCalCalendarStore *store)
{
    if (!store || name.isEmpty())
        return nullptr;
    // The [c] makes the match ignore case, so "work" finds an existing "Work" and no second tag is
    // inserted.
    if (KMTag *found = firstTag(ItemContainers::fetch(store, QStringLiteral("KMTag"), false,
                                                      QStringLiteral("title ==[c] %@"), {name})))
        return found;
    if (!createIfNotFound)
        return nullptr;
    KMTag *tag = insertTag(store, QStringLiteral("KMTag"));
    if (tag) {
        tag->setTitle(name);
        tag->setColor(defaultColor());
    }
    return tag;
}

std::optional<ObjectList> KMTag::tagsFromString(const QString &text, const QString &delimiter,
                                                KMCalCalendarStore *store)
{
    if (text.isEmpty() || !store || delimiter.isEmpty())
        return std::nullopt;
    QString normalized = text;
    // One space on either side of a delimiter is dropped: with ",", "a , b" becomes "a ,b" and
    // then "a,b". Further spaces stay part of the name.
    normalized.replace(delimiter + u' ', delimiter);
    normalized.replace(u' ' + delimiter, delimiter);
    // Repeated names are kept once, compared with case, so "a,b,a" leaves "a" and "b" pending.
    QStringList pending;
    for (const QString &piece : normalized.split(delimiter))
        if (!pending.contains(piece))
            pending << piece;

    ObjectList result;
    for (const ObjectRef<> &object : ItemContainers::fetch(store, QStringLiteral("KMTag"), false)) {
        auto *tag = dynamic_cast<KMTag *>(object.get());
        if (!tag)
            continue;
        // Matching uses the title as shown to the user, the same form that tagsAsString writes.
        const qsizetype at = pending.indexOf(tag->localizedTitle());
        if (at < 0)
            continue;
        if (!tag->title().isEmpty())
            result << object;
        // A matched name leaves the list, so the loop below does not create it again and a second
        // stored tag with the same title is not added to the result.
        pending.removeAt(at);
    }
    // What is still pending has no stored tag. Empty names, as in "a,,b", are skipped.
    for (const QString &name : pending) {
        if (name.isEmpty())
            continue;
        if (KMTag *tag = insertTag(store, QStringLiteral("KMTag"))) {
            tag->setTitle(name);
            tag->setColor(defaultColor());
            result << ObjectRef<>(tag);
        }
    }
    return result;
}

QString KMTag::tagsAsString(const ObjectList &tags)
{
    QStringList titles;
    for (const ObjectRef<> &object : tags)
        if (const auto *tag = dynamic_cast<const KMTag *>(object.get()))
            titles << tag->localizedTitle();
    return titles.join(u',');
}

KMTag *KMTag::NoTagUsingStore(KMCalCalendarStore *store)
{
    // The untranslated title is what gets stored, so the tag can still be recognised after the
    // user changes language.
    return dynamic_cast<KMTag *>(ItemContainers::builtInObject(
        store, QStringLiteral("KMInternalTag"), kNoTagTitle,
        QStringLiteral("WARNING: Found more than 1 tag labeled 'No Tag'"),
        [](ManagedObject *tag) { tag->setValue(u"color", QVariant::fromValue(km::Color::clearColor())); }));
}

KMTag *KMTag::NoTag()
{
    // The cache is created on the first call and shared by later ones. The clear colour is set
    // again on each call, replacing any other colour the tag has.
    static auto *cache =
        new DefaultStoreObjectCache([](KMCalCalendarStore *store) { return NoTagUsingStore(store); });
    auto *tag = dynamic_cast<KMTag *>(cache->object());
    if (tag)
        tag->setColor(km::Color::clearColor());
    return tag;
}

bool KMTag::isNoTag() const
{
    // Both tests are needed: a user may name a plain tag "No Tag", and that one must not count as
    // built in.
    return isKindOfEntity(u"KMInternalTag") && title() == kNoTagTitle;
}

void KMTag::setTitle(const QString &title)
{
    QString stored = title;
    // The base class setter is named explicitly. The override in this class sends titles back
    // here, so calling it would recurse without end.
    ManagedObject::setValue(u"title", stored.replace(u',', u'-'));
}

void KMTag::setValue(QStringView key, const QVariant &value)
{
    // Generic writes of a string title take the same route, so "a,b" is stored as "a-b" either
    // way. A title value of another type, such as an invalid variant, goes to the base class
    // unchanged.
    if (key == u"title" && value.metaType() == QMetaType::fromType<QString>())
        setTitle(value.toString());
    else
        ManagedObject::setValue(key, value);
}

QString KMTag::localizedTitle() const
{
    const QString t = title();
    return t == kNoTagTitle ? KMLocalizedString(kNoTagTitle) : t;
}

QString KMTag::titleWithIcon() const
{
    const QString icon = value(u"icon").toString();
    if (icon.isEmpty())
        return title();
    return QStringLiteral("%1 %2").arg(icon, localizedTitle());
}

km::Color KMTag::color() const
{
    const QVariant stored = value(u"color");
    // A missing value or one of another type fails this test and gives black, before the alpha is
    // looked at.
    if (stored.metaType() != QMetaType::fromType<km::Color>())
        return km::Color::blackColor();
    const km::Color c = stored.value<km::Color>();
    return c.alpha() <= 0 ? km::Color::clearColor() : c;
}

ObjectList KMTag::itemsWithClass(const QString &entityName) const
{
    // The entity by name in the tag's own model.
    const km::ostore::Model *model = this->entity() ? this->entity()->model() : nullptr;
    // A null entity, from an unknown name or a tag without a model, falls through all three tests
    // to the warning and an empty list.
    const km::ostore::EntityDesc *entity = model ? model->entity(entityName) : nullptr;
    if (entity && entity->isKindOf(u"KMCalEvent"))
        return toMany(u"events");
    if (entity && entity->isKindOf(u"KMCalTask"))
        return toMany(u"tasks");
    if (entity && entity->isKindOf(u"KMCalNote"))
        return toMany(u"calNotes");
    KM_LOG_WARN(QStringLiteral("KMTag: Unexpected Class sent to itemsWithClass"));
    return {};
}

std::optional<ObjectList> KMTag::calendarItems() const
{
    return ItemContainers::calendarItems(this);
}

void KMTag::copyPropertiesFromObject(const ManagedObject *source)
{
    ::copyPropertiesFromObject(this, source);
    // Must follow the copy, which would otherwise overwrite the new uid with the source's.
    setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

ObjectList KMTag::syncAccountsToCreateRecordsForOnInsert() const
{
    km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
    // Accounts are stored as subentities such as KMSyncAccountToodledo, so the fetch has to
    // include them.
    request.includesSubentities = true;
    return context()->fetch(request);
}

bool KMTag::shouldUpdateSyncInfoRecordsOnSave() const
{
    // Labelling a task changes the tag's "tasks" relationship but not the tag itself. Ignoring
    // such keys keeps the tag's sync records from being marked dirty for it, while a new title or
    // colour still marks them.
    static const QSet<QString> ignored{QStringLiteral("hidden"),   QStringLiteral("events"),
                                       QStringLiteral("tasks"),    QStringLiteral("calNotes"),
                                       QStringLiteral("syncInfo"), QStringLiteral("syncAccounts")};
    return hasChangesNotIgnoredBySync(this, ignored);
}

void KMTag::calendarStoreWillSave(KMCalCalendarStore *)
{
    if (isDeleted())
        return;
    if (isKeyChanged(u"icon"))
        ItemContainers::updateIconStringsOfItems(this);
}

void KMTag::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    // A uid that is already set is kept. Syncing identifies the tag by this value, so it has to
    // exist from insertion on.
    if (primitiveValue(u"uid").toString().isEmpty())
        setPrimitiveValue(u"uid", KMAbstractSyncInfo::generateUuidString());
}

void KMTag::prepareForDeletion()
{
    // The deletion records are made from the tag before the base class starts its own preparation.
    SyncInfoDeletionRecords::createForObject(this);
    ManagedObject::prepareForDeletion();
}
