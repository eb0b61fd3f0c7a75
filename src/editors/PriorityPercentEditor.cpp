/*
 * Builds the priority and percent pane and keeps its widgets in step with four stored values: the
 * level, the percent, the task mode and the letter-number priority. A user action on a widget goes
 * through a setter, which drops an unchanged value, stores the new one, refreshes the widgets and
 * then emits its signal. The refresh writes back into those same widgets, so a loading flag and
 * the choice of signals that fire on user input keep it from looping. The account type and the
 * task mode decide which of the two priority styles is visible.
 */
#include "editors/PriorityPercentEditor.h"

#include "foundation/NSAlertBlocks.h"
#include "foundation/TornelNSStringAdditions.h"
#include "platform/base/LocalizedKey.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// An empty string fails the size test, so a cleared box never counts as a letter and at(0) is not
// reached.
bool isLetter(const QString &c) { return c.size() == 1 && c.at(0).isLetter(); }

} // namespace

// Answers an invalid value for anything but a number, so a text such as "40" is refused rather
// than parsed. With the fallback format, 40 becomes "40% Complete:".
QVariant KMCompletePercentStringTransformer::transformedValue(const QVariant &value) const
{
    bool ok = false;
    const int meta = value.metaType().id();
    const bool number = meta == QMetaType::Int || meta == QMetaType::UInt || meta == QMetaType::LongLong
                        || meta == QMetaType::ULongLong || meta == QMetaType::Double || meta == QMetaType::Float
                        || meta == QMetaType::Long || meta == QMetaType::Short;
    if (!number)
        return {};
    // The cast cuts the fraction toward zero: 49.9 is shown as 49.
    const qint64 n = qint64(value.toDouble(&ok));
    if (!ok)
        return {};
    QString format = L("%CompletedInteger");
    // A table without the entry answers the key itself.
    if (!format.contains(QLatin1String("%1")))
        format = QStringLiteral("%1% Complete");
    return QString(format.arg(n) + u':');
}

// Each pair is a stored value and its row in the pop-up, so the rows must keep the order in which
// the editor's constructor adds the level names: 5 is row 2, "High". A level added in one place
// has to be added in the other.
std::optional<PreferencesBindingTransformers::Mapping> TaskPriorityTransformer::preferenceToSelectedIndexMapping() const
{
    return Mapping{{0, 0}, {1, 1}, {5, 2}, {10, 3}, {15, 4}};
}

KMPercentageSliderCell::KMPercentageSliderCell(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 100);
    // The tick distance is 5, which gives ticks at 0, 5, 10 and so on to 100; a page step moves by
    // one tick while the arrow keys move by 1.
    setTickInterval(tickMarkValueAtIndex(1));
    setTickPosition(QSlider::TicksBelow);
    setSingleStep(1);
    setPageStep(tickMarkValueAtIndex(1));
}

// Both combo boxes must exist and be editable before the event filter goes in, because
// eventFilter() asks each for its line edit. The fields are filled at the end, once every widget
// that reloadFields() touches has been made.
PriorityPercentEditor::PriorityPercentEditor(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("PriorityPercentEditor"));
    auto *grid = new QGridLayout(view);
    grid->setContentsMargins(10, 4, 10, 4);

    auto *priorityLabel = new QLabel(L("Priority:"), view);
    grid->addWidget(priorityLabel, 0, 0);
    m_priorityPopup = new QComboBox(view);
    m_priorityPopup->setObjectName(QStringLiteral("priorityPopup"));
    m_priorityPopup->setAttribute(Qt::WA_Hover); // the border shows while hovered
    for (const char *level : {"None", "Top", "High", "Medium", "Low"})
        m_priorityPopup->addItem(L(level));
    grid->addWidget(m_priorityPopup, 0, 1, 1, 2);

    m_FCPriorityField = new QComboBox(view);
    m_FCPriorityField->setObjectName(QStringLiteral("FCPriorityField"));
    m_FCPriorityField->setEditable(true);
    // Typed text stays out of the list, so the rows remain A to E.
    m_FCPriorityField->setInsertPolicy(QComboBox::NoInsert);
    m_FCPriorityField->setFrame(false);
    // An editable combo box comes with an inline completer, which would add to the text while
    // letterTextChanged() is judging what was typed.
    m_FCPriorityField->setCompleter(nullptr);
    for (char c = 'A'; c <= 'E'; ++c)
        m_FCPriorityField->addItem(QString(QLatin1Char(c)));
    grid->addWidget(m_FCPriorityField, 0, 3);

    m_FCNumericalField = new QComboBox(view);
    m_FCNumericalField->setObjectName(QStringLiteral("FCNumericalField"));
    m_FCNumericalField->setEditable(true);
    // Rows must stay 1 to 99 in order, since a picked row is turned into its number as index + 1.
    m_FCNumericalField->setInsertPolicy(QComboBox::NoInsert);
    m_FCNumericalField->setFrame(false);
    m_FCNumericalField->setCompleter(nullptr);
    m_FCNumericalField->clear();
    for (int i = 1; i <= 99; ++i)
        m_FCNumericalField->addItem(QString::number(i));
    m_FCNumericalField->lineEdit()->setValidator(new QIntValidator(1, 99, m_FCNumericalField));
    grid->addWidget(m_FCNumericalField, 0, 4);

    m_percentLabel = new QLabel(view);
    m_percentLabel->setObjectName(QStringLiteral("percentLabel"));
    grid->addWidget(m_percentLabel, 1, 0, 1, 2);
    m_percentSlider = new KMPercentageSliderCell(view);
    m_percentSlider->setObjectName(QStringLiteral("percentSlider"));
    grid->addWidget(m_percentSlider, 1, 2, 1, 3);

    for (QComboBox *box : {m_FCPriorityField, m_FCNumericalField}) {
        box->lineEdit()->installEventFilter(this);
        // The activated signal comes from a user's choice and not from setting the index or text
        // in code, so a refresh does not come back here as a selection.
        connect(box, &QComboBox::activated, this, [this, box](int index) { comboBoxSelectionDidChange(box, index); });
    }
    // The combo box takes the focus events of its line edit.
    m_FCNumericalField->installEventFilter(this);
    // textEdited is sent for typing but not for text set by code, so the setEditText() calls in
    // this class do not re-enter these handlers.
    connect(m_FCPriorityField->lineEdit(), &QLineEdit::textEdited, this, &PriorityPercentEditor::letterTextChanged);
    connect(m_FCNumericalField->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int n = text.toInt(&ok);
        // A number counts once there is a letter for it to join: with B1 stored, typing 7 stores
        // B7.
        if (ok && m_FCPriority)
            setFCPriority(KMCalFCPriority(m_FCPriority->abcComponent(), n));
    });
    // Works the level table backwards: row 3 stands for the stored value 10. A row without a value
    // leaves the priority as it is.
    connect(m_priorityPopup, &QComboBox::activated, this, [this](int index) {
        const QVariant stored = TaskPriorityTransformer().reverseTransformedValue(index);
        if (stored.isValid())
            setTaskPriority(stored.toInt());
    });
    connect(m_percentSlider, &QSlider::valueChanged, this, [this](int value) {
        // valueChanged is also sent when code moves the slider, so the flag set by reloadFields()
        // tells the two cases apart.
        if (!m_loading)
            setPercentComplete(value);
    });
    connect(this, &SubEditorViewController::accountTypeChanged, this, [this] {
        updateInterfaceToReflectCurrentSyncAccountType();
        emit accountTypeIsReminderChanged();
        emit shouldEnableFCNumericalFieldChanged();
    });

    setView(view);
    showRelevantPriorityFields();
    reloadFields();
    awakeFromNib();
}

// The value is stored before the signal goes out, so a listener that writes the same value back
// stops at the comparison instead of starting a loop.
void PriorityPercentEditor::setTaskPriority(int priority)
{
    if (priority == m_taskPriority)
        return;
    m_taskPriority = priority;
    reloadFields();
    emit taskPriorityChanged();
}

void PriorityPercentEditor::setPercentComplete(int percent)
{
    // Clamping comes before the comparison, so 130 on a stored 100 is no change and sends no
    // signal.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percentComplete)
        return;
    m_percentComplete = percent;
    reloadFields();
    emit percentCompleteChanged();
}

void PriorityPercentEditor::setTaskMode(int mode)
{
    if (mode == m_taskMode)
        return;
    m_taskMode = mode;
    showRelevantPriorityFields();
    emit taskModeChanged();
}

// The second signal goes out on each change, including B1 to B2 where the number box was enabled
// already; listeners should read the property rather than toggle on the signal.
void PriorityPercentEditor::setFCPriority(const std::optional<KMCalFCPriority> &priority)
{
    if (priority == m_FCPriority)
        return;
    m_FCPriority = priority;
    reloadFields();
    emit FCPriorityChanged();
    emit shouldEnableFCNumericalFieldChanged();
}

QVariant PriorityPercentEditor::FCPriorityValue() const
{
    return m_FCPriority ? QVariant::fromValue(*m_FCPriority) : QVariant();
}

void PriorityPercentEditor::setFCPriorityValue(const QVariant &value) { setFCPriority(KMCalFCPriority::fromValue(value)); }

void PriorityPercentEditor::showRelevantPriorityFields()
{
    // The letter and number boxes need both task mode 0 and an account that is not of the reminder
    // type; in the other cases the level pop-up takes their place.
    const bool levels = m_taskMode != 0 || accountTypeIsReminder();
    m_priorityPopup->setHidden(!levels);
    m_FCPriorityField->setHidden(levels);
    m_FCNumericalField->setHidden(levels);
}

// For a reminder account a part-way percent drops to 0 while 100 is kept: 60 becomes 0, and a
// finished task stays finished. The change goes through the setter, so listeners hear of it.
void PriorityPercentEditor::updateInterfaceToReflectCurrentSyncAccountType()
{
    if (accountTypeIsReminder()) {
        if (m_percentComplete < 100)
            setPercentComplete(0);
        m_percentSlider->setToolTip(L("Not available for Reminders"));
    } else {
        m_percentSlider->setToolTip(QString());
    }
    showRelevantPriorityFields();
}

// Writes the stored values into the widgets. It must not call the setters, since they call it.
void PriorityPercentEditor::reloadFields()
{
    m_loading = true;
    const QVariant index = TaskPriorityTransformer().transformedValue(m_taskPriority);
    // A priority without a row gives -1, which leaves the pop-up with nothing selected rather than
    // with a wrong level.
    m_priorityPopup->setCurrentIndex(index.isValid() ? index.toInt() : -1);
    const QString letter = m_FCPriority ? m_FCPriority->abcComponent() : QString();
    // Text that already matches is left alone, because setting it would move the cursor while the
    // user is typing.
    if (m_FCPriorityField->currentText() != letter)
        m_FCPriorityField->setEditText(letter);
    const qint64 n = m_FCPriority ? m_FCPriority->numericComponent() : KMCalFCPriority::kNoNumber;
    const QString number = n > 0 ? QString::number(n) : QString();
    if (m_FCNumericalField->currentText() != number)
        m_FCNumericalField->setEditText(number);
    m_percentSlider->setValue(m_percentComplete);
    m_percentLabel->setText(KMCompletePercentStringTransformer().transformedValue(m_percentComplete).toString());
    m_loading = false;
}

// The last character decides, so typing over an existing letter replaces it: with B7 stored, "Bc"
// becomes C7 and the focus moves on to the number. An emptied box clears the priority silently and
// a lone non-letter clears it with a beep. In a longer text such as "B3" the extra character is
// dropped with a beep and the stored priority stays.
void PriorityPercentEditor::letterTextChanged(const QString &text)
{
    const QString last = lastCharacter(text);
    if (isLetter(last)) {
        const qint64 number = m_FCPriority && m_FCPriority->numericComponent() > 0 ? m_FCPriority->numericComponent() : 1;
        setFCPriority(KMCalFCPriority(last.toUpper(), number));
        // Needed even after the setter: typing "b" behind a stored B gives an equal priority, the
        // setter returns early, and the box would keep "Bb".
        m_FCPriorityField->setEditText(last.toUpper());
        m_FCNumericalField->setFocus(Qt::OtherFocusReason);
    } else if (text.size() < 2) {
        if (text.size() == 1)
            km::beep();
        m_FCPriorityField->setEditText(QString());
        setFCPriority(std::nullopt);
    } else {
        m_FCPriorityField->setEditText(text.left(1));
        km::beep();
    }
}

// A picked letter keeps the number on show, and picking C with no priority yet gives C1. A picked
// number is its row plus one, so row 11 is 12.
void PriorityPercentEditor::comboBoxSelectionDidChange(QComboBox *box, int index)
{
    const bool fromLetter = box == m_FCPriorityField;
    const QString letter = fromLetter ? m_FCPriorityField->itemText(index) : m_FCPriorityField->currentText();
    qint64 number = 1;
    if (m_FCPriority)
        number = fromLetter ? m_FCNumericalField->currentText().toInt() : index + 1;
    // An empty number box reads as 0 and is raised to the lowest number, 1.
    if (number < 1)
        number = 1;
    setFCPriority(KMCalFCPriority(letter, number));
    if (fromLetter)
        m_FCNumericalField->setFocus(Qt::OtherFocusReason);
}

bool PriorityPercentEditor::eventFilter(QObject *watched, QEvent *event)
{
    QLineEdit *letterEdit = m_FCPriorityField->lineEdit();
    QLineEdit *numberEdit = m_FCNumericalField->lineEdit();
    if (watched == m_FCNumericalField && event->type() == QEvent::FocusOut) {
        if (numberEdit->text().isEmpty() && !m_FCPriorityField->currentText().isEmpty())
            numberEdit->setText(QStringLiteral("1"));
        return SubEditorViewController::eventFilter(watched, event);
    }
    // Both boxes share the key handling below; other watched objects go to the base class.
    if (watched != letterEdit && watched != numberEdit)
        return SubEditorViewController::eventFilter(watched, event);
    auto *edit = static_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Deleting the last character in either box removes the whole letter-number priority, not
        // just that half, and returns to the letter box. The key is consumed because the setter's
        // refresh has emptied both boxes.
        if (key->key() == Qt::Key_Backspace && edit->text().size() == 1) {
            setFCPriority(std::nullopt);
            m_FCPriorityField->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Return closes the main editor and is consumed, so the combo box does not also act on it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            requestMainEditorToDismiss();
            return true;
        }
    }
    return SubEditorViewController::eventFilter(watched, event);
}
