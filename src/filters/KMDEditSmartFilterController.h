// The smart filter editor: a window-modal dialog with a title, the predicate rows and a check box
// that includes completed tasks. It edits the task smart group it is set up with, or makes a new one
// ("Smart Filter" when untitled). The editor names contexts and projects by object URI; the smart
// group holds the objects. Off, the check box keeps the saved predicate as
// AND(completedDate == nil, the rows' predicate). Save ends with 1 (Accepted); Cancel, or a smart
// group that is gone when saving (with a message), with 0. Save stays open, with a message, while a
// row cannot build its comparison. Nothing in the program opens it yet. Main thread.
#pragma once

#include "filters/PredicateEditor.h"
#include "store/AlmanderID.h"

#include <QDialog>
#include <optional>

class KMSmartGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class KMDEditSmartFilterController : public QDialog {
    Q_OBJECT
public:
    // A sheet on parent (window-modal) when there is one.
    explicit KMDEditSmartFilterController(QWidget *parent = nullptr);
    ~KMDEditSmartFilterController() override;

    // Makes the views, the rows and shows the first predicate; once. Showing the dialog loads it.
    void loadWindow();
    bool isWindowLoaded() const { return m_loaded; }

    QLineEdit *titleField() const { return m_titleField; }
    PredicateEditor *predicateEditor() const { return m_predicateEditor; }
    QCheckBox *includeCompletedTasksCheckbox() const { return m_includeCompletedTasksCheckbox; }
    QLabel *messageLabel() const { return m_messageLabel; }
    const std::optional<AlmanderID> &filterID() const { return m_filterID; }

    void setupEditorWithSmartFilter(KMSmartGroup *group);
    // AND(completedDate == nil, AND(endDateInternal == '{{+0day}}')).
    static km::pred::Predicate defaultFilterPredicate();
    void loadPredicate(const km::pred::Predicate &predicate);
    km::pred::Predicate composedPredicate();
    // The rows in order; then the rows the layout brings (the compound row).
    void setupRowTemplates();

    void save();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void endSheet(int returnCode);
    void showGroup(KMSmartGroup *group);

    QLineEdit *m_titleField = nullptr;
    PredicateEditor *m_predicateEditor = nullptr;
    QCheckBox *m_includeCompletedTasksCheckbox = nullptr;
    QLabel *m_messageLabel = nullptr;
    std::optional<AlmanderID> m_filterID;
    bool m_loaded = false;
};
