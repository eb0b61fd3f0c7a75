// The task editor's "Project & Context" pane: a context pop-up filled from the context groups (the
// group-menu slot) and a task action pop-up whose items carry the action numbers. In a Reminders
// list the context pop-up is disabled on None; the context itself is kept.
#pragma once

#include "editors/SubEditorViewController.h"
#include "intermediary/BXContext.h"
#include "platform/objectstore/ObjectID.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QVariant>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QWidget;

Q_DECLARE_METATYPE(std::shared_ptr<BXContext>)

class ContextActionChooser : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(QVariant context READ contextValue WRITE setContextValue NOTIFY contextChanged)
    Q_PROPERTY(km::ostore::ObjectID projectCalendarID READ projectCalendarID WRITE setProjectCalendarID NOTIFY projectCalendarIDChanged)
    Q_PROPERTY(int taskAction READ taskAction WRITE setTaskAction NOTIFY taskActionChanged)
public:
    static inline const QString kContextPopupKey = QStringLiteral("kContextPopupKey");
    static constexpr int kNotSetActionTag = -1;

    explicit ContextActionChooser(QObject *parent = nullptr);

    // Empties the menu and adds the eleven actions, tagged (in their data) with their numbers.
    static void FillMenuWithActionList(QMenu *menu);

    bool hideContextRow() const { return m_hideContextRow; }
    // Removes the context row (once; the pane shrinks by the row and the stack's spacing).
    void setHideContextRow(bool hide);
    bool showNilContextOption() const { return m_showNilContextOption; }
    void setShowNilContextOption(bool show);
    bool showNilActionOption() const { return m_showNilActionOption; }
    // Takes effect when the action menu is set up next.
    void setShowNilActionOption(bool show) { m_showNilActionOption = show; }

    std::shared_ptr<BXContext> context() const { return m_context; }
    void setContext(const std::shared_ptr<BXContext> &context);
    QVariant contextValue() const { return QVariant::fromValue(m_context); }
    void setContextValue(const QVariant &value) { setContext(value.value<std::shared_ptr<BXContext>>()); }
    km::ostore::ObjectID projectCalendarID() const { return m_projectCalendarID; }
    void setProjectCalendarID(const km::ostore::ObjectID &calendarID);
    int taskAction() const { return m_taskAction; }
    void setTaskAction(int action);
    // The actions the task may take; none: all.
    std::optional<QList<int>> validActionIntegers() const { return m_validActionIntegers; }
    void setValidActionIntegers(const std::optional<QList<int>> &actions) { m_validActionIntegers = actions; }

    // The context menu (first time), the Reminders rule and the valid actions.
    void viewWillAppear();
    void viewWillBecomeActive() override;
    // The context pop-up's choice: filler is the identifier of the menu that reports it.
    void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(const QString &filler, const AlmanderID &identifier,
                                                                  const AlmanderID &calendarID);
    void _setupActionMenu();

    QToolButton *contextPopup() const { return m_contextPopup; }
    QToolButton *actionPopup() const { return m_actionPopup; }
    QLabel *contextLabel() const { return m_contextLabel; }
    QWidget *contextStackView() const { return m_contextStackView; }
    // The tag of the pop-up's checked item (kNotFound: none).
    static int selectedTagOfPopup(const QToolButton *popup);
    static constexpr int kNotFound = -1000;

signals:
    void contextChanged();
    void projectCalendarIDChanged();
    void taskActionChanged();

private:
    void _setupContextMenu();
    void _updateContextNoneOption();
    void _updateInterfaceToReflectCurrentSyncAccountType();
    void _updateEnabledStateOfActionMenuItems();
    bool _selectedCalendarIDIsEK() const;
    void fillContextMenu();
    // Checks the item with the tag (the first one) and shows it on the button.
    static void selectTagInPopup(QToolButton *popup, int tag);

    bool m_hideContextRow = false;
    bool m_contextRowRemoved = false;
    bool m_showNilContextOption = false;
    bool m_showNilActionOption = false;
    bool m_contextMenuSetUp = false;
    std::shared_ptr<BXContext> m_context;
    km::ostore::ObjectID m_projectCalendarID;
    int m_taskAction = 0;
    std::optional<QList<int>> m_validActionIntegers;
    QToolButton *m_contextPopup = nullptr;
    QToolButton *m_actionPopup = nullptr;
    QLabel *m_contextLabel = nullptr;
    QWidget *m_contextStackView = nullptr;
    QVBoxLayout *m_parentStackView = nullptr;
};
