/*
 * Shows child task titles as tokens above two exclusive segments that choose the task type. User
 * edits flow from the widgets into m_childTasks and m_taskType and are then signalled; the setters
 * go the other way and refresh the widgets. The m_loading flag keeps a refresh from being taken
 * for an edit.
 */
#include "editors/SubtasksSubEditor.h"

#include "platform/base/KMLocalizedString.h"
#include "settings/PreferencesBindingTransformers.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

SubtasksSubEditor::SubtasksSubEditor(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("SubtasksSubEditor"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(10, 4, 10, 4);
    m_tokenField = new TokenField(view);
    m_tokenField->setObjectName(QStringLiteral("subtasksField"));
    m_tokenField->setDelegate(this);
    layout->addWidget(m_tokenField);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_taskTypeControl = new QButtonGroup(view);
    m_taskTypeControl->setExclusive(true);
    const char *const titles[] = {"Subtasks", "Checklist Items"};
    for (int index = 0; index < 2; ++index) {
        auto *segment = new QToolButton(view);
        segment->setObjectName(index == 0 ? QStringLiteral("subtasksSegment") : QStringLiteral("checklistSegment"));
        segment->setText(KMLocalizedString(QString::fromUtf8(titles[index])));
        segment->setCheckable(true);
        // The button id is the segment's index, which TaskTypeTransformer converts to and from a
        // task type.
        m_taskTypeControl->addButton(segment, index);
        segments->addWidget(segment);
    }
    segments->addStretch();
    layout->addLayout(segments);

    // idClicked comes from clicks, not from setChecked, so setTaskType can check a segment without
    // being called again.
    connect(m_taskTypeControl, &QButtonGroup::idClicked, this, [this](int index) {
        const QVariant type = TaskTypeTransformer().reverseTransformedValue(index);
        if (type.isValid())
            setTaskType(type.toInt());
    });
    connect(m_tokenField, &TokenField::tokensChanged, this, [this] {
        if (m_loading)
            return;
        // Emptying the field stores an empty list, not none.
        QStringList titles;
        for (const QVariant &token : m_tokenField->objectValue())
            titles << token.toString();
        m_childTasks = titles;
        emit childTasksChanged();
    });

    setView(view);
    // The type is already 0 here, so this call only sets the segment and emits nothing.
    setTaskType(0);
    if (QAbstractButton *b = m_taskTypeControl->button(0))
        b->setChecked(true);
    awakeFromNib();
}

// The field holds this pane as its delegate, so that pointer is cleared before the base destructor
// runs.
SubtasksSubEditor::~SubtasksSubEditor()
{
    // The field may outlive the pane in the editor's window (and may be gone already).
    if (QWidget *v = view())
        for (TokenField *field : v->findChildren<TokenField *>())
            field->setDelegate(nullptr);
}

void SubtasksSubEditor::setTaskType(int type)
{
    // The segment is set before the test for an unchanged type, so the control follows the value
    // in either case. A type without an index leaves the segments as they are but is still stored.
    const QVariant index = TaskTypeTransformer().transformedValue(type);
    if (index.isValid())
        if (QAbstractButton *b = m_taskTypeControl->button(index.toInt()))
            b->setChecked(true);
    if (type == m_taskType)
        return;
    m_taskType = type;
    emit taskTypeChanged();
}

void SubtasksSubEditor::setChildTasks(const std::optional<QStringList> &titles)
{
    // None and an empty list compare unequal, so going from one to the other is signalled although
    // the field looks the same.
    if (titles == m_childTasks)
        return;
    m_childTasks = titles;
    reloadTokens();
    emit childTasksChanged();
}

QVariant SubtasksSubEditor::childTasksValue() const { return m_childTasks ? QVariant(*m_childTasks) : QVariant(); }

void SubtasksSubEditor::setChildTasksValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        setChildTasks(std::nullopt);
    else
        setChildTasks(value.toStringList());
}

std::optional<QString> SubtasksSubEditor::tokenFieldEditingStringForRepresentedObject(TokenField *, const QVariant &object)
{
    if (object.metaType().id() == QMetaType::QString && m_taskType == 1)
        return object.toString();
    return std::nullopt;
}

void SubtasksSubEditor::reloadTokens()
{
    // Without the flag, tokensChanged raised by setObjectValue would write the titles back and
    // turn none into an empty list.
    m_loading = true;
    QVariantList tokens;
    for (const QString &title : m_childTasks.value_or(QStringList()))
        tokens << title;
    m_tokenField->setObjectValue(tokens);
    m_loading = false;
}
