/*
 * Incoming records are resolved to local items through the host's GUID lookup; a missing note or
 * project is inserted and linked, then the fields present in the record are copied over. Outgoing
 * records are assembled from local values, with the account's UIDs standing in for relations.
 * Absent optionals carry meaning in both directions, so a field without a usable value is mostly
 * left unset. Note bodies pass through the ENML handler, and modification dates decide whether a
 * cached body is kept, replaced or dropped. The host supplies the account that the UID, date and
 * default-notebook rules depend on.
 */
#include "sync/evernote/EvernoteObjectTransformer.h"

#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "model/NotesContainer.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/evernote/ENMLHandler.h"
#include "sync/evernote/EvernoteTransformerHost.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;

namespace km::evernote {

namespace {

constexpr qsizetype kMaximumTitleLength = 255;

QString text(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("(none)"));
}

QString describe(const Note &n)
{
    return QStringLiteral("Note{guid=%1, title=%2, notebookGuid=%3}").arg(text(n.guid), text(n.title), text(n.notebookGuid));
}

QString describe(const Notebook &n)
{
    return QStringLiteral("Notebook{guid=%1, name=%2}").arg(text(n.guid), text(n.name));
}

QString describe(const LinkedNotebook &n)
{
    return QStringLiteral("LinkedNotebook{guid=%1, shareName=%2}").arg(text(n.guid), text(n.shareName));
}

QString describe(const KMCalNote *note)
{
    return QStringLiteral("KMCalNote{%1, title=%2}").arg(note->objectID().uriRepresentation().toString(), note->title());
}

// Folds a missing value, a value of another type and the distant-future date into "no date", so
// callers need only one test and never send the distant future as a timestamp.
std::optional<km::Date> dateValue(const ManagedObject *object, QStringView key)
{
    const QVariant v = object->value(key);
    if (!v.canConvert<km::Date>() || v.isNull())
        return std::nullopt;
    const km::Date d = v.value<km::Date>();
    if (d.isDistantFuture())
        return std::nullopt;
    return d;
}

QVariant variant(km::Date date)
{
    return QVariant::fromValue(date);
}

// This account's record of the item: the record whose dates the incoming and outgoing rules read.
std::optional<km::Date> recordLastModified(const ManagedObject *item, const ManagedObject *account)
{
    if (!account)
        return std::nullopt;
    return KMCalCalendarStore::lastModifiedForItemSyncAccount(item, account);
}

// Read from the account's server state. A missing account or a value that is not a string gives an
// empty text, which callers take as "no default notebook".
QString defaultNotebookGUID(const KMSyncAccount *account)
{
    if (!account)
        return {};
    const QVariant v = account->value(u"serverState").toMap().value(kDefaultNotebookGUIDKey);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Covers line feed, vertical tab, form feed and carriage return (0x0A to 0x0D), next line, and the
// line and paragraph separators. Each is a single UTF-16 unit, so testing unit by unit cannot
// split a character.
bool isNewlineClass(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

// ---- values ----

km::Date EvernoteObjectTransformer::dateFromTimestamp(Timestamp milliseconds)
{
    return km::Date::fromUnixTime(double(milliseconds) / 1000.0);
}

Timestamp EvernoteObjectTransformer::timestampFromDate(km::Date date)
{
    // The fraction is dropped before the multiplication, so a round trip loses milliseconds: 1500
    // becomes 1.5 seconds and comes back as 1000.
    return Timestamp(std::trunc(date.unixTime())) * 1000;
}

std::optional<QString> EvernoteObjectTransformer::scrubbedTitle(const QString &title)
{
    // Accepts 1 to 255 characters: one first, up to 253 inside and one last. The ends may be
    // neither control nor separator characters; inside, ordinary spaces are allowed but line and
    // paragraph separators are not.
    static const QRegularExpression rule(
        QStringLiteral("^[^\\p{Cc}\\p{Z}]([^\\p{Cc}\\p{Zl}\\p{Zp}]{0,253}[^\\p{Cc}\\p{Z}])?$"));
    static const QRegularExpression removed(QStringLiteral("[\\p{Cc}\\p{Z}]"));
    if (title.isEmpty())
        return std::nullopt;
    QString t = title;
    if (t.size() > kMaximumTitleLength) {
        // The last unit kept is at index 254 and the first one dropped at 255. When those two form
        // a surrogate pair, the cut moves to 254 so that no half character remains.
        qsizetype cut = kMaximumTitleLength;
        if (t.at(cut - 1).isHighSurrogate() && t.at(cut).isLowSurrogate())
            --cut;
        t.truncate(cut);
    }
    // The removal is not a trim: "a b" passes and stays as it is, while " a b" fails on its
    // leading space and becomes "ab". Cutting comes first, because a cut can leave a space at the
    // end, which also fails the rule.
    if (!rule.match(t).hasMatch())
        t.remove(removed);
    // A title made only of spaces or control characters ends up here and counts as no title.
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString EvernoteObjectTransformer::replacingNewlines(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (isNewlineClass(c.unicode()))
            c = u' ';
    return out;
}

qint32 EvernoteObjectTransformer::graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint32 count = 0;
    // The finder starts at 0 and returns -1 past the end, so each positive result closes one
    // cluster. An "e" followed by a combining accent counts as 1, and an empty text as 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// An empty result means there is no usable UID, including for a null item such as the project of a
// note that has none. Callers then leave the matching field unset.
QString EvernoteObjectTransformer::uidFor(const ManagedObject *item, KMCalCalendarStore *store) const
{
    if (!item || !m_host)
        return {};
    return KMCalCalendarStore::UIDForItemSyncAccount(item, m_host->syncAccountInStore(store));
}

// ---- incoming ----

void EvernoteObjectTransformer::updateLocalNote(const Note &remote, KMCalCalendarStore *store)
{
    // The GUID is the only key to the local item; without it an insert could not be linked or
    // found again.
    if (!remote.guid || remote.guid->isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("ENSync: Could not update the local Note via ") + describe(remote));
        return;
    }
    if (!m_host)
        return;
    KMSyncAccount *account = m_host->syncAccountInStore(store);
    auto *note = dynamic_cast<KMCalNote *>(m_host->sourceObjectForUID(*remote.guid, QStringLiteral("KMCalNote"), store));
    bool isNew = false;
    if (!note) {
        note = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalNote")));
        if (!note)
            return;
        // Linked straight after the insert, so that a later lookup of the same GUID can find this
        // note instead of inserting another.
        m_host->setUIDForObject(*remote.guid, note, store);
        isNew = true;
    }
    if (remote.title)
        note->setTitle(*remote.title);

    // The flags and the pin date are reset before the attributes are read, so a reminder or
    // content class that the record no longer carries does not linger on the note.
    note->setValue(u"readOnly", false);
    note->setValue(u"isDateToPinForTask", false);
    note->setValue(u"dateToPinOnCalendar", QVariant());
    if (const std::optional<NoteAttributes> &a = remote.attributes) {
        if (a->contentClass && !a->contentClass->isEmpty())
            note->setValue(u"readOnly", true);
        // A completion time is taken over only together with a reminder time; on its own it is
        // ignored.
        if (a->reminderTime) {
            note->setValue(u"dateToPinOnCalendar", variant(dateFromTimestamp(*a->reminderTime)));
            note->setValue(u"isDateToPinForTask", true);
            if (a->reminderDoneTime)
                note->setValue(u"dateMarkedCompleteForEvernote", variant(dateFromTimestamp(*a->reminderDoneTime)));
        }
    }

    ManagedObject *project = nullptr;
    if (remote.notebookGuid && !remote.notebookGuid->isEmpty())
        project = m_host->sourceObjectForUID(*remote.notebookGuid, QStringLiteral("KMProject"), store);
    // An absent, empty or locally unknown notebook falls back to the account's default one. If
    // that is not found either, the note keeps the project it had.
    if (!project) {
        const QString fallback = defaultNotebookGUID(account);
        if (!fallback.isEmpty())
            project = m_host->sourceObjectForUID(fallback, QStringLiteral("KMProject"), store);
    }
    if (project)
        note->setToOne(u"project", project);

    ObjectList tags;
    if (remote.tagGuids) {
        for (const QString &guid : *remote.tagGuids) {
            ManagedObject *tag = guid.isEmpty() ? nullptr : m_host->sourceObjectForUID(guid, QStringLiteral("KMTag"), store);
            // Unknown GUIDs are skipped and a tag is added once even if its GUID is repeated. A
            // hidden tag that a note uses is made visible again.
            if (!tag || std::any_of(tags.cbegin(), tags.cend(), [tag](const auto &t) { return t.get() == tag; }))
                continue;
            if (tag->value(u"hidden").toBool())
                tag->setValue(u"hidden", false);
            tags.append(tag);
        }
    }
    note->setToMany(u"tags", tags);

    // Must be read before the record's date is written below; afterwards both dates would be equal
    // and a stale body would never be noticed.
    const std::optional<km::Date> previous = dateValue(note, u"lastModifiedDate");
    if (remote.updated)
        note->setValue(u"lastModifiedDate", variant(dateFromTimestamp(*remote.updated)));
    if (remote.created)
        note->setValue(u"createdDate", variant(dateFromTimestamp(*remote.created)));

    if (remote.content) {
        updateLocalNoteContent(note, remote, isNew);
    } else if (ManagedObject *container = note->notesInfo()) {
        // A newer record without body: the cached body is stale and is fetched again on opening.
        const std::optional<km::Date> current = dateValue(note, u"lastModifiedDate");
        // Equal dates keep the cached body, as does a missing date on either side; only a strictly
        // later date drops it.
        if (previous && current && *previous < *current) {
            note->setNotesInfo(nullptr);
            store->managedObjectContext()->deleteObject(container);
        }
    }

    if (ManagedObject *calendar = account ? account->toOne(u"defaultNotesCalendar") : nullptr)
        note->setToOne(u"calendar", calendar);
}

// Replaces the body unless the local copy is at least as recent. The date check applies only to an
// existing note that has a body, sync records and a dated remote record; in the other cases the
// remote text is taken without comparison.
void EvernoteObjectTransformer::updateLocalNoteContent(KMCalNote *note, const Note &remote, bool isNew)
{
    if (!note || !remote.content)
        return;
    if (!isNew && note->notesInfo() && remote.updated && !note->syncInfo().isEmpty() && m_host) {
        KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(note->context());
        const std::optional<km::Date> local = recordLastModified(note, m_host->syncAccountInStore(store));
        const km::Date server = dateFromTimestamp(*remote.updated);
        // Equal dates also keep the local text: with both at 12:00:05 nothing is replaced, with
        // the server at 12:00:06 it is. Without a recorded local date the server's text wins.
        if (local && !(*local < server)) {
            m_host->conditionalLogMessage([&] {
                return QStringLiteral("Did not update local note ") + describe(note)
                    + QStringLiteral(" because the date on the server was older than ours: EDAM: ") + server.toIsoString()
                    + QStringLiteral(" Ours: ") + local->toIsoString();
            });
            return;
        }
    }
    note->setNotes(ENMLHandler::HTMLFromENML(remote.content, note));
    if (auto *container = dynamic_cast<NotesContainer *>(note->notesInfo()))
        container->setIsHTML(true);
}

// Shared first step of both project updates: finds the project by GUID or inserts and links it. A
// null result tells the caller to stop. The content type and type are written on existing projects
// too, so they are restored on every update.
KMProject *EvernoteObjectTransformer::localProject(const std::optional<Guid> &guid, const QString &description,
                                                   KMCalCalendarStore *store)
{
    if (!guid || guid->isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("ENSync: Could not update the local Project via ") + description);
        return nullptr;
    }
    if (!m_host)
        return nullptr;
    auto *project = dynamic_cast<KMProject *>(m_host->sourceObjectForUID(*guid, QStringLiteral("KMProject"), store));
    if (!project) {
        project = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMProject")));
        if (!project)
            return nullptr;
        m_host->setUIDForObject(*guid, project, store);
    }
    project->setContentType(kNotebookProjectContentType);
    project->setType(kNotebookProjectType);
    return project;
}

void EvernoteObjectTransformer::updateLocalProject(const Notebook &notebook, KMCalCalendarStore *store)
{
    KMProject *project = localProject(notebook.guid, describe(notebook), store);
    if (!project)
        return;
    if (notebook.name)
        project->setValue(u"title", *notebook.name);
    if (notebook.stack)
        project->setValue(u"stackTitle", *notebook.stack);
    // Any one of the three restrictions makes the whole project read-only. Absent ones count as
    // false, and a record without restrictions clears an earlier read-only flag.
    bool readOnly = false;
    if (const std::optional<NotebookRestrictions> &r = notebook.restrictions)
        readOnly = r->noCreateNotes.value_or(false) || r->noUpdateNotebook.value_or(false) || r->noUpdateNotes.value_or(false);
    project->setValue(u"readOnly", readOnly);
}

void EvernoteObjectTransformer::updateLocalProject(const LinkedNotebook &notebook, KMCalCalendarStore *store)
{
    KMProject *project = localProject(notebook.guid, describe(notebook), store);
    if (!project)
        return;
    if (notebook.shareName)
        project->setValue(u"title", *notebook.shareName);
    if (notebook.stack)
        project->setValue(u"stackTitle", *notebook.stack);
    // Unlike an own notebook, a linked one is read-only regardless of what its record says.
    project->setValue(u"readOnly", true);
}

// ---- outgoing ----

Notebook EvernoteObjectTransformer::remoteNotebook(KMProject *project, KMCalCalendarStore *store) const
{
    Notebook notebook;
    if (!project)
        return notebook;
    const QString title = project->value(u"title").toString();
    if (!title.isEmpty())
        notebook.name = replacingNewlines(title);
    const QVariant stack = project->value(u"stackTitle");
    // A stack that is present but empty is still sent, whereas an empty title above leaves the
    // name unset.
    if (!stack.isNull() && stack.isValid())
        notebook.stack = stack.toString();
    const QString uid = uidFor(project, store);
    if (!uid.isEmpty())
        notebook.guid = uid;
    return notebook;
}

Tag EvernoteObjectTransformer::remoteTag(KMTag *tag, KMCalCalendarStore *store) const
{
    Tag remote;
    if (!tag)
        return remote;
    remote.name = replacingNewlines(tag->title());
    const QString uid = uidFor(tag, store);
    if (!uid.isEmpty())
        remote.guid = uid;
    return remote;
}

// Builds the record from what the store holds now. A null note gives an empty record, and a
// missing host or account only leaves out what depends on it, such as UIDs and the default
// notebook.
Note EvernoteObjectTransformer::remoteNote(KMCalNote *note, KMCalCalendarStore *store) const
{
    Note remote;
    if (!note)
        return remote;
    KMSyncAccount *account = m_host ? m_host->syncAccountInStore(store) : nullptr;
    remote.title = scrubbedTitle(note->title());

    const QString notebook = uidFor(note->toOne(u"project"), store);
    if (!notebook.isEmpty())
        remote.notebookGuid = notebook;

    // The store's tag set is never absent: an empty one sends an empty list.
    QStringList guids;
    for (const km::ostore::ObjectRef<> &tag : note->tags()) {
        // A tag without a UID for this account is left out of the list, since the record can refer
        // to tags only by GUID.
        const QString uid = uidFor(tag.get(), store);
        if (!uid.isEmpty())
            guids.append(uid);
    }
    remote.tagGuids = guids;

    if (const std::optional<km::Date> created = dateValue(note, u"createdDate"))
        remote.created = timestampFromDate(*created);
    // The note's own date comes first, then the one in the account's sync record; with neither,
    // the field stays unset.
    if (const std::optional<km::Date> modified = dateValue(note, u"lastModifiedDate"))
        remote.updated = timestampFromDate(*modified);
    else if (const std::optional<km::Date> recorded = recordLastModified(note, account))
        remote.updated = timestampFromDate(*recorded);

    NoteAttributes attributes;
    if (const std::optional<km::Date> done = dateValue(note, u"dateMarkedCompleteForEvernote"))
        attributes.reminderDoneTime = timestampFromDate(*done);
    if (const std::optional<km::Date> pin = dateValue(note, u"dateToPinOnCalendar"))
        attributes.reminderTime = timestampFromDate(*pin);
    // Set even when both reminder dates are missing, so the record always carries an attributes
    // struct, possibly an empty one.
    remote.attributes = attributes;

    const QString uid = uidFor(note, store);
    if (!uid.isEmpty())
        remote.guid = uid;

    // The body is read only if it is already loaded. An unloaded or empty body leaves the content
    // unset rather than sending an empty text.
    if (note->notesHaveBeenLoaded()) {
        const QString notes = note->notes();
        if (!notes.isEmpty()) {
            remote.content = ENMLHandler::ENMLFromHTML(notes);
            remote.contentLength = graphemeCount(*remote.content);
        }
    }
    // Runs after the project's UID was tried, because it fills the notebook only when that field
    // is still unset.
    applyDefaultNotebook(remote, account);
    return remote;
}

void EvernoteObjectTransformer::applyDefaultNotebook(Note &note, KMSyncAccount *account) const
{
    if (note.notebookGuid)
        return;
    const QString guid = defaultNotebookGUID(account);
    if (!guid.isEmpty())
        note.notebookGuid = guid;
}

} // namespace km::evernote
