// The context menu of selected notes: pin to a day picked in a month (or No Date), move to a
// notebook (the common one marked), share the text ("Copy" as text and HTML, "Send by Mail"),
// duplicate, and delete after the read-only check and a confirmation, closing the notes' windows.
// The owner sets the rows before each showing. Every change goes to the notes the rows'
// identifiers resolve to in the default store. Main thread.
#pragma once

#include "app/BXMenuController.h"
#include "calendarviews/KMDMiniMonthViewPickerController.h"
#include "filters/KMGroupSelectorDelegate.h"
#include "notes/NoteRow.h"

#include <QPointer>
#include <functional>
#include <optional>

class KMCalNote;
class KMGroupMenuItemController;
class NoteRowMenuController;
class QClipboard;

class NoteRowMenuControllerDelegate {
public:
    virtual ~NoteRowMenuControllerDelegate() = default;
    virtual QWidget *delegateWindow() = 0;
    // Told on the main queue after a deletion.
    virtual void noteRowMenuControllerDidDeleteRows(NoteRowMenuController *, const QList<NoteRow> &) {}
};

class NoteRowMenuController : public BXMenuController,
                              public KMDMiniMonthViewPickerProtocol,
                              public KMGroupSelectorDelegate {
    Q_OBJECT
public:
    static constexpr int kDatePickerMenuTag = 300;
    static constexpr int kProjectMenuItemTag = 400;
    static constexpr int kShareMenuTag = 500;
    static constexpr qsizetype kMailBodyLimit = 32 * 1024;
    static inline const QString kMenuProjectPopupKey = QStringLiteral("ProjectPopupKey");

    NoteRowMenuController();
    ~NoteRowMenuController() override;

    void setDelegate(NoteRowMenuControllerDelegate *delegate, QObject *lifetime = nullptr);
    NoteRowMenuControllerDelegate *delegate() const;
    void setNoteItems(std::optional<QList<NoteRow>> rows) { m_noteItems = std::move(rows); }
    const std::optional<QList<NoteRow>> &noteItems() const { return m_noteItems; }

    QAction *itemWithTag(int tag);
    void menuNeedsUpdate();
    KMDMiniMonthViewPickerController *miniMonthPickerController() const { return m_picker; }
    KMGroupMenuItemController *notebookMenuItemController() const { return m_notebookMenu; }

    void didSelectDatePicker(std::optional<km::Date> date, KMDMiniMonthViewPickerController *picker) override;
    // A notebook (null or the None item's identifier for none); the calendar is not used.
    void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *controller,
                                                                  const AlmanderID &identifier,
                                                                  const km::ostore::ObjectID &calendarID) override;
    // The notes' texts, in row order; notes without text are left out.
    struct SharedText {
        QString plain;
        QString html; // empty for a plain note
    };
    QList<SharedText> sharedTexts() const;
    void copyToClipboard(QClipboard *clipboard) const;
    // mailto: with the texts as the body, cut at 32 KiB.
    QUrl mailURL() const;
    void duplicateAndApplyAction(const std::function<void(KMCalNote *)> &block);
    std::optional<QList<AlmanderID>> deleteItems() override;
    std::optional<QList<AlmanderID>> deleteItemsWithoutConfirmation();

public slots:
    void duplicate(QObject *sender = nullptr) override;

protected:
    std::unique_ptr<QMenu> buildMenu() override;
    void menuDidLoad() override;

private:
    QList<AlmanderID> identifiers() const;
    std::optional<QList<AlmanderID>> doDelete(bool confirm);

    std::optional<QList<NoteRow>> m_noteItems;
    NoteRowMenuControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateLifetime;
    bool m_delegateHasLifetime = false;
    QPointer<KMDMiniMonthViewPickerController> m_picker;
    KMGroupMenuItemController *m_notebookMenu = nullptr;
    bool m_pickerInstalled = false;
};
