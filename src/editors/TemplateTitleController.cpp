/*
 * Builds a small form and keeps four values in step with its controls. A user's edit and a call
 * from outside both end in the same setter, which returns if nothing changed, stores the value,
 * updates the control where needed and then emits the change signal. Since a control can signal
 * back while it is being updated, the setters store first, and the keywords also use a loading
 * flag. An unset title or keyword list is kept apart from an empty one.
 */
#include "editors/TemplateTitleController.h"

#include "foundation/LVTokenGrowthField.h"
#include "platform/base/LocalizedKey.h"
#include "settings/PreferencesBindingTransformers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {
} // namespace

TemplateTitleController::TemplateTitleController(QObject *parent) : SubEditorViewController(parent)
{
    setPinToPosition(1);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("TemplateTitleEditorController"));
    auto *form = new QFormLayout(view);
    form->setContentsMargins(10, 4, 10, 4);
    m_templateNameField = new QLineEdit(view);
    m_templateNameField->setObjectName(QStringLiteral("templateNameField"));
    form->addRow(L("Template Name:"), m_templateNameField);
    m_keywordsField = new LVTokenGrowthField(view);
    m_keywordsField->setObjectName(QStringLiteral("keywordsField"));
    form->addRow(L("Keywords:"), m_keywordsField);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_triggerTypeControl = new QButtonGroup(view);
    m_triggerTypeControl->setExclusive(true);
    const char *const titles[] = {"Event", "Task", "Both"};
    for (int index = 0; index < 3; ++index) {
        auto *segment = new QToolButton(view);
        segment->setText(L(titles[index]));
        segment->setCheckable(true);
        // The button id is the segment's index, and the transformer turns it into a trigger type
        // and back.
        m_triggerTypeControl->addButton(segment, index);
        segments->addWidget(segment);
    }
    segments->addStretch();
    form->addRow(L("Type:"), segments);
    m_showInNewMenuBox = new QCheckBox(L("Show in New menu"), view);
    m_showInNewMenuBox->setObjectName(QStringLiteral("showInNewMenu"));
    form->addRow(QString(), m_showInNewMenuBox);

    connect(m_templateNameField, &QLineEdit::textEdited, this, [this](const QString &text) { setTriggerTitle(text); });
    connect(m_keywordsField, &LVTokenGrowthField::tokensChanged, this, [this] {
        // Set while setKeywords() fills the field. Without this check an unset list would come
        // back from the empty field as an empty list and be stored as such.
        if (m_loading)
            return;
        QStringList words;
        for (const QVariant &token : m_keywordsField->objectValue())
            words << token.toString();
        setKeywords(words);
    });
    connect(m_showInNewMenuBox, &QCheckBox::toggled, this, [this](bool on) { setShowInNewMenu(on); });
    // idClicked comes from clicks and not from setChecked(), so setTriggerType() can check a
    // button without being called again.
    connect(m_triggerTypeControl, &QButtonGroup::idClicked, this, [this](int index) {
        const QVariant type = TriggerTypeTransformer().reverseTransformedValue(index);
        if (type.isValid())
            setTriggerType(type.toLongLong());
    });
    if (QAbstractButton *b = m_triggerTypeControl->button(int(m_triggerType)))
        b->setChecked(true);

    setView(view);
    awakeFromNib();
}

void TemplateTitleController::setTriggerTitle(const std::optional<QString> &title)
{
    // Unset and empty differ here although both show an empty field: going from one to the other
    // is a change and is signalled.
    if (title == m_triggerTitle)
        return;
    m_triggerTitle = title;
    const QString text = title.value_or(QString());
    // While the user types, the field already holds this text. Calling setText() anyway would move
    // the cursor to the end at each keystroke in the middle of the name.
    if (m_templateNameField->text() != text)
        m_templateNameField->setText(text);
    emit triggerTitleChanged();
}

void TemplateTitleController::setTriggerTitleValue(const QVariant &value)
{
    setTriggerTitle(value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt);
}

void TemplateTitleController::setKeywords(const std::optional<QStringList> &keywords)
{
    if (keywords == m_keywords)
        return;
    m_keywords = keywords;
    QVariantList tokens;
    for (const QString &word : keywords.value_or(QStringList()))
        tokens << word;
    // After an edit in the field the tokens already match, so they are not replaced under the
    // user's hands.
    if (m_keywordsField->objectValue() != tokens) {
        m_loading = true;
        m_keywordsField->setObjectValue(tokens);
        m_loading = false;
    }
    emit keywordsChanged();
}

void TemplateTitleController::setKeywordsValue(const QVariant &value)
{
    setKeywords(value.isValid() && !value.isNull() ? std::optional<QStringList>(value.toStringList()) : std::nullopt);
}

void TemplateTitleController::setShowInNewMenu(bool show)
{
    if (show == m_showInNewMenu)
        return;
    // Stored before the box is touched: setChecked() emits toggled, which calls this setter again,
    // and that inner call must find the value equal and return. The change is then signalled once.
    m_showInNewMenu = show;
    m_showInNewMenuBox->setChecked(show);
    emit showInNewMenuChanged();
}

void TemplateTitleController::setTriggerType(qint64 type)
{
    const QVariant index = TriggerTypeTransformer().transformedValue(type);
    // Done before the test for an unchanged type, so setting the current type again still puts the
    // check on its button. A type without an index leaves the buttons as they are.
    if (index.isValid())
        if (QAbstractButton *b = m_triggerTypeControl->button(index.toInt()))
            b->setChecked(true);
    if (type == m_triggerType)
        return;
    m_triggerType = type;
    emit triggerTypeChanged();
}

void TemplateTitleController::viewBecameActive()
{
    SubEditorViewController::viewBecameActive();
    // Without a visible view no focus is requested, because Qt would remember the request and
    // apply it when the field is shown later.
    if (becomeFirstResponderWhenBecomingActive() && view() && view()->window()->isVisible() && view()->isVisible())
        m_templateNameField->setFocus(Qt::OtherFocusReason);
}
