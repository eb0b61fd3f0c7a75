// Folders (projects), contexts and notes.
#include "sync/toodledo/ToodledoObjectTransformer.h"

#include "foundation/TornelNSStringAdditions.h"
#include "model/KMCalNote.h"
#include "model/KMContext.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/toodledo/ToodledoHTMLConversion.h"
#include "sync/toodledo/ToodledoTransformerHost.h"

#include <QJsonDocument>

using km::ostore::ManagedObject;

namespace km::toodledo {

namespace {

QString untitled()
{
    return KMLocalizedString(QStringLiteral("Untitled"));
}

// A value that is not text counts as empty, so a null or a number also gives the localized
// "Untitled".
QString titleOrUntitled(const QJsonValue &value)
{
    const QString title = value.isString() ? value.toString() : QString();
    return title.isEmpty() ? untitled() : title;
}

} // namespace

// Goes from the service's id to the account's sync record and from there to the local item. Null
// means no id, no record, or a record without an item; callers treat these alike.
ManagedObject *ToodledoObjectTransformer::sourceObjectForUID(const std::optional<QString> &uid,
                                                             const QString &classType, KMCalCalendarStore *store) const
{
    if (!uid || uid->isEmpty() || !m_host)
        return nullptr;
    ManagedObject *record = m_host->syncInfoObjectForUID(*uid, classType, store);
    return record ? record->toOne(u"sourceObject") : nullptr;
}

double ToodledoObjectTransformer::idNumberForItem(const ManagedObject *item, KMCalCalendarStore *store) const
{
    if (!item || !m_host)
        return 0;
    return uidToJson(KMCalCalendarStore::UIDForItemSyncAccount(item, m_host->syncAccountInStore(store)));
}

// Shared by folders and contexts. The className must name the class of T: it selects the sync
// record and the object to insert, and a mismatch makes the casts give null.
template<class T>
T *ToodledoObjectTransformer::incomingProjectOrContext(const QJsonObject &object, const QString &className,
                                                       KMCalCalendarStore *store) const
{
    if (!m_host)
        return nullptr;
    const std::optional<QString> uid = serviceIDFromJson(object.value(QLatin1String("id")));
    ManagedObject *record = uid ? m_host->syncInfoObjectForUID(*uid, className, store) : nullptr;
    T *item = record ? dynamic_cast<T *>(record->toOne(u"sourceObject")) : nullptr;
    // Also reached when a sync record exists but its item is gone; a new item is then inserted and
    // tied to the same id.
    if (!item) {
        item = dynamic_cast<T *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, className));
        if (!item)
            return nullptr;
        record = m_host->setUIDForObject(uid.value_or(QString()), item, store);
    }
    // There is no last-modified check here as there is for notes and tasks, so the service's name
    // replaces the local title.
    item->setValue(u"title", titleOrUntitled(object.value(QLatin1String("name"))));
    if (record)
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    return item;
}

KMProject *ToodledoObjectTransformer::transformIncomingFolder(const QJsonObject &folder,
                                                              KMCalCalendarStore *store) const
{
    // The flag may come as a number or as text, and a missing one counts as 0, so such a folder is
    // taken in.
    if (jsonToInteger(folder.value(QLatin1String("archived")), 0).value_or(0) != 0)
        return nullptr;
    return incomingProjectOrContext<KMProject>(folder, QStringLiteral("KMProject"), store);
}

KMContext *ToodledoObjectTransformer::transformIncomingContext(const QJsonObject &context,
                                                               KMCalCalendarStore *store) const
{
    return incomingProjectOrContext<KMContext>(context, QStringLiteral("KMContext"), store);
}

QJsonObject ToodledoObjectTransformer::transformOutgoingNote(ManagedObject *record, KMCalCalendarStore *store) const
{
    auto *note = record ? dynamic_cast<KMCalNote *>(record->toOne(u"sourceObject")) : nullptr;
    if (!note || !record->toOne(u"account"))
        return {};
    QJsonObject dict;
    const QString uid = record->value(u"uid").toString();
    // A note without an id in its record goes out without the "id" key.
    if (!uid.isEmpty())
        dict.insert(QLatin1String("id"), uid);
    dict.insert(QLatin1String("title"), note->title().isEmpty() ? untitled() : note->title());
    // The folder is sent even when the note has no project. It is then 0, so taking a note out of
    // its folder reaches the service as well.
    dict.insert(QLatin1String("folder"), idNumberForItem(note->toOne(u"project"), store));
    const QString notes = note->notes();
    if (!notes.isEmpty()) {
        // Plain notes go out unchanged; running them through the HTML parser could take text such
        // as "a < b" for markup.
        const bool html = note->hasHTMLNotes();
        dict.insert(QLatin1String("text"), html ? ToodledoHTMLConversion().convertHTMLToToodledoHTML(notes) : notes);
    }
    // A creation time at kDistantFuture stands for none and is not sent. The dereference relies on
    // dateToJson giving nothing only when it gets nothing.
    if (note->createdTime() < km::Date::kDistantFuture)
        dict.insert(QLatin1String("added"), *dateToJson(km::Date(note->createdTime())));
    return dict;
}

// Finds the note by the service's id, gives way to newer local changes, creates the note if there
// is none, then overwrites its title, project and text. The record is stamped last.
KMCalNote *ToodledoObjectTransformer::transformIncomingNote(const QJsonObject &object, KMCalCalendarStore *store) const
{
    if (!m_host)
        return nullptr;
    ManagedObject *account = m_host->syncAccountInStore(store);
    const std::optional<QString> uid = serviceIDFromJson(object.value(QLatin1String("id")));
    ManagedObject *record = uid ? m_host->syncInfoObjectForUID(*uid, QStringLiteral("KMCalNote"), store) : nullptr;
    // May be null although a record was found, when the record's item no longer exists; the note
    // is then created anew below.
    auto *note = record ? dynamic_cast<KMCalNote *>(record->toOne(u"sourceObject")) : nullptr;
    const QString title = object.value(QLatin1String("title")).toString();

    // Comes before the first change, so a skipped note and its record keep their values.
    if (localChangesAreCurrent(record, object)) {
        KM_LOG_INFO(QStringLiteral("[ToodledoObjectTransformer transformIncomingNote:]  Local changes are more "
                                   "current, skipping Note '%1' (UID = %2)")
                        .arg(title, uid.value_or(QString())));
        return nullptr;
    }
    if (!note) {
        // A missing account ends in the same alert as an account without a notes calendar. The
        // calendar is looked up for new notes only; an existing note stays where it is.
        ManagedObject *calendar = account ? account->toOne(u"defaultNotesCalendar") : nullptr;
        if (!calendar) {
            KM_LOG_ERROR(QStringLiteral("[ToodledoObjectTransformer transformIncomingNote:]  Unable to find Toodledo "
                                        "Notes Calendar.  Unable to create Note from object dict: %1")
                             .arg(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))));
            m_host->logSyncAlert(KMLocalizedString(QStringLiteral("Failed Fetching Notes")),
                                 KMLocalizedString(QStringLiteral("No Notes Calendar Error")), kToodledoSyncErrorDomain,
                                 ToodledoNoNotesCalendarError, true, store);
            return nullptr;
        }
        note = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalNote")));
        if (!note)
            return nullptr;
        note->setToOne(u"calendar", calendar);
        // The record is replaced by the one tied to the new note, so that the block at the end
        // stamps the right one. A note without a usable id is registered with empty text.
        record = m_host->setUIDForObject(uid.value_or(QString()), note, store);
    }
    note->setTitle(title.isEmpty() ? untitled() : title);
    // Cleared first, so a folder that is missing or matches no local project leaves the note
    // without one instead of with its old one.
    note->setToOne(u"project", nullptr);
    if (ManagedObject *project = sourceObjectForUID(serviceIDFromJson(object.value(QLatin1String("folder"))),
                                                    QStringLiteral("KMProject"), store))
        note->setToOne(u"project", project);
    // A missing or empty "text" clears the local notes. Only text holding markup is converted;
    // other text keeps its line feeds and stays plain.
    QString text = jsonToString(object.value(QLatin1String("text")), std::nullopt).value_or(QString());
    if (hasHTML(text))
        text = ToodledoHTMLConversion::convertToodledoHTMLToHTML(text);
    note->setNotes(text);
    // Keeps the day and drops the time of day. Without a usable "added", the note's creation time
    // stays as it was.
    if (const auto added = jsonWithNoonDate(object.value(QLatin1String("added")), std::nullopt))
        note->setCreatedTime(added->seconds());
    // Stamping the current time matters for the next fetch: localChangesAreCurrent then skips an
    // object whose "modified" is not later than this moment. Clearing needsSync records that the
    // values came from the service and need not be sent back.
    if (record) {
        record->setValue(u"xProperties", QVariantMap());
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
        record->setValue(u"needsSync", false);
    }
    return note;
}

} // namespace km::toodledo
