/*
 * Copies a note out of the store into a plain snapshot, writes a snapshot back, archives it and
 * orders notes. Plain attributes are read when the snapshot is made, while the text, calendar,
 * project, tags and sync account are filled by the relationship load that their getters trigger.
 * Writing back and archiving therefore go through those getters, not the fields, so that a
 * snapshot not read so far is loaded first. The archive methods mirror each other by key name, and
 * both comparison functions rest on one date comparison that copes with missing dates.
 */
#include "intermediary/BXNote.h"

#include "intermediary/BXCoding.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"

using km::Date;
using km::ostore::ObjectRef;

namespace {

std::optional<Date> noteDateOf(const QVariant &v) { return KMCalCalendarItem::dateFrom(v); }
// No date becomes an invalid QVariant, so writing it empties the attribute instead of storing some
// default date.
QVariant noteDateValue(std::optional<Date> d) { return d ? QVariant::fromValue(*d) : QVariant(); }

// The related snapshot's own store object as it stands; only an object that has to be made takes
// the snapshot's values.
km::ostore::ManagedObject *relinked(const BXIntermediaryObjectPtr &snapshot, bool includingUID, KMCalCalendarStore *store)
{
    // Without a snapshot there is nothing to link, and the null result leaves the relationship
    // empty.
    if (!snapshot || !store)
        return nullptr;
    // Returned without applying any values, so saving a note does not overwrite its calendar,
    // project or tags with what an older snapshot of them holds.
    if (km::ostore::ManagedObject *found = snapshot->originalManagedObjectWithStore(store))
        return found;
    // The caller's includingUID decides how the object is made: as a clone when it is set, as a
    // new object otherwise.
    return includingUID ? snapshot->insertCloneOfManagedObjectOnDifferentDeviceUsingStore(store)
                        : snapshot->insertNewManagedObjectUsingStore(store);
}

// A missing date after a present one.
int compareDates(const std::optional<Date> &a, const std::optional<Date> &b)
{
    // The result is exactly -1, 0 or 1, which lets callers negate it or test it for zero.
    if (a && b)
        return a->seconds() < b->seconds() ? -1 : a->seconds() > b->seconds() ? 1 : 0;
    // Reached when at least one date is missing: a present one gives -1 against a missing one, and
    // two missing dates are equal, so the next criterion decides.
    return a ? -1 : b ? 1 : 0;
}

} // namespace

void BXNote::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    auto *note = dynamic_cast<KMCalNote *>(object);
    // The cast also gives null for a null object; in both cases the fields keep their defaults.
    if (!note)
        return;
    m_title = note->title();
    m_itemColor = note->itemColor();
    m_color = note->color();
    m_icon = note->icon();
    m_iconString = note->iconString();
    m_titleWithIcon = note->titleAndIconString();
    // Stored inverted: the store object says whether it can be edited, the snapshot whether it
    // cannot.
    m_readOnly = !note->isEditable();
    m_hasHTMLNotes = note->hasHTMLNotes();
    m_createdDate = noteDateOf(note->value(u"createdDate"));
    m_dateMarkedComplete = noteDateOf(note->value(u"dateMarkedCompleteForEvernote"));
    m_dateToPin = noteDateOf(note->value(u"dateToPinOnCalendar"));
    m_lastModifiedDate = noteDateOf(note->value(u"lastModifiedDate"));
    m_isDateToPinForTask = note->value(u"isDateToPinForTask").toBool();
}

// Fills the fields behind the lazy getters from the store object. The project snapshot is made
// with the note's calendar, not one looked up from the project.
void BXNote::_doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object)
{
    if (auto *note = dynamic_cast<KMCalNote *>(object)) {
        m_notes = note->notes();
        ManagedObject *calendar = note->calendar();
        if (ManagedObject *project = note->toOne(u"project"))
            m_project = BXProject::initWithProject(project, calendar);
        m_calendar = BXCalendar::initWithKMCalCalendar(calendar);
        // Emptied first so that a second load does not append the same tags again.
        m_tags.clear();
        for (const ObjectRef<> &tag : note->tags())
            m_tags.append(BXTag::initWithKMTag(tag.get()));
        // The sync account is reached through the calendar, so a note without a calendar gets
        // none. Of several accounts the first is taken.
        if (calendar) {
            const km::ostore::ObjectList accounts = calendar->toMany(u"syncAccounts");
            if (!accounts.isEmpty())
                m_syncAccount = BXSyncAccount::initWithKMSyncAccount(accounts.first().get());
        }
    }
    BXIntermediaryObject::_doFireRelationshipFaultWithStore(store, object);
}

// Writes the editable attributes and relinks the relationships. The created and last modified
// dates, the colour from color() and the combined title are read from the store but not written
// here.
void BXNote::_applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store)
{
    BXIntermediaryObject::_applyValuesToManagedObject(object, includingUID, store);
    auto *note = dynamic_cast<KMCalNote *>(object);
    if (!note)
        return;
    note->setTitle(m_title);
    note->setValue(u"itemColor", m_itemColor ? QVariant::fromValue(*m_itemColor) : QVariant());
    note->setValue(u"icon", m_icon);
    note->setValue(u"dateMarkedCompleteForEvernote", noteDateValue(m_dateMarkedComplete));
    note->setValue(u"dateToPinOnCalendar", noteDateValue(m_dateToPin));
    note->setValue(u"isDateToPinForTask", m_isDateToPinForTask);
    // The getter matters: reading m_calendar directly on a snapshot not loaded so far would give
    // null and unlink the note from its calendar. The same holds for the tags, project and text
    // below.
    note->setToOne(u"calendar", relinked(calendar(), includingUID, store));
    km::ostore::ObjectList storeTags;
    // Tags keep their order. Two snapshots that lead to the same store object are linked once, and
    // a tag without an object is left out.
    for (const auto &tag : tags())
        if (ManagedObject *t = relinked(tag, includingUID, store); t && !storeTags.contains(t))
            storeTags.append(t);
    note->setToMany(u"tags", storeTags);
    note->setToOne(u"project", relinked(project(), includingUID, store));
    note->setNotes(notes());
}

std::shared_ptr<BXCalendar> BXNote::calendar() const
{
    _fireRelationshipFaultIfNecessary();
    return m_calendar;
}

std::shared_ptr<BXProject> BXNote::project() const
{
    _fireRelationshipFaultIfNecessary();
    return m_project;
}

BXNote::TagSet BXNote::tags() const
{
    _fireRelationshipFaultIfNecessary();
    return m_tags;
}

QString BXNote::notes() const
{
    _fireRelationshipFaultIfNecessary();
    return m_notes;
}

std::shared_ptr<BXSyncAccount> BXNote::syncAccount() const
{
    _fireRelationshipFaultIfNecessary();
    return m_syncAccount;
}

bool BXNote::overdue() const
{
    // All three conditions have to hold before the clock counts: a note pinned for yesterday is
    // overdue only if it is pinned for a task and not completed.
    if (isCompleted() || !m_isDateToPinForTask || !m_dateToPin)
        return false;
    // Strictly later, so a note whose pin date is this very moment is not overdue yet.
    return Date::now().seconds() > m_dateToPin->seconds();
}

int BXNote::compareCreationTimeWithBXNote(const BXNote &other) const
{
    return compareDates(m_createdDate, other.m_createdDate);
}

int compareBXNotesByCreationTime(const BXNote &a, const BXNote &b) { return a.compareCreationTimeWithBXNote(b); }

// Each criterion is consulted only when the one before it ties: two notes pinned for the same
// moment are ordered by last change, and if that ties too, by title.
int compareBXNotesByPinnedDate(const BXNote &a, const BXNote &b, KMTaskOrderTag context)
{
    int r = compareDates(a.dateToPinOnCalendar(), b.dateToPinOnCalendar());
    if (!r)
        r = compareDates(a.lastModifiedDate(), b.lastModifiedDate());
    if (!r) {
        // The plain comparison goes by character code and not by locale, so "Zebra" comes before
        // "apple". Only the sign is kept, in line with the date results.
        const int c = a.title().compare(b.title());
        r = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // The whole result is negated, ties and missing dates included, so in descending order notes
    // without a pin date come first.
    return context == KMTaskOrderTag::Descending ? -r : r;
}

void BXNote::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    // A null string writes no key at all, while an empty one is written.
    auto string = [&coder](const QString &v, const char *key) {
        if (!v.isNull())
            coder.encodeString(v, QString::fromLatin1(key));
    };
    string(m_title, "title");
    // Read through the getter, as are the project, calendar, tags and account below, so archiving
    // may load the relationships from the store.
    string(notes(), "notes");
    string(m_icon, "icon");
    bxcoding::encodeColor(coder, m_itemColor, QStringLiteral("itemColor"));
    string(m_iconString, "iconString");
    string(m_titleWithIcon, "titleWithIcon");
    bxcoding::encodeOptionalDate(coder, m_dateMarkedComplete, QStringLiteral("dateMarkedCompleteForEvernote"));
    bxcoding::encodeOptionalDate(coder, m_dateToPin, QStringLiteral("dateToPinOnCalendar"));
    bxcoding::encodeOptionalDate(coder, m_lastModifiedDate, QStringLiteral("lastModifiedDate"));
    bxcoding::encodeOptionalDate(coder, m_createdDate, QStringLiteral("createdDate"));
    // A missing project, calendar or account leaves its key out.
    if (const auto p = project())
        coder.encodeObject(std::static_pointer_cast<km::Codable>(p), QStringLiteral("project"));
    if (const auto c = calendar())
        coder.encodeObject(std::static_pointer_cast<km::Codable>(c), QStringLiteral("calendar"));
    bxcoding::encodeObjects(coder, tags(), QStringLiteral("tags"));
    if (const auto a = syncAccount())
        coder.encodeObject(std::static_pointer_cast<km::Codable>(a), QStringLiteral("syncAccount"));
    coder.encodeBool(m_isDateToPinForTask, QStringLiteral("isDateToPinForTask"));
    coder.encodeBool(m_readOnly, QStringLiteral("readOnly"));
    coder.encodeBool(m_hasHTMLNotes, QStringLiteral("hasHTMLNotes"));
}

// Reads the keys that encodeWithCoder writes; a key renamed in one has to be renamed in the other.
// The relationship fields are filled straight from the archive.
bool BXNote::initWithCoder(km::KeyedUnarchiver &coder)
{
    // When the base part cannot be decoded, none of the note's own fields are touched.
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_title = coder.decodeString(QStringLiteral("title"));
    m_notes = coder.decodeString(QStringLiteral("notes"));
    m_icon = coder.decodeString(QStringLiteral("icon"));
    m_itemColor = bxcoding::decodeColor(coder, QStringLiteral("itemColor"));
    m_iconString = coder.decodeString(QStringLiteral("iconString"));
    m_titleWithIcon = coder.decodeString(QStringLiteral("titleWithIcon"));
    m_dateMarkedComplete = bxcoding::decodeOptionalDate(coder, QStringLiteral("dateMarkedCompleteForEvernote"));
    m_dateToPin = bxcoding::decodeOptionalDate(coder, QStringLiteral("dateToPinOnCalendar"));
    m_lastModifiedDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("lastModifiedDate"));
    m_createdDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("createdDate"));
    m_project = coder.decodeObjectOfClass<BXProject>(BXProject::kArchiveClassName, QStringLiteral("project"));
    m_calendar = coder.decodeObjectOfClass<BXCalendar>(BXCalendar::kArchiveClassName, QStringLiteral("calendar"));
    m_tags = bxcoding::decodeObjects<BXTag>(coder, BXTag::kArchiveClassName, QStringLiteral("tags"));
    m_syncAccount = coder.decodeObjectOfClass<BXSyncAccount>(BXSyncAccount::kArchiveClassName, QStringLiteral("syncAccount"));
    m_isDateToPinForTask = coder.decodeBool(QStringLiteral("isDateToPinForTask"));
    m_readOnly = coder.decodeBool(QStringLiteral("readOnly"));
    m_hasHTMLNotes = coder.decodeBool(QStringLiteral("hasHTMLNotes"));
    return true;
}

const BXPropertyTable &BXNote::properties() const
{
    using T = BXNote;
    // Built once, on the first call, with the base entries ahead of the note's own. Entries given
    // a getter alone can be read by name but offer no setter.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<T>("isCompleted", &T::isCompleted),
        bxProperty<T>("overdue", &T::overdue),
        bxProperty<T>("titleWithIcon", &T::titleWithIcon),
    };
    return table;
}
