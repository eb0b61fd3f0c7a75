// The Notes pane: the notes editor's typeface (a menu filled once with every family, each in its
// own face) and text size (field and stepper), the project and calendar of new notes, and the
// icon of the built-in notes calendar.
#pragma once

#include "preferences/ProjectPreferencesPane.h"

class QLineEdit;
class QSpinBox;

class NotePreferencesViewController : public ProjectPreferencesPane {
    Q_OBJECT
public:
    static inline const QString kFontFamilyKey = QStringLiteral("KMNoteEditorFontFamily");
    static inline const QString kTextSizeKey = QStringLiteral("KMNoteEditorTextSize");
    static inline const QString kCalendarKey = QStringLiteral("KMDefaultNotesCalendarID_URL");
    static inline const QString kProjectKey = QStringLiteral("KMDefaultProjectNotes");

    explicit NotePreferencesViewController(QWidget *parent = nullptr);

    QString preferenceIdentifier() const override { return QStringLiteral("NotePreferences"); }
    QIcon toolbarItemImage() const override { return paneImage(QStringLiteral("NotesPreferencesIcon")); }
    QString toolbarItemLabel() const override;
    void viewWillAppear() override;

    // The typeface menu, before it opens: filled when it has at most 5 items.
    void menuNeedsUpdate(QMenu *menu);
    void setupFontMenu(QMenu *menu);
    void fontFamilySelected(QAction *item);
    void fontSizeSelected(int size);

    void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *controller,
                                                                  const AlmanderID &identifier,
                                                                  const km::ostore::ObjectID &calendarID) override;

    QPointer<QPushButton> fontMenuButton;
    QPointer<QLineEdit> fontSize;
    QPointer<QSpinBox> fontSizeStepper;

protected:
    KMCalCalendar *builtInCalendar() const override;
    KMGroupList projectGroups() const override;
    bool includeNoneItem() const override { return true; }
    void _getDefaultProjectAndSyncAccount() override;
};
