// The details pane of the note window: title, icon (one emoji), notebook (a project) and the moment
// the note is pinned to the calendar. The owner fills the properties and calls refreshFields(), and
// reads them back when it saves; the pane never writes the note. `dirty` is set by every user change
// (and by setPinnedDate) and cleared by refreshFields() and setDirty(false).
#pragma once

#include "filters/KMGroupSelectorDelegate.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ObjectID.h"
#include "app/Popover.h"
#include "editors/KMEmojiKeyboardView.h"
#include "foundation/TokenField.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BXTag;
using BXTagList = QList<std::shared_ptr<BXTag>>;

class KMGroupMenuItemController;
class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QMenu;
class QToolButton;

class KMDNotesDetailEditorController : public QWidget,
                                       public KMEmojiViewDelegate,
                                       public KMGroupSelectorDelegate,
                                       public TokenFieldDelegate {
    Q_OBJECT
public:
    explicit KMDNotesDetailEditorController(QWidget *parent = nullptr);
    ~KMDNotesDetailEditorController() override;

    QString name() const { return m_name; }
    // Also the window's title.
    void setName(const QString &name);
    std::optional<QString> icon() const { return m_icon; }
    void setIcon(std::optional<QString> icon);
    std::optional<km::Date> pinnedDate() const { return m_pinnedDate; }
    // Marks the pane dirty, every time.
    void setPinnedDate(std::optional<km::Date> date);
    std::optional<AlmanderID> notebook() const { return m_notebook; }
    void setNotebook(std::optional<AlmanderID> notebook) { m_notebook = std::move(notebook); }
    std::optional<km::ostore::ObjectID> calendar() const { return m_calendar; }
    void setCalendar(std::optional<km::ostore::ObjectID> calendar) { m_calendar = std::move(calendar); }

    // The tags of the tag field; removing a token there removes the tag (and marks the pane dirty).
    BXTagList tags() const { return m_fieldTags; }
    // Shown by the next refresh.
    void setTags(const BXTagList &tags) { m_originalTags = tags; }

    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty);
    // Shows the values in the fields and clears `dirty`.
    void refreshFields();

    QLineEdit *titleField() const { return m_titleField; }
    QToolButton *iconLabel() const { return m_iconLabel; }
    Popover *emojiPickerPopover() const { return m_emojiPickerPopover; }
    QToolButton *projectPopup() const { return m_projectPopup; }
    QCheckBox *pinnedCheck() const { return m_pinnedCheck; }
    QDateTimeEdit *dateToPin() const { return m_dateToPin; }
    KMGroupMenuItemController *notebookMenuItemController();
    TokenField *tokenField() const { return m_tokenField; }
    QToolButton *tagListButton() const { return m_tagListButton; }

    // ---- tags ----
    // Every tag of the database by title (plain comparison), loaded once.
    const BXTagList &availableTags();
    BXTagList tagsNotInField();
    // The menu of the tags not in the field (a disabled "None" without any).
    std::unique_ptr<QMenu> tagMenu();
    void tagSelectedFromMenu(const std::shared_ptr<BXTag> &tag);
    // The first available tag whose title begins with the text (case and diacritics ignored), else
    // a new tag of that title.
    std::shared_ptr<BXTag> representedObjectForEditingString(const QString &text);
    QStringList completionsForSubstring(const QString &substring);
    // New tags are stored at once; others are kept only when a tag of their title exists.
    BXTagList shouldAddObjects(const BXTagList &tags);
    // Commits the typed text as a tag.
    void commitTypedTag();

    // ---- the token field (tokens hold std::shared_ptr<BXTag>) ----
    std::optional<QStringList> tokenFieldCompletionsForSubstring(TokenField *, const QString &substring, int tokenIndex,
                                                                 int *selectedIndex) override;
    QVariant tokenFieldRepresentedObjectForEditingString(TokenField *, const QString &text) override;
    std::optional<QString> tokenFieldDisplayStringForRepresentedObject(TokenField *, const QVariant &object) override;
    QVariantList tokenFieldShouldAddObjectsAtIndex(TokenField *, const QVariantList &objects, int index) override;

    // ---- the emoji picker ----
    void iconSelector();
    void emojiKeyDidUseEmoji(const QString &emoji) override;
    void emojiKeyBoardViewDidPressBackSpace() override;
    void emojiKeyDidClose() override;

    // ---- the notebook menu ----
    void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *controller,
                                                                  const AlmanderID &identifier,
                                                                  const km::ostore::ObjectID &calendarID) override;

signals:
    // Every call of setDirty, also a repeated value.
    void dirtyChanged(bool dirty);

private:
    void showIcon();
    void showNotebook();
    void showPinnedDate();
    void pinnedControlsChanged();

    void showTags();

    QLineEdit *m_titleField = nullptr;
    void tokensEdited();

    TokenField *m_tokenField = nullptr;
    QToolButton *m_tagListButton = nullptr;
    std::optional<BXTagList> m_available;
    BXTagList m_fieldTags;
    std::optional<BXTagList> m_originalTags;
    QToolButton *m_iconLabel = nullptr;
    QToolButton *m_projectPopup = nullptr;
    QMenu *m_projectMenu = nullptr;
    QCheckBox *m_pinnedCheck = nullptr;
    QDateTimeEdit *m_dateToPin = nullptr;
    KMGroupMenuItemController *m_notebookMenuItemController = nullptr;
    QPointer<Popover> m_emojiPickerPopover;
    QString m_name;
    std::optional<QString> m_icon;
    std::optional<km::Date> m_pinnedDate;
    std::optional<AlmanderID> m_notebook;
    std::optional<km::ostore::ObjectID> m_calendar;
    bool m_dirty = false;
    bool m_refreshing = false;
};
