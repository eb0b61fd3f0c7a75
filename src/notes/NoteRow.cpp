/*
 * Copies a note's values into a row once; after that the row reaches the note only by fetching it
 * again from the default store by almanderID, for a write-back or a drag. Those paths allow for a
 * note that has gone in the meantime. The date text is a cache held in two fields, the text and
 * the time it was built: startDueDateString fills both, dropDateText clears both, and isEqual also
 * looks at their age. A drag fixes the file type when the promise is made but reads the note's
 * content only when the file is written.
 */
#include "notes/NoteRow.h"

#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "taskviews/LVTaskFormatter.h"
#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "foundation/FileManagerExpanded.h"
#include "intermediary/BXNote.h"
#include "notes/INoteFileExporter.h"
#include "notes/KMCalNoteAttributedNotes.h"
#include "notes/NoteFileName.h"

#include <QDir>

using km::Date;
using km::ostore::ManagedObject;

namespace {

std::optional<Date> storedDateOf(const ManagedObject &object, QStringView key)
{
    return KMCalCalendarItem::dateFrom(object.value(key));
}

} // namespace

NoteRow::NoteRow(const KMCalNote &note)
{
    almanderID = AlmanderID::AlmanderIDFromObject(&note);
    // A note without a project leaves this null, so projectObjectID and the image name keep their
    // defaults and projectTitle becomes an empty string.
    const auto *project = dynamic_cast<const KMProject *>(note.toOne(u"project"));
    if (project)
        projectObjectID = project->objectID();
    // The first sync record that has an account decides; records without one are passed over, and
    // with none at all the identifier stays at its default.
    for (const auto &record : note.syncInfo())
        if (ManagedObject *account = record->toOne(u"account")) {
            syncAccountObjectID = account->objectID();
            break;
        }
    title = note.title().isNull() ? QStringLiteral("") : note.title();
    // A note with no stored creation date gets the time the row was made, so two rows read from
    // such a note at different moments differ in isEqual.
    created = storedDateOf(note, u"createdDate").value_or(Date::now());
    dateToPin = note.dateToPinOnCalendar();
    m_completedDate = storedDateOf(note, u"dateMarkedCompleteForEvernote");
    lastModifiedDate = storedDateOf(note, u"lastModifiedDate");
    icon = note.icon().isNull() ? QStringLiteral("") : note.icon();
    projectTitle = project && !project->title().isNull() ? project->title() : QStringLiteral("");
    if (project)
        projectImageRepresentation = project->smallImageRepresentation();
    noteColor = note.color();
    isVoiceNote = note.value(u"isVoiceNote").toBool();
    isEditable = note.isEditable();
    flagged = note.flagged();
    hasAlarm = note.hasAlarm();
}

QList<NoteRow> NoteRow::noteRowsWithNotes(const QList<const KMCalNote *> &notes)
{
    QList<NoteRow> rows;
    rows.reserve(notes.size());
    // Null entries are skipped, so the result can be shorter than the input and positions in the
    // two lists need not match.
    for (const KMCalNote *note : notes)
        if (note)
            rows.emplaceBack(*note);
    return rows;
}

// The returned reference points into the row's own cache: it holds until the text is dropped or
// rebuilt, or the row itself goes. Reading may change the row, so it isn't a const call.
const km::StyledText &NoteRow::startDueDateString()
{
    // Being current and being present are separate tests. After dropDateText a new item, or a row
    // pinned in the future, still counts as current though it has no text, so the text itself is
    // checked next.
    if (!startDueDateStringIsCurrent())
        m_dateText.reset();
    if (m_dateText)
        return *m_dateText;
    const km::FontSpec font{km::FontSpec::Face::KMFont, 11, true};
    const km::Color grey = LVTaskFormatter::lightColorLabelText();
    auto dateText = [](Date d) {
        return QStringLiteral(" ") + KMDateFormatterCacheController::sharedController()
                                         ->formatterForTypeUsingRelativeDates(6, true)
                                         ->stringFromDate(d);
    };
    const QSizeF iconSize(12, 12);
    km::StyledText text;
    if (dateToPin) {
        text.appendImage(kPinImageName, iconSize, -3);
        text.append(dateText(*dateToPin), font, grey);
    }
    if (lastModifiedDate) {
        if (!text.isEmpty())
            text.append(QStringLiteral("    "));
        text.appendImage(kLastModifiedImageName, iconSize, -3);
        text.append(dateText(*lastModifiedDate), font, grey);
    }
    // With neither date the text stays empty but is cached all the same, so the next read returns
    // it without building again.
    if (!text.isEmpty())
        text.setRightAlignedTruncatingTail();
    m_generated = Date::now().seconds();
    m_dateText = text;
    return *m_dateText;
}

// Judges age only, from m_generated and the pin date, and doesn't tell whether a text exists.
bool NoteRow::startDueDateStringIsCurrent() const
{
    if (isNewItem)
        return true;
    const Date now = Date::now();
    // Without a pin date the text lasts for the calendar day it was built on: built at 23:50, it
    // is stale at 00:10.
    if (!dateToPin)
        return km::isSameDayAs(now, Date(m_generated));
    // A text built before the pin time lasts until that time has passed. With a pin at 10:00, one
    // built at 9:00 is current up to 10:00 and stale after it; one built at 11:00 stays current,
    // as the pin time was already past.
    if (m_generated < dateToPin->seconds())
        return !(now > *dateToPin);
    return true;
}

// The time is reset along with the text, so that an unpinned row that isn't new reads as stale
// until its text is built again.
void NoteRow::dropDateText()
{
    m_dateText.reset();
    m_generated = Date::kDistantPast;
}

// Takes the value from the row's own field, so the caller sets that first. Any key other than
// "title" writes the flag; the callers here pass just "title" or "flagged".
void NoteRow::writeBackKey(const QString &key, bool saveStore)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (auto *note = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, almanderID))) {
        if (key == u"title")
            note->setTitle(title);
        else
            note->setFlagged(flagged);
        note->setValue(u"lastModifiedDate", QVariant::fromValue(Date::now()));
    }
    dropDateText();
    if (saveStore)
        store->saveChanges();
}

bool NoteRow::setValueForKey(const QString &key, const QVariant &value)
{
    // A value that yields no date clears the field it is meant for.
    auto date = [&] { return KMCalCalendarItem::dateFrom(value); };
    if (key == u"title")
        title = value.toString();
    else if (key == u"flagged")
        flagged = value.toBool();
    else if (key == u"created")
        created = date();
    else if (key == u"dateToPin")
        dateToPin = date();
    else if (key == u"completedDate")
        m_completedDate = date();
    else if (key == u"lastModifiedDate")
        lastModifiedDate = date();
    else if (key == u"icon")
        icon = value.toString();
    else if (key == u"projectTitle")
        projectTitle = value.toString();
    else {
        // An unknown key returns before anything has changed: the cached text, the note and the
        // store are left alone.
        KM_LOG_WARN(QStringLiteral("[NoteRow setValue:forKey:] no key %1").arg(key));
        return false;
    }
    if (key == u"title" || key == u"flagged") {
        writeBackKey(key, true);
    } else {
        KM_LOG_WARN(QStringLiteral("[NoteRow setValue:forKey:] %1 is kept on the row, not written to the note").arg(key));
        dropDateText();
    }
    return true;
}

// Can differ by direction, since the age of the date text is checked for this row and not for the
// other.
bool NoteRow::isEqual(const NoteRow &o) const
{
    if (title != o.title || created != o.created || dateToPin != o.dateToPin ||
        lastModifiedDate != o.lastModifiedDate || m_completedDate != o.m_completedDate || icon != o.icon ||
        projectTitle != o.projectTitle || !noteColor.isEqualToColor(o.noteColor) || isNewItem != o.isNewItem)
        return false;
    // A row with a stale date text equals nothing, not even itself, so a list comparing old rows
    // with new ones sees a change when only time has passed.
    if (!startDueDateStringIsCurrent())
        return false;
    return almanderID == o.almanderID && projectObjectID == o.projectObjectID;
}

QString NoteRow::debugDescription() const
{
    return QStringLiteral("NotesRow: ") + title + QStringLiteral(" | ") +
           (projectTitle.isNull() ? QStringLiteral("nil") : projectTitle);
}

// ---- drag out as a file ----------------------------------------------------------------------

QString NoteRow::promisedFileTypeForNote(const KMCalNote &note)
{
    // The exporter is tested first because the plain text path of writePromiseToFolder is the one
    // that runs without it.
    if (!INoteFileExporter::registered() || !note.hasHTMLNotes())
        return kTextType;
    return note.toMany(u"attachments").isEmpty() ? kRTFType : kRTFDType;
}

AlmanderIDPromiseProvider *NoteRow::filePromiseProvider() const
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const auto *note = dynamic_cast<const KMCalNote *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, almanderID));
    if (!note)
        return nullptr;
    const QString type = promisedFileTypeForNote(*note);
    // The writer keeps what it needs of the row: the row itself lives in a list that may reload.
    const NoteRow row = *this;
    // The type is captured with the row, so the file's extension matches the promised type even if
    // the note gains or loses attachments before the drop. The name uses the title as it was when
    // the drag began.
    return new AlmanderIDPromiseProvider(type, [row, type](const AlmanderID &, const QString &folder) {
        return row.writePromiseToFolder(type, folder);
    }, almanderID);
}

QString NoteRow::filePromiseProviderFileNameForType(const QString &fileType) const
{
    // Any type other than the two rich ones gets "txt".
    const QString extension = fileType == kRTFDType  ? QStringLiteral("rtfd")
                              : fileType == kRTFType ? QStringLiteral("rtf")
                                                     : QStringLiteral("txt");
    return km::notes::noteFileNameForTitle(title, extension);
}

// Fetches the note again, so the content is that of the time of the drop. A missing folder or note
// returns null without a log entry; a failed write is logged and returns null too.
QString NoteRow::writePromiseToFolder(const QString &fileType, const QString &folder) const
{
    if (folder.isEmpty() || !QDir(folder).exists())
        return {};
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    auto *stored = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, almanderID));
    const BXNote::Ptr note = stored ? BXNote::initWithKMCalNote(stored, true) : nullptr;
    if (!note)
        return {};
    const QString wanted = QDir(folder).filePath(filePromiseProviderFileNameForType(fileType));
    km::Error error;
    QString written;
    // A registered exporter writes every type, plain text included, and is given a path that is
    // already a free name; the other branch leaves finding one to createFileAtUniquePath.
    if (INoteFileExporter *exporter = INoteFileExporter::registered()) {
        const QString path = uniquePath(wanted);
        if (exporter->writeNoteToPath(note, path, &error))
            written = path;
    } else {
        // Plain text: the note's text, its objects left out.
        QString text = note->hasHTMLNotes() ? attributedNotes(*note)->toPlainText() : note->notes();
        // Qt puts this character in the plain text wherever an embedded object such as a picture
        // stands; left in, it would show up as a stray symbol in the file.
        text.remove(QChar::ObjectReplacementCharacter);
        written = createFileAtUniquePath(wanted, text.toUtf8(), &error);
    }
    if (written.isEmpty())
        KM_LOG_ERROR(QStringLiteral("The dragged note could not be written to %1: %2").arg(folder, error.toString()));
    return written;
}
