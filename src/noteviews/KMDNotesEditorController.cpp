/*
 * Hosts the details pane and voice panel beside the rich text editor and writes all three into one
 * note record. The first show fetches or creates the note, fills the panes and starts the autosave
 * timer; a change of the details or a finished recording starts a second, shorter-lived timer.
 * Both timers, the save shortcut, the window losing focus and the closing editor lead to
 * saveNote(), which decides whether anything is to be written and leaves through finishSave(). The
 * note is looked up by identifier at each use, so one deleted elsewhere reads as null. Once
 * m_isEditingCancelled is set, nothing more is saved.
 */
#include "noteviews/KMDNotesEditorController.h"

#include "foundation/NSFontKMFonts.h"
#include "foundation/ProgressOverlay.h"
#include "foundation/TornelBlockTimer.h"
#include "platform/web/URLErrorMapping.h"
#include "intermediary/BXTag.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "noteviews/KMDAudioNotesRecordController.h"
#include "noteviews/KMDNotesDetailEditorController.h"
#include "foundation/FileManagerExpanded.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "model/KMCalAttachmentInfo.h"
#include "notes/KMCalNoteAttributedNotes.h"
#include "notes/NSAttributedStringLarvickHTML.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "richtext/LVRichTextEditorController.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QVBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QUuid>

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

constexpr double kMinimumEditorWidth = 400;

KMCalCalendarStore *store() { return KMCalCalendarStore::defaultCalendarStore(); }

ManagedObject *anySyncInfo(const KMCalNote *note)
{
    const km::ostore::ObjectList infos = note->toMany(u"syncInfo");
    return infos.isEmpty() ? nullptr : infos.first().get();
}

// Known codes replace the error's own description, and other codes keep it. Being offline has a
// code in both domains, 1 and -1009, and gives the same text; -1001 is the URL time-out. The
// leading line breaks set the message lower in the editor.
QString remoteFetchMessage(const km::Error &error)
{
    QString detail = error.localizedDescription();
    if (error.domain() == QLatin1String("ENErrorDomain")) {
        if (error.code() == 1)
            detail = KMLocalizedString(QStringLiteral("NetworkOffline"));
        else if (error.code() == 7 || error.code() == 10)
            detail = KMLocalizedString(QStringLiteral("Evernote Rate Exceeded Error"));
    } else if (error.domain() == km::kURLErrorDomain) {
        if (error.code() == -1009)
            detail = KMLocalizedString(QStringLiteral("NetworkOffline"));
        else if (error.code() == -1001)
            detail = KMLocalizedString(QStringLiteral("SyncTimeout"));
    }
    return QStringLiteral("\n\n\n") + KMLocalizedString(QStringLiteral("EvernoteNoteFetchFailed")) +
           QLatin1Char('\n') + detail;
}

} // namespace

KMDNotesEditorController::KMDNotesEditorController(QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("KMDNotesEditorController"));
    setChildrenCollapsible(false);
    setHandleWidth(1);
    // The details above the voice note, in one column.
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("detailsColumn"));
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_detailEditor = new KMDNotesDetailEditorController(column);
    m_recordController = new KMDAudioNotesRecordController(column);
    stack->addWidget(m_detailEditor, 1);
    stack->addWidget(m_recordController);
    addWidget(column);
    // A recording that ends is saved like a change of the details.
    connect(m_recordController, &KMDAudioNotesRecordController::recordingEnded, this, [this] { detailsDirtyChanged(true); });
    // The pane emits this for every setDirty(), and loadDetails() triggers it through
    // setPinnedDate(). Without the flag, opening a note would already schedule a save.
    connect(m_detailEditor, &KMDNotesDetailEditorController::dirtyChanged, this,
            [this](bool dirty) {
                // Filling the pane is not a change.
                if (!m_loadingDetails)
                    detailsDirtyChanged(dirty);
            });
    auto *save = new QShortcut(QKeySequence::Save, this);
    // Window-wide, so the shortcut works with the focus in the title, the tags or the text alike.
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [this] { handleSaveMenuItemWithMenuItem(); });
    m_errorPresenter = [this](const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Warning, KMLocalizedString(QStringLiteral("Note")), message,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once. A save that fails inside a timer or while closing is therefore
        // not held up in a nested event loop.
        box->open();
    };
}

// Timers and observers go first, so that none of them calls into a pane being torn down. Nothing
// is saved here; the last save belongs to richTextEditorWillDisappear(). The member is tested
// directly because editorController() would create an editor.
KMDNotesEditorController::~KMDNotesEditorController()
{
    if (m_saveTimer)
        m_saveTimer->invalidate();
    KM_LOG_DEBUG(QStringLiteral("KMDNotesEditorController deinit"));
    removeObservers();
    if (m_saveTimerBlock)
        m_saveTimerBlock->invalidate();
    if (m_editorController) {
        m_editorController->setDelegate(nullptr);
        // The split view would delete it a second time.
        m_editorController->setParent(nullptr);
    }
}

QString KMDNotesEditorController::newNoteTitle() { return KMLocalizedString(QStringLiteral("New Note")); }

// Applies from the next start of each timer; one already running keeps its interval.
void KMDNotesEditorController::setTimerIntervals(double autosaveSeconds, double detailsSeconds)
{
    m_autosaveSeconds = autosaveSeconds;
    m_detailsSeconds = detailsSeconds;
}

bool KMDNotesEditorController::detailsTimerPending() const { return m_saveTimerBlock && m_saveTimerBlock->isValid(); }

LVRichTextEditorController *KMDNotesEditorController::editorController()
{
    if (!m_editorController)
        m_editorController = LVRichTextEditorController::editorViewController(this);
    return m_editorController.get();
}

// Finds the note by its identifier and, without one, creates and stores a new note, so even a
// plain call can add a record. Null means that editing was cancelled, that the note has gone or
// that creating it failed. Callers should ask again rather than keep the pointer across events.
KMCalNote *KMDNotesEditorController::note()
{
    if (m_isEditingCancelled)
        return nullptr;
    if (m_noteAlmanderID) {
        auto *note = dynamic_cast<KMCalNote *>(store()->objectWithID(m_noteAlmanderID->managedObjectID()));
        if (note)
            m_noteRecordHasBeenRead = true;
        return note;
    }
    // Limits creation to a single attempt. The flag is set below even when no note could be made,
    // so a failure is not followed by another new note at every timer tick.
    if (m_noteRecordHasBeenRead)
        return nullptr;
    m_isNewNote = true;
    ObjectRef<KMCalNote> note = KMCalNote::noteWithDefaults();
    m_noteRecordHasBeenRead = true;
    if (!note)
        return nullptr;
    note->setValue(u"lastModifiedDate", QVariant::fromValue(km::Date::now()));
    if (const km::Error error = store()->saveChanges()) {
        reportSaveFailure(error);
        return nullptr;
    }
    // Taken after the successful save, when the object has its stored identifier. After a failed
    // save the identifier stays empty and later calls return null.
    m_noteAlmanderID = AlmanderID::AlmanderIDFromObject(note.get());
    return note.get();
}

void KMDNotesEditorController::setReferenceDate(std::optional<km::Date> date)
{
    m_referenceDate = date;
    KMCalNote *n = note();
    // A date the note already has wins. The value is only set on the object here and reaches the
    // store with a later save.
    if (n && date && !n->dateToPinOnCalendar())
        n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(*date));
}

void KMDNotesEditorController::showEvent(QShowEvent *event)
{
    // The panes are built at the first show only, and before the base class handles the event, so
    // the splitter already holds the editor. Hiding and showing again does not reload the note
    // over the user's edits.
    if (!m_appeared) {
        m_appeared = true;
        viewWillAppear();
    }
    QSplitter::showEvent(event);
    if (m_isNewNote && m_detailEditor->titleField()->text().isEmpty())
        m_detailEditor->titleField()->setFocus();
    if (m_editorController)
        QWidget::setTabOrder(m_detailEditor->titleField(), m_editorController->textView());
    // The pane may have moved to another window since the last show, so the filter follows it. A
    // pane that is its own window gets no filter.
    if (QWidget *w = window(); w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        if (w && w != this)
            w->installEventFilter(this);
    }
}

bool KMDNotesEditorController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowDeactivate)
        handleWindowLosingKeyWithItem();
    // The event is only observed and passed on, so the window still handles its own deactivation.
    return QSplitter::eventFilter(watched, event);
}

// Without a note the pane stays without editor, autosave and observer. The details are loaded
// before the timer starts, so no autosave can meet half-filled fields.
void KMDNotesEditorController::viewWillAppear()
{
    KMCalNote *n = note();
    if (!n)
        return;
    LVRichTextEditorController *editor = editorController();
    // At least 400, and wide enough for the toolbar's controls at their own widths.
    editor->setMinimumWidth(std::max(int(kMinimumEditorWidth), editor->minimumSizeHint().width()));
    addWidget(editor);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    // The handles do not move.
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle *h = handle(i))
            h->setEnabled(false);
    loadDetails(n);
    resetSaveTimer();
    if (!m_observersAdded) {
        m_observers << km::NotificationCenter::defaultCenter().observe(
            KMCalendarStoreChangedNotification, store(), this,
            [this](const km::Notification &notification) { calendarDataChanged(notification); });
        m_observersAdded = true;
    }
}

void KMDNotesEditorController::loadDetails(KMCalNote *note)
{
    // Held until refreshFields() has cleared dirty, so that none of the signals in between starts
    // the details timer.
    m_loadingDetails = true;
    const QVariant icon = note->value(u"icon");
    m_detailEditor->setIcon(icon.isNull() ? std::nullopt : std::optional<QString>(icon.toString()));
    const QString title = note->title();
    // The default title is shown as an empty field with its placeholder. It also lets saveNote()
    // see a new note that the user never named as untitled.
    m_detailEditor->setName(title == newNoteTitle() ? QString() : title);
    m_detailEditor->setPinnedDate(note->dateToPinOnCalendar());
    // A notebook identifier is made from the project and its calendar together, so without a
    // calendar neither is set.
    if (ManagedObject *calendar = note->calendar()) {
        if (ManagedObject *project = note->toOne(u"project"))
            m_detailEditor->setNotebook(AlmanderID::AlmanderIDFromProject(project, calendar));
        m_detailEditor->setCalendar(calendar->objectID());
    }
    BXTagList tags;
    for (const ObjectRef<> &tag : note->tags())
        if (tag && tag->isKindOfEntity(u"KMTag"))
            tags << BXTag::initWithKMTag(tag.get());
    if (!tags.isEmpty() && tags.size() == note->tags().size())
        m_detailEditor->setTags(tags);
    if (note->value(u"isVoiceNote").toBool())
        if (const std::optional<QString> voice = KMDAudioNotesRecordController::voiceNoteFile(note);
            voice && KMDAudioNotesRecordController::audioDuration(*voice) > 0)
            m_recordController->setVoiceNoteURL(voice);
    m_detailEditor->refreshFields();
    m_loadingDetails = false;
}

// Starts the wait afresh. A save called with resetTimer comes back here through finishSave(), even
// when it had nothing to write, and this keeps autosave going. The QPointer makes a late call
// harmless once the pane has gone.
void KMDNotesEditorController::resetSaveTimer()
{
    if (m_saveTimer)
        m_saveTimer->invalidate();
    QPointer<KMDNotesEditorController> self(this);
    m_saveTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(m_autosaveSeconds, [self] {
        if (self)
            self->saveNote(false, true);
    });
}

void KMDNotesEditorController::detailsDirtyChanged(bool dirty)
{
    if (!dirty)
        return;
    // Each change restarts the wait, so a burst of edits becomes one save. With m_detailsSeconds
    // at 5, changes at 0, 2 and 4 seconds are saved once, at 9.
    if (m_saveTimerBlock)
        m_saveTimerBlock->invalidate();
    QPointer<KMDNotesEditorController> self(this);
    m_saveTimerBlock = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(m_detailsSeconds, [self] {
        if (self)
            self->saveNote(true, true);
    });
}

void KMDNotesEditorController::handleSaveMenuItemWithMenuItem()
{
    m_saveTime = 0;
    saveNote(true, true);
}

// A waiting details timer means unsaved details, so they are included now instead of waiting;
// otherwise only changed text or a new recording is saved.
void KMDNotesEditorController::handleWindowLosingKeyWithItem() { saveNote(detailsTimerPending(), true); }

// Returns the first content of the editor. Stored text is returned directly, a new note starts
// empty, and a note whose text is still on the server starts empty and is filled when the fetch
// completes.
std::unique_ptr<QTextDocument> KMDNotesEditorController::richTextEditorInitializeWithAttributedString(LVRichTextEditor *editor)
{
    KMCalNote *n = note();
    if (!n)
        return std::make_unique<QTextDocument>();
    if (n->isNoteReadOnly())
        m_editable = false;
    editor->setEditable(m_editable);
    // saveNote() refuses to work until this is set, so an editor that was never filled cannot
    // overwrite the note's text.
    m_richTextNoteHasBeenSet = true;
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString family = defaults->stringForKey(QStringLiteral("KMNoteEditorFontFamily"));
    // The chosen family is used only while it is installed; otherwise the editor keeps its own
    // font. A size of 0 leaves the default size.
    if (!family.isEmpty() && QFontDatabase::families().contains(family)) {
        QFont font(family);
        const double size = defaults->doubleForKey(QStringLiteral("KMNoteEditorTextSize"));
        if (size > 0)
            font.setPointSizeF(size);
        if (QTextEdit *view = editor->textView()) {
            view->document()->setDefaultFont(font);
            QTextCharFormat typing;
            typing.setFont(font);
            view->setCurrentCharFormat(typing);
        }
    }
    // The note's attachment folder: pictures added to the text are written there and read from it.
    const KMSyncAccount *account = nullptr;
    // The cast result is assigned inside the condition, so after the loop account is the first
    // match, or null when no record has one.
    for (const auto &record : n->syncInfo())
        if ((account = dynamic_cast<const KMSyncAccount *>(record->toOne(u"account"))))
            break;
    if (const QString base = KMCalAttachmentInfo::BasePathForSyncAccount(account); !base.isEmpty()) {
        QDir().mkpath(base);
        // The closing slash makes the URL a folder. Relative names then resolve inside it: "a.png"
        // against "/x/notes/" is "/x/notes/a.png", but against "/x/notes" it would be "/x/a.png".
        editor->setResourceBasePath(QUrl::fromLocalFile(QDir(base).absolutePath() + QLatin1Char('/')));
    }
    if (m_isNewNote)
        return std::make_unique<QTextDocument>();
    if (n->notesHaveBeenLoaded()) {
        std::unique_ptr<QTextDocument> text = attributedNotes(*n);
        return text ? std::move(text) : std::make_unique<QTextDocument>();
    }
    ManagedObject *info = anySyncInfo(n);
    if (info && !info->value(u"uid").toString().isEmpty()) {
        ProgressOverlay *overlay = ProgressOverlay::showOn(this);
        overlay->setLabelText(KMLocalizedString(QStringLiteral("Fetching note from Evernote")));
        QPointer<KMDNotesEditorController> self(this);
        n->fetchRemoteNoteWithCompletion([self](const km::Error &error) {
            // Queued to the application object so that the widgets are touched on the main thread,
            // whichever thread reports the completion. The pane may go while the call waits, so
            // the pointer is tested inside the queued part.
            QMetaObject::invokeMethod(
                qApp,
                [self, error] {
                    if (!self)
                        return;
                    ProgressOverlay *overlay = ProgressOverlay::overlayOn(self);
                    if (!error) {
                        // Asked for again because the note may have been deleted, or editing
                        // cancelled, during the fetch.
                        if (KMCalNote *fetched = self->note())
                            if (std::unique_ptr<QTextDocument> text = attributedNotes(*fetched))
                                self->editorController()->setAttributedString(*text);
                        if (overlay)
                            overlay->hideAfterDelay(0);
                        return;
                    }
                    KM_LOG_ERROR(QStringLiteral("Error fetching Evernote remote note content: ") + error.localizedDescription());
                    if (overlay)
                        overlay->setErrorText(KMLocalizedString(QStringLiteral("Sync Error")));
                    // The error text below goes into the editor like note text. Editing is shut
                    // off first, because with these flags saveNote() refuses and the message
                    // cannot replace the real content.
                    LVRichTextEditorController *editor = self->editorController();
                    editor->setEditable(false);
                    self->m_editable = false;
                    self->m_isEditingCancelled = true;
                    QTextDocument message;
                    QTextCursor cursor(&message);
                    QTextBlockFormat centred;
                    centred.setAlignment(Qt::AlignHCenter);
                    QTextCharFormat italic;
                    italic.setFont(italicKMFontOfSizeDynamic(18, false));
                    cursor.setBlockFormat(centred);
                    cursor.insertText(remoteFetchMessage(error), italic);
                    editor->setAttributedString(message);
                },
                Qt::QueuedConnection);
        });
    }
    return std::make_unique<QTextDocument>();
}

void KMDNotesEditorController::richTextEditorWillDisappear(LVRichTextEditor *)
{
    m_saveTime = 0;
    // A field may commit its value only when it loses the focus, so the focus is taken away before
    // the save reads the panes.
    if (QWidget *focused = window() ? window()->focusWidget() : nullptr)
        focused->clearFocus();
    // dirty() is asked as well because a refused or failed save drops the timer but leaves the
    // details dirty. No new autosave is started for a pane that is going away.
    saveNote(detailsTimerPending() || m_detailEditor->dirty(), false);
    if (m_editorController && m_editorController->textView())
        m_editorController->textView()->document()->clearUndoRedoStacks();
}

// Every return of saveNote() passes through here, so the timers are treated alike after a save, a
// refusal and a failure. The result is handed through unchanged.
bool KMDNotesEditorController::finishSave(bool resetTimer, bool saved)
{
    if (resetTimer)
        resetSaveTimer();
    if (m_saveTimerBlock)
        m_saveTimerBlock->invalidate();
    m_saveTimerBlock.reset();
    return saved;
}

// Compares the panes with the stored note and is asked before the note is modified, so an
// unchanged note keeps its lastModifiedDate. A title or text that is still null counts as a
// change.
bool KMDNotesEditorController::noteNeedsSave(KMCalNote *note, const QString &html,
                                             const km::ostore::ObjectList &tags) const
{
    if (m_recordController->dirty())
        return true;
    const QVariant title = note->value(u"title");
    if (title.isNull() || title.toString() != m_detailEditor->name())
        return true;
    const QVariant icon = note->value(u"icon");
    const std::optional<QString> detailIcon = m_detailEditor->icon();
    // The first part is true when only one side has an icon. With a null stored icon and a chosen
    // one it reads true != false; when both have one, the texts decide.
    if (icon.isNull() != !detailIcon || (detailIcon && icon.toString() != *detailIcon))
        return true;
    if (note->dateToPinOnCalendar() != m_detailEditor->pinnedDate())
        return true;
    const QVariant notes = note->value(u"notes");
    if (notes.isNull() || note->notes() != html)
        return true;
    const km::ostore::ObjectList noteTags = note->tags();
    if (noteTags.size() != tags.size())
        return true;
    // Equal size plus every tag found means the same set, whatever the order: A, B equals B, A.
    // This relies on the list having no duplicates, which saveNote() ensures.
    for (const ObjectRef<> &tag : tags)
        if (!noteTags.contains(tag))
            return true;
    // Catches what is not compared above, such as another notebook.
    return m_detailEditor->dirty();
}

// With detailSave the panes are compared with the note even when the text is untouched; without
// it, only changed text or a new recording gets that far. Returns true only when the store has
// accepted the changes, so false covers both "nothing to do" and failure.
bool KMDNotesEditorController::saveNote(bool detailSave, bool resetTimer)
{
    LVRichTextEditorController *editor = editorController();
    // Each of these alone forbids writing: a read-only editor or note, text not yet set, or
    // editing that was cancelled.
    if (!editor->editable() || !m_editable || !m_richTextNoteHasBeenSet || m_isEditingCancelled)
        return finishSave(resetTimer, false);
    if (!detailSave && !editor->dirty() && !m_recordController->dirty())
        return finishSave(resetTimer, false);
    KMCalNote *n = note();
    if (!n)
        return finishSave(resetTimer, false);
    QTextDocument *text = editor->textView()->document();
    const bool textEmpty = text->isEmpty() || text->toPlainText().isEmpty();
    const bool hasVoice = m_recordController->voiceNoteURL().has_value();
    // A new note left without title, text and recording is removed instead of stored. Cancelling
    // after the deletion keeps later timers from working on it; if the deletion cannot be saved,
    // the next save may try again. After its first successful save a note no longer counts as new
    // and is not removed this way.
    if (m_isNewNote && m_detailEditor->name().isEmpty() && textEmpty && !hasVoice) {
        store()->managedObjectContext()->deleteObject(n);
        if (const km::Error error = store()->saveChanges())
            reportSaveFailure(error);
        else
            m_isEditingCancelled = true;
        return finishSave(resetTimer, false);
    }
    const QString html = htmlFragment(*text);
    // An empty editor may mean that the text has not arrived, as during a remote fetch, so it does
    // not overwrite stored text. Stored HTML equal to that of an empty document counts as empty
    // and passes. The return comes before any value is set, details included.
    if (textEmpty && !m_isNewNote && !hasVoice) {
        const QString stored = n->notesInfo() ? n->notes() : QString();
        QTextDocument empty;
        if (!n->notesInfo() || (!stored.isEmpty() && stored != htmlFragment(empty))) {
            KM_LOG_WARN(QStringLiteral("Empty note save protection!"));
            return finishSave(resetTimer, false);
        }
    }
    // The pane holds snapshots, the note needs stored objects. Tags that can no longer be found
    // are left out, and each object is taken once, which the comparison in noteNeedsSave() depends
    // on.
    km::ostore::ObjectList newTags;
    for (const auto &tag : m_detailEditor->tags())
        if (ManagedObject *stored = store()->objectWithID(tag->almanderID().managedObjectID());
            stored && stored->isKindOfEntity(u"KMTag") && !newTags.contains(ObjectRef<>(stored)))
            newTags << ObjectRef<>(stored);
    if (!noteNeedsSave(n, html, newTags))
        return finishSave(resetTimer, false);
    n->setToMany(u"tags", newTags);
    n->setTitle(m_detailEditor->name());
    const std::optional<QString> icon = m_detailEditor->icon();
    n->setValue(u"icon", icon ? QVariant(*icon) : QVariant());
    const std::optional<km::Date> pinned = m_detailEditor->pinnedDate();
    n->setValue(u"dateToPinOnCalendar", pinned ? QVariant::fromValue(*pinned) : QVariant());
    n->setNotes(html);
    if (const std::optional<AlmanderID> notebook = m_detailEditor->notebook())
        if (auto *project = dynamic_cast<KMProject *>(store()->objectWithID(notebook->managedObjectID())))
            n->setProjectAndUpdateSyncAccountForProject(project);
    // Kept for later: a recording that could not be filed does not stop the rest of the note from
    // being saved, but the panel then stays dirty.
    const bool voiceSaved = saveVoiceNote(n);
    const QMap<QString, QImage> pictures = images(*text);
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        bool present = false;
        // Pictures are matched by file name alone, so an attachment stored as "x/a.png" covers the
        // picture "a.png" and saving again adds no second record.
        for (const ObjectRef<> &attachment : n->toMany(u"attachments"))
            if (QFileInfo(attachment->value(u"relationshipPath").toString()).fileName() == it.key())
                present = true;
        if (present)
            continue;
        ObjectRef<> record = store()->managedObjectContext()->insert(QStringLiteral("KMCalAttachmentInfo"));
        record->setValue(u"relationshipPath", it.key());
        record->setValue(u"title", it.key());
        n->addToMany(u"attachments", record.get());
    }
    const QVariant now = QVariant::fromValue(km::Date::now());
    n->setValue(u"lastModifiedDate", now);
    if (n->objectID().isTemporary())
        n->setValue(u"createdDate", now);
    m_saveTime = km::Date::now().timeIntervalSinceReferenceDate();
    if (const km::Error error = store()->saveChangesWaitingUntilMergeComplete()) {
        // The edits stay in the context and the panes stay dirty: the next save tries again.
        reportSaveFailure(error);
        return finishSave(resetTimer, false);
    }
    // The change marks are cleared only once the store has the data. The details pane's
    // setDirty(false) reports back to detailsDirtyChanged(), which ignores false, so no new save
    // is scheduled.
    editor->textView()->document()->setModified(false);
    if (voiceSaved)
        m_recordController->setDirty(false);
    m_detailEditor->setDirty(false);
    m_isNewNote = false;
    return finishSave(resetTimer, true);
}

namespace {
bool isAudioFileName(const QString &name)
{
    // Only the last extension counts, in any case: "talk.v2.WAV" is audio.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("mp4") || suffix == QLatin1String("m4a") || suffix == QLatin1String("wav");
}
} // namespace

// Returns true when nothing is left to do for the recording, also when there is none, and false
// when it must stay dirty for another try. It changes only the objects; saveNote() stores them
// afterwards.
bool KMDNotesEditorController::saveVoiceNote(KMCalNote *n)
{
    const std::optional<QString> voice = m_recordController->voiceNoteURL();
    if (!voice) {
        n->setValue(u"isVoiceNote", false);
        return true;
    }
    // The voice attachment: the one holding the recording or another audio file; pictures keep theirs.
    KMCalAttachmentInfo *attachment = nullptr;
    // An attachment already pointing at this file wins and ends the search; otherwise the last
    // audio attachment is reused, so a new recording takes over its record instead of adding one.
    for (const ObjectRef<> &object : n->toMany(u"attachments"))
        if (auto *a = dynamic_cast<KMCalAttachmentInfo *>(object.get());
            a && (a->filePathURL() == QUrl::fromLocalFile(*voice) || isAudioFileName(a->relativePath()))) {
            attachment = a;
            if (a->filePathURL() == QUrl::fromLocalFile(*voice))
                break;
        }
    QString target = *voice;
    // The file is moved unless the attachment already points to it. A fresh recording still lies
    // in its temporary place and takes this path; a later save of the same recording skips it.
    if (!attachment || attachment->relativePath().isEmpty() || attachment->filePathURL() != QUrl::fromLocalFile(*voice)) {
        const QString folder = almanderDocumentsDirectory();
        const QString name = QFileInfo(*voice).fileName();
        if (folder.isEmpty() || !KMCalAttachmentInfo::isSafeFileName(name))
            return false;
        target = QDir(folder).filePath(name);
        km::Error error;
        // The move is tried only when the folder exists or could be made. If the folder fails,
        // error stays empty and the log names the folder instead.
        const bool moved = QDir().mkpath(folder) && moveAndReplace(QUrl::fromLocalFile(*voice), QUrl::fromLocalFile(target), &error);
        if (!moved) {
            // The note keeps its former voice part; the recording stays where it is, still dirty.
            KM_LOG_ERROR(QStringLiteral("Audio Note Saving voiceNoteURL:%1 newAudioFileUrl:%2 Error:%3")
                             .arg(QUrl::fromLocalFile(*voice).toString(), QUrl::fromLocalFile(target).toString(),
                                  error ? error.localizedDescription() : QStringLiteral("the folder could not be made")));
            reportVoiceFailure();
            return false;
        }
        // Later saves find the recording in place.
        m_recordController->voiceNoteMoved(target);
    }
    n->setValue(u"isVoiceNote", true);
    const bool inserted = !attachment;
    // Declared outside the block so that the reference to the inserted object outlives it, since
    // attachment is a plain pointer to that object.
    ObjectRef<> made;
    if (!attachment) {
        made = store()->managedObjectContext()->insert(QStringLiteral("KMCalAttachmentInfo"));
        attachment = dynamic_cast<KMCalAttachmentInfo *>(made.get());
    }
    if (!attachment)
        return false;
    // Only the file name is stored, not the full path.
    attachment->setRelationshipPath(QFileInfo(target).fileName());
    // A duration or size of 0 is not written, so values the attachment already has are kept.
    if (m_recordController->duration() > 0)
        attachment->setValue(u"fileAttributes", QVariantMap{{QStringLiteral("duration"), QVariant::fromValue(m_recordController->duration())}});
    if (m_recordController->fileSize() != 0)
        attachment->setValue(u"fileSize", QVariant::fromValue(qint64(m_recordController->fileSize())));
    const QString title = n->title();
    attachment->setValue(u"title", !title.isEmpty() ? title
                                                   : KMDateFormatterCacheController::sharedController()
                                                         ->formatterForType(5)
                                                         ->stringFromDate(km::Date::now()));
    // A reused attachment is already among the note's attachments; only a new one has to be
    // linked.
    if (inserted)
        n->addToMany(u"attachments", attachment);
    return true;
}

void KMDNotesEditorController::reportVoiceFailure()
{
    // The recording stays dirty after a failure, so autosave would raise the same message again
    // and again; it is shown once. Without a presenter the flag stays unset.
    if (m_voiceFailureShown || !m_errorPresenter)
        return;
    m_voiceFailureShown = true;
    m_errorPresenter(KMLocalizedString(QStringLiteral("VoiceNoteNotSaved")));
}

void KMDNotesEditorController::reportSaveFailure(const km::Error &error)
{
    // Every failure is logged, but only the first is shown, as the retries that follow would
    // otherwise open a box each time.
    KM_LOG_ERROR(QStringLiteral("[KMDNotesEditorController save] failed: %1").arg(error.toString()));
    if (m_saveFailureShown || !m_errorPresenter)
        return;
    m_saveFailureShown = true;
    m_errorPresenter(KMLocalizedString(QStringLiteral("The note could not be saved.")) + QLatin1Char('\n') +
                     error.localizedDescription());
}

void KMDNotesEditorController::calendarDataChanged(const km::Notification &notification)
{
    // A note with a temporary identifier is not looked for in the list of deletions.
    if (!m_noteAlmanderID || m_noteAlmanderID->managedObjectID().isTemporary())
        return;
    const QList<AlmanderID> deleted = notification.userInfo.value(KMDeletedObjectIDsKey).value<QList<AlmanderID>>();
    for (const AlmanderID &id : deleted) {
        if (!id.isEqual(*m_noteAlmanderID))
            continue;
        // Set before closing, because closing can bring a last save; note() then returns null and
        // saveNote() refuses, so the deleted note is not written.
        m_isEditingCancelled = true;
        // A pane without a parent is its own window and closes itself. Otherwise the surrounding
        // window closes, but only a top-level one without a parent widget.
        if (!parentWidget())
            close();
        else if (QWidget *w = window(); w && !w->parentWidget())
            w->close();
        return;
    }
}

// Can be called repeatedly: the flag and the emptied list make a second call do nothing. It also
// ends autosave, since a pane that no longer hears of deletions should not go on saving by itself.
void KMDNotesEditorController::removeObservers()
{
    if (m_observersAdded) {
        m_observersAdded = false;
        for (km::NotificationCenter::Token t : std::as_const(m_observers))
            km::NotificationCenter::defaultCenter().removeObserver(t);
        m_observers.clear();
    }
    if (m_saveTimer)
        m_saveTimer->invalidate();
    m_saveTimer.reset();
}
