// What the Note and Task panes share: the icon of their built-in calendar chosen with the emoji
// picker (setting it saves the store; back-space removes it), and the pop-up of the default
// project of new items (a group menu), whose choice the pane stores as URIs. The panes differ in
// their calendar, group lists, settings keys and fallbacks.
#pragma once

#include "filters/KMGroupMenuItemController.h"
#include "filters/KMGroupSelectorDelegate.h"
#include "app/Popover.h"
#include "editors/KMEmojiKeyboardView.h"
#include "preferences/PreferencePane.h"
#include "store/AlmanderID.h"

#include <QPointer>
#include <memory>

class KMCalCalendar;
class QMenu;
class QPushButton;
class QFormLayout;

class ProjectPreferencesPane : public PreferencePane, public KMEmojiViewDelegate, public KMGroupSelectorDelegate {
    Q_OBJECT
public:
    explicit ProjectPreferencesPane(QWidget *parent = nullptr);
    ~ProjectPreferencesPane() override;

    // The icon of the built-in calendar.
    QString icon() const { return m_icon; }
    // A value other than the current one: stored, set on the built-in calendar, the store saved.
    void setIcon(const QString &icon);
    int iconFontSize() const { return m_icon.isEmpty() ? 12 : 16; }
    void openIconPicker();

    void emojiKeyDidUseEmoji(const QString &emoji) override { setIcon(emoji); }
    void emojiKeyBoardViewDidPressBackSpace() override { setIcon(QString()); }
    void emojiKeyDidClose() override;

    // Builds the project pop-up for the stored default (see the panes).
    void buildProjectPopup();
    // The pop-up's shown item.
    QAction *selectedProjectItem() const { return m_selectedProjectItem; }

    QPointer<QPushButton> iconButton;
    QPointer<QPushButton> defaultProjectPopup;
    std::unique_ptr<KMGroupMenuItemController> projectMenuItemController;
    AlmanderID defaultProjectAlmanderID;
    km::ostore::ObjectID defaultProjectCalendarID;
    QPointer<Popover> emojiPickerPopover;

protected:
    // Sets the icon from the built-in calendar (the panes' awakeFromNib).
    void awakeFromNib();
    virtual KMCalCalendar *builtInCalendar() const = 0;
    virtual KMGroupList projectGroups() const = 0;
    virtual bool includeNoneItem() const = 0;
    virtual void _getDefaultProjectAndSyncAccount() = 0;
    // The Inbox on the calendar: its identifier and the calendar's.
    static AlmanderID inboxIDOnCalendar(const km::ostore::ManagedObject *calendar);
    QFormLayout *form() const { return m_form; }

private:
    void showIcon();
    QString m_icon;
    QMenu *m_projectMenu;
    QPointer<QAction> m_selectedProjectItem;
    QFormLayout *m_form;
};
