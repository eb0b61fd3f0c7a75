// The Focus pane: which sections the focus views show, and in which order. A segmented control
// chooses the setting edited ("KMTodayViewSections" for segment 0, "KMTodaySidebarViewSections",
// the Today list's, for the other); a table lists the ten built-in sections and the smart groups,
// each with a check box, and takes drags of its rows into a new order; a separate check box
// switches the weather section. A toggle writes that one section; a drop writes every listed one.
// The class operations the focus views read the settings through are FocusPreferencesViewController's.
#pragma once

#include "platform/base/NotificationCenter.h"
#include "preferences/FocusCell.h"
#include "preferences/FocusPrefsObject.h"
#include "preferences/PreferencePane.h"

#include <QList>
#include <QPointer>

class FocusSectionsModel;
class FocusSectionsTableView;
class QAbstractButton;
class QCheckBox;
class QMimeData;
class QTabBar;

class FocusPreferencesPane : public PreferencePane {
    Q_OBJECT
public:
    static inline const QString kDefaultSyncKey = QStringLiteral("KMTodayViewSections");
    static inline const QString kSidebarSyncKey = QStringLiteral("KMTodaySidebarViewSections");
    static inline const QString kWeatherKey = QStringLiteral("KMTodayShowWeather");

    enum class DropOperation { On, Above };

    explicit FocusPreferencesPane(QWidget *parent = nullptr);
    ~FocusPreferencesPane() override;

    QString preferenceIdentifier() const override { return QStringLiteral("FocusPreferences"); }
    QIcon toolbarItemImage() const override { return paneImage(QStringLiteral("FocusPreferences")); }
    QString toolbarItemLabel() const override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // The section of the identifier as stored under syncKey (a new one, off, when none).
    static FocusPrefsObject::Ptr _focusPrefsObjectForTitleKeyIsSmartFolderSyncKey(const QString &title, const QString &key,
                                                                                bool isSmartFolder, const QString &syncKey);

    // Actions.
    void takeValueFromSegmentControl();
    void takeValueFromButton(QAbstractButton *sender);
    void takeValueFromWeatherButton();

    // Table data source and delegate.
    int numberOfRowsInTableView() const { return int(sections.size()); }
    // The drag data of a row (owned by the caller); null for a row that does not exist.
    QMimeData *pasteboardWriterForRow(int row) const;
    bool tableViewValidateDropRowDropOperation(const QMimeData *data, int row, DropOperation operation) const;
    bool tableViewAcceptDropRowDropOperation(const QMimeData *data, int row, DropOperation operation);
    // The row view of a row (null before the table shows it).
    FocusCell *cellForRow(int row) const;

    QString syncKey;
    QList<FocusPrefsObject::Ptr> sections;
    FocusSectionsTableView *tableView;
    QPointer<QCheckBox> weatherButton;
    QTabBar *segmentControl;

private:
    void viewDidLoad();
    void _loadSectionsBasedOnSyncKey();
    // Replaces the section's stored dictionary (put at the end of the array) and stores the array.
    void _syncSection(const FocusPrefsObject &section);
    void _syncSections(const QList<FocusPrefsObject::Ptr> &list);
    void reloadTable();
    FocusCell *makeCell(const FocusPrefsObject::Ptr &section);

    FocusSectionsModel *m_model;
    QList<km::NotificationCenter::Token> m_observers;
};
