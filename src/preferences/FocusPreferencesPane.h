// The Focus pane: which sections the focus views show, and in which order. A segmented control
// chooses the setting edited ("KMTodayViewSections" for segment 0, "KMTodaySidebarViewSections",
// the Today list's, for the other); a table lists the ten built-in sections and the smart groups,
// each with a check box, and takes drags of its rows into a new order; a separate check box
// switches the weather section. A toggle writes that one section; a drop writes every listed one.
// The class operations the focus views read the settings through are FocusPreferencesViewController's.
#pragma once

#include "platform/base/NotificationCenter.h"
#include "preferences/FocusPrefsObject.h"
#include "preferences/PreferencePane.h"

#include <QList>
#include <QPointer>
#include <QTableView>

class FocusCell;
class FocusSectionsModel;
class FocusPreferencesPane;
class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QMimeData;
class QTabBar;

// One row of the table: the title, its check box and, for a smart filter, "Smart Filter".
class FocusCell : public QWidget {
    Q_OBJECT
public:
    // identifier: "FocusCell" or "FocusSmartCell".
    explicit FocusCell(const QString &identifier, QWidget *parent = nullptr);
    QLabel *textLabel;
    QCheckBox *checkbox;
    QLabel *detailLabel;
    FocusPrefsObject::Ptr representedObject;
};

// The sections table: no selection; a row dragged by its cell, dropped in the gap between rows.
class FocusSectionsTableView : public QTableView {
    Q_OBJECT
public:
    explicit FocusSectionsTableView(FocusPreferencesPane *pane);
    // The gap that a point of the viewport proposes (row r: above row r; the row count: after the
    // last), or -1 where no drop lands.
    int dropRowAt(const QPoint &viewportPoint) const;
    int shownDropRow() const { return m_dropRow; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showDropRow(int row);
    FocusPreferencesPane *m_pane;
    QFrame *m_indicator;
    int m_pressedRow = -1;
    QPoint m_pressedAt;
    int m_dropRow = -1;
};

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
