// The list row of one note: a detached record of what a notes list shows, taken from a store note
// where the notes live, then used on the main thread. It caches the date text of its cell (pin date
// and last-modified date with small icons) until that text goes stale, and writes the key a binding
// set (title, flag) back to the note through the default store.
#pragma once

#include "calendarviews/StyledText.h"
#include "platform/objectstore/ObjectID.h"
#include "store/AlmanderID.h"
#include "taskviews/LVTaskFormatterProtocol.h"

#include <QList>
#include <QVariant>
#include <memory>
#include <optional>

class AlmanderIDPromiseProvider;
class KMCalNote;

class NoteRow : public LVTaskFormatterProtocol {
public:
    static inline const QString kPinImageName = QStringLiteral("CalendarDate");
    static inline const QString kLastModifiedImageName = QStringLiteral("LastModified");

    explicit NoteRow(const KMCalNote &note);
    static QList<NoteRow> noteRowsWithNotes(const QList<const KMCalNote *> &notes);

    // Built on first read and kept while current (never null; may be empty).
    const km::StyledText &startDueDateString();
    bool startDueDateStringIsCurrent() const;
    double startDueDateStringGeneratedTime() const { return m_generated; }

    // Writes the title to the note (and its modification time), empties the date text and, when
    // asked, saves the default store. A note that is gone gets nothing; the store is saved anyway.
    void writeBack(bool saveStore) { writeBackKey(QStringLiteral("title"), saveStore); }
    // Sets a published key of the row and writes it to the note when the note stores it (title,
    // flagged); a key the note does not take from a row is kept on the row only and logged. False for
    // a key the row does not have.
    bool setValueForKey(const QString &key, const QVariant &value);

    bool isEqual(const NoteRow &other) const;
    QString debugDescription() const;
    km::Color titleColor() const { return noteColor; }
    bool isLeaf() const { return true; }
    bool isCompleted() const { return m_completedDate.has_value(); }
    // ---- drag out as a file ----
    // The promised file types (the promise provider's fileType).
    static inline const QString kRTFDType = QStringLiteral("text/rtfd");
    static inline const QString kRTFType = QStringLiteral("text/rtf");
    static inline const QString kTextType = QStringLiteral("text/plain");
    // RTFD for an HTML note with attachment records, RTF for another HTML note, text otherwise;
    // always text while no note exporter is registered (INoteFileExporter).
    static QString promisedFileTypeForNote(const KMCalNote &note);
    // The drag data: the identifier and the note's file, written on request into the drop folder.
    // Null when the note is gone from the default store. The caller owns it. Main thread.
    AlmanderIDPromiseProvider *filePromiseProvider() const;
    // The title (or "New Note") as one file name with the type's extension: rtfd, rtf or txt.
    QString filePromiseProviderFileNameForType(const QString &fileType) const;
    // Writes the note into the folder under that name (a free variant when taken); the path
    // written, or null.
    QString writePromiseToFolder(const QString &fileType, const QString &folder) const;

    // ---- LVTaskFormatterProtocol: the pin date as a due date with a time ----
    std::optional<km::Date> completedDate() const override { return m_completedDate; }
    void setCompletedDate(std::optional<km::Date> date) { m_completedDate = date; }
    std::optional<km::Date> dueDate() const override { return dateToPin; }
    std::optional<km::Date> startDate() const override { return std::nullopt; }
    bool overdue() const override { return isOverdue; }
    bool dueDateIncludesTime() const override { return true; }
    bool startDateIncludesTime() const override { return false; }
    bool isEventKitObject() const override { return false; }

    AlmanderID almanderID;
    km::ostore::ObjectID projectObjectID;
    km::ostore::ObjectID syncAccountObjectID;
    QString title;
    std::optional<km::Date> created;
    std::optional<km::Date> dateToPin;
    std::optional<km::Date> lastModifiedDate;
    QString icon;
    QString projectTitle;
    QString projectImageRepresentation; // image name
    km::Color noteColor;
    bool isNewItem = false;
    std::weak_ptr<void> userData;
    bool fadeIfStartDateIsFuture = false;
    bool isVoiceNote = false;
    bool isEditable = false;
    bool flagged = false;
    std::optional<QList<NoteRow>> subNotes;
    bool isOverdue = false;
    bool hasAlarm = false;

private:
    void writeBackKey(const QString &key, bool saveStore);
    void dropDateText();

    std::optional<km::Date> m_completedDate;
    std::optional<km::StyledText> m_dateText;
    double m_generated = km::Date::kDistantPast;
};
