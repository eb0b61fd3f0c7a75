// The window of one note: the details pane beside the rich text editor in a split view whose
// handles do not move. It finds its note (or makes a new one the first time it needs it), fills the
// panes, gives the editor its text and saves: every 120 s, 3 s after a change of the details, on
// Ctrl+S, when its window is deactivated and when the editor goes away. A note deleted elsewhere
// ends the editing and closes a top-level window. Main thread only.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/ManagedObject.h"
#include "richtext/LVRichTextEditorProtocol.h"
#include "store/AlmanderID.h"

#include <QSplitter>
#include <functional>
#include <memory>
#include <optional>

class KMCalNote;
class KMDAudioNotesRecordController;
class KMDNotesDetailEditorController;
class LVRichTextEditorController;
class TornelBlockTimer;

class KMDNotesEditorController : public QSplitter, public LVRichTextEditorProtocol {
    Q_OBJECT
public:
    explicit KMDNotesEditorController(QWidget *parent = nullptr);
    ~KMDNotesEditorController() override;

    std::optional<AlmanderID> noteAlmanderID() const { return m_noteAlmanderID; }
    void setNoteAlmanderID(std::optional<AlmanderID> id) { m_noteAlmanderID = std::move(id); }
    std::optional<km::Date> referenceDate() const { return m_referenceDate; }
    // Pins the note (made now when there is none yet) to the date unless it is pinned already.
    void setReferenceDate(std::optional<km::Date> date);

    // The note: fetched by its identifier, or made and stored once when there is none.
    KMCalNote *note();

    // Ctrl+S.
    void handleSaveMenuItemWithMenuItem();
    // The window stopped being the active window.
    void handleWindowLosingKeyWithItem();

    KMDNotesDetailEditorController *detailEditor() const { return m_detailEditor; }
    KMDAudioNotesRecordController *recordController() const { return m_recordController; }
    LVRichTextEditorController *editorController();
    bool editable() const { return m_editable; }
    bool isEditingCancelled() const { return m_isEditingCancelled; }
    bool isNewNote() const { return m_isNewNote; }

    // Seconds of the auto-save and details timers (tests shorten them).
    void setTimerIntervals(double autosaveSeconds, double detailsSeconds);
    bool detailsTimerPending() const;
    // Shows a failed store save (once per controller); a message box by default.
    using ErrorPresenter = std::function<void(const QString &message)>;
    void setErrorPresenter(ErrorPresenter presenter) { m_errorPresenter = std::move(presenter); }
    static QString newNoteTitle();

    // ---- LVRichTextEditorProtocol ----
    std::unique_ptr<QTextDocument> richTextEditorInitializeWithAttributedString(LVRichTextEditor *editor) override;
    void richTextEditorWillDisappear(LVRichTextEditor *editor) override;

    // Answers whether the store took the note; false when nothing needed saving or saving failed.
    bool saveNote(bool detailSave, bool resetTimer);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewWillAppear();
    void loadDetails(KMCalNote *note);
    void resetSaveTimer();
    void detailsDirtyChanged(bool dirty);
    bool noteNeedsSave(KMCalNote *note, const QString &html, const km::ostore::ObjectList &tags) const;
    void calendarDataChanged(const km::Notification &n);
    void removeObservers();
    bool finishSave(bool resetTimer, bool saved);
    void reportSaveFailure(const km::Error &error);
    // The recording into the documents folder and the note's voice attachment; false when the
    // voice part could not be saved (the recording stays dirty).
    bool saveVoiceNote(KMCalNote *note);
    void reportVoiceFailure();

    KMDNotesDetailEditorController *m_detailEditor = nullptr;
    KMDAudioNotesRecordController *m_recordController = nullptr;
    std::unique_ptr<LVRichTextEditorController> m_editorController;
    std::optional<AlmanderID> m_noteAlmanderID;
    std::optional<km::Date> m_referenceDate;
    bool m_editable = true;
    bool m_richTextNoteHasBeenSet = false;
    bool m_isNewNote = false;
    bool m_isEditingCancelled = false;
    bool m_observersAdded = false;
    bool m_noteRecordHasBeenRead = false;
    bool m_appeared = false;
    bool m_loadingDetails = false;
    bool m_saveFailureShown = false;
    bool m_voiceFailureShown = false;
    double m_saveTime = 0;
    double m_autosaveSeconds = 120;
    double m_detailsSeconds = 3;
    std::shared_ptr<TornelBlockTimer> m_saveTimer;
    std::shared_ptr<TornelBlockTimer> m_saveTimerBlock;
    QList<km::NotificationCenter::Token> m_observers;
    QObject *m_watchedWindow = nullptr;
    ErrorPresenter m_errorPresenter;
};
