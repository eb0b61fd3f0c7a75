// Converts between the note store's records (note, notebook, linked notebook, tag) and the store's
// notes, projects and tags for the account of the owning operation. The incoming side finds or
// makes the local item of a record's GUID and copies the record onto it; the outgoing side builds a
// fresh record from a local item. Works in the store passed, on the caller's thread; never saves
// and never talks to the network.
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "sync/evernote/EDAMTypes.h"

#include <QString>
#include <limits>
#include <optional>

class KMCalCalendarStore;
class KMCalNote;
class KMProject;
class KMSyncAccount;
class KMTag;

namespace km::evernote {

class EvernoteTransformerHost;

// Content type and type of a project that stands for a notebook.
inline constexpr qint64 kNotebookProjectContentType = 100;
inline constexpr qint64 kNotebookProjectType = std::numeric_limits<qint64>::max();
inline const QString kDefaultNotebookGUIDKey = QStringLiteral("DefaultNotebookGUID");

class EvernoteObjectTransformer {
public:
    explicit EvernoteObjectTransformer(EvernoteTransformerHost *host) : m_host(host) {}
    EvernoteTransformerHost *syncOperation() const { return m_host; }

    // ---- values ----
    // Milliseconds since 1970 to a date, unrounded; a date to whole seconds (toward zero) times 1000.
    static km::Date dateFromTimestamp(Timestamp milliseconds);
    static Timestamp timestampFromDate(km::Date date);
    // The service's title rule: none for an empty text; cut to 255 UTF-16 units (never inside a
    // surrogate pair); when the rule still fails, every control and separator character removed.
    static std::optional<QString> scrubbedTitle(const QString &title);
    // Each character of the newline class becomes one space.
    static QString replacingNewlines(const QString &text);
    // User-perceived characters.
    static qint32 graphemeCount(const QString &text);

    // ---- incoming (the store changes, nothing is saved) ----
    void updateLocalNote(const Note &note, KMCalCalendarStore *store);
    void updateLocalNoteContent(KMCalNote *localNote, const Note &remoteNote, bool isNew);
    void updateLocalProject(const Notebook &notebook, KMCalCalendarStore *store);
    void updateLocalProject(const LinkedNotebook &notebook, KMCalCalendarStore *store);

    // ---- outgoing ----
    Notebook remoteNotebook(KMProject *project, KMCalCalendarStore *store) const;
    Tag remoteTag(KMTag *tag, KMCalCalendarStore *store) const;
    Note remoteNote(KMCalNote *note, KMCalCalendarStore *store) const;
    void applyDefaultNotebook(Note &note, KMSyncAccount *account) const;

private:
    KMProject *localProject(const std::optional<Guid> &guid, const QString &description, KMCalCalendarStore *store);
    QString uidFor(const km::ostore::ManagedObject *item, KMCalCalendarStore *store) const;

    EvernoteTransformerHost *m_host;
};

} // namespace km::evernote
