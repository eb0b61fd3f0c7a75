// The task editor's subtasks pane: a token field of titles and whether they are subtasks or
// checklist items. It only holds values; the task editor binds them.
#pragma once

#include "editors/SubEditorViewController.h"
#include "foundation/TokenField.h"

#include <QStringList>
#include <optional>

class QButtonGroup;

class SubtasksSubEditor : public SubEditorViewController, public TokenFieldDelegate {
    Q_OBJECT
    Q_PROPERTY(int taskType READ taskType WRITE setTaskType NOTIFY taskTypeChanged)
    Q_PROPERTY(QVariant childTasks READ childTasksValue WRITE setChildTasksValue NOTIFY childTasksChanged)
public:
    explicit SubtasksSubEditor(QObject *parent = nullptr);
    ~SubtasksSubEditor() override;

    // 1: the titles are checklist items; 0: subtasks.
    int taskType() const { return m_taskType; }
    void setTaskType(int type);
    // The titles in token order; none and empty differ.
    std::optional<QStringList> childTasks() const { return m_childTasks; }
    void setChildTasks(const std::optional<QStringList> &titles);
    // As a value: invalid for none, else a string list.
    QVariant childTasksValue() const;
    void setChildTasksValue(const QVariant &value);

    // The text a token offers for editing in place: a string's own text for checklist items,
    // none otherwise.
    std::optional<QString> tokenFieldEditingStringForRepresentedObject(TokenField *field, const QVariant &object) override;

    TokenField *tokenField() const { return m_tokenField; }
    QButtonGroup *taskTypeControl() const { return m_taskTypeControl; }

signals:
    void taskTypeChanged();
    void childTasksChanged();

private:
    void reloadTokens();

    int m_taskType = 0;
    std::optional<QStringList> m_childTasks;
    TokenField *m_tokenField = nullptr;
    QButtonGroup *m_taskTypeControl = nullptr;
    bool m_loading = false;
};
