/*
 * Builds the zone panel's widgets on demand, puts them in a fresh FrameTrackingWindow and reports
 * the outcome to the delegate. Typed text passes through textEdited(), which completes it from the
 * data source and keeps the combo box's index in step with the line. OK, Cancel, Return and Escape
 * end in okButtonPressed() or cancelButtonPressed(), which call the delegate first and orderOut()
 * last. A combo box row doubles as an index into _allTimeZoneInfo(), so both must keep the same
 * order.
 */
#include "editors/ManualTimeZonePicker.h"

#include "editors/ComboBoxTimeZoneDataSource.h"
#include "editors/ExpandedDatePicker.h"
#include "platform/base/KMLocalizedString.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kViewSize(330, 82);
}

ManualTimeZonePicker::ManualTimeZonePicker(const QString &nibName, QObject *parent)
    : QObject(parent), m_dataSource(std::make_unique<ComboBoxTimeZoneDataSource>(false)), m_nibName(nibName)
{
}

ManualTimeZonePicker::~ManualTimeZonePicker()
{
    // The view goes now, also from a window that is still waiting to be deleted: its combo box
    // reads the data source, which goes with this object.
    delete m_view.data();
    delete m_containingWindow.data();
}

FrameTrackingWindow *ManualTimeZonePicker::containingWindow() const { return m_containingWindow; }

// The view becomes a child of the window in show() and is destroyed with it after orderOut(). The
// QPointer is null from then on, so the next call builds a new one. If show() comes before that
// deletion, the layout moves the living view into the new window.
QWidget *ManualTimeZonePicker::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

void ManualTimeZonePicker::loadView()
{
    auto *v = new QWidget;
    v->setObjectName(m_nibName);
    v->setAttribute(Qt::WA_StyledBackground);
    v->setAutoFillBackground(true);
    v->setFixedSize(kViewSize);
    auto *layout = new QVBoxLayout(v);
    layout->setContentsMargins(12, 12, 12, 10);
    m_timeZoneComboBox = new QComboBox(v);
    m_timeZoneComboBox->setObjectName(QStringLiteral("timeZoneComboBox"));
    m_timeZoneComboBox->setEditable(true);
    // Return must not add the typed text as a row of its own.
    m_timeZoneComboBox->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(m_timeZoneComboBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(KMLocalizedString(QStringLiteral("Cancel")), v);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(KMLocalizedString(QStringLiteral("OK")), v);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    connect(m_okButton, &QPushButton::clicked, this, [this] { okButtonPressed(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });
    m_view = v;
    // Runs last, as it needs the combo box made above.
    awakeFromNib();
}

void ManualTimeZonePicker::awakeFromNib()
{
    QComboBox *box = m_timeZoneComboBox;
    Q_ASSERT(box); // the nib's outlet
    box->setModel(m_dataSource.get());
    box->setItemDelegate(new TimeZoneEntryDelegate(m_dataSource.get(), box));
    // Completion is ours: Qt's inline completer keeps the typed letters' case, and the completed
    // text must be found again by the exact lookup for the selection to follow it.
    box->setCompleter(nullptr);
    // setModel() has already selected a first row, so the index is set in any case: -1 clears that
    // choice when there is no zone to preselect or its name isn't in the list.
    int preselected = -1;
    if (m_timeZoneToPreselect) {
        const QString name = m_timeZoneToPreselect->name();
        const QList<TimeZoneInfo> &all = m_dataSource->_allTimeZoneInfo();
        for (int i = 0; i < all.size() && preselected < 0; ++i)
            if (all[i].timeZoneName == name)
                preselected = i;
    }
    box->setCurrentIndex(preselected);
    // textEdited fires for the user's edits and not for setText(), so the handler can rewrite the
    // line without calling itself.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { textEdited(text); });
    for (QObject *o : std::initializer_list<QObject *>{box, box->lineEdit()})
        o->installEventFilter(this);
}

// Completes only when the text has grown and the cursor is at its end. With "Eu" typed and
// "Europe/Berlin" as the completion, the 11 characters from position 2 are shown selected, so the
// next letter replaces them. Backspace deletes that selection and leaves "Eu", which is no longer
// than m_typed, so the completion doesn't come straight back.
void ManualTimeZonePicker::textEdited(const QString &text)
{
    QLineEdit *edit = m_timeZoneComboBox->lineEdit();
    const bool typedOn = text.size() > m_typed.size() && edit->cursorPosition() == text.size();
    // Holds what was typed, without the completion; otherwise the next letter would look like a
    // shortening.
    m_typed = text;
    const std::optional<QString> completed = typedOn && !text.isEmpty() ? m_dataSource->comboBoxCompletedString(text)
                                                                         : std::nullopt;
    const QString shown = completed.value_or(text);
    // Selecting an entry rewrites the line: the typed text and its completion are put back after.
    m_timeZoneComboBox->setCurrentIndex(m_dataSource->comboBoxIndexOfItemWithStringValue(shown));
    edit->setText(shown);
    if (completed)
        edit->setSelection(int(text.size()), int(shown.size() - text.size()));
    else
        edit->setCursorPosition(int(text.size()));
}

// Brings the index in line with the text before OK reads it. Changing the index rewrites the line,
// so the text is put back.
void ManualTimeZonePicker::selectEntryOfText()
{
    const QString text = m_timeZoneComboBox->lineEdit()->text();
    const int index = m_dataSource->comboBoxIndexOfItemWithStringValue(text);
    if (index != m_timeZoneComboBox->currentIndex()) {
        m_timeZoneComboBox->setCurrentIndex(index);
        m_timeZoneComboBox->lineEdit()->setText(text);
    }
}

void ManualTimeZonePicker::show()
{
    QWidget *content = view();
    const QSize size = content->size();
    auto *window = new FrameTrackingWindow;
    window->setObjectName(QStringLiteral("manualTimeZonePickerWindow"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->resize(size);
    window->installEventFilter(this);
    if (m_windowToFrameTrack)
        window->automaticallyTrackFrameWithWindow(m_windowToFrameTrack);
    // The centre becomes a top left corner: for the 330 by 82 view, (500, 400) gives (335, 359).
    window->setFrameTopLeftPoint(m_center - QPoint(size.width() / 2, size.height() / 2));
    window->show();
    window->raise();
    window->activateWindow();
    m_timeZoneComboBox->setFocus(Qt::OtherFocusReason);
    // Until this is set, eventFilter() lets keys pass and orderOut() does nothing.
    m_containingWindow = window;
}

// Text that matches no row, or a name that gives no zone, is reported as a cancel, so the delegate
// hears of one outcome either way.
void ManualTimeZonePicker::okButtonPressed()
{
    selectEntryOfText();
    const int index = m_timeZoneComboBox ? m_timeZoneComboBox->currentIndex() : -1;
    const QList<TimeZoneInfo> &all = m_dataSource->_allTimeZoneInfo();
    std::optional<km::TimeZone> zone;
    if (index >= 0 && index < all.size())
        zone = km::TimeZone::named(all[index].timeZoneName);
    if (m_delegate) {
        if (zone)
            m_delegate->didSelectWithTimeZone(*zone, this);
        else
            m_delegate->didCancelManualTimePicker();
    }
    orderOut();
}

void ManualTimeZonePicker::cancelButtonPressed()
{
    if (m_delegate)
        m_delegate->didCancelManualTimePicker();
    orderOut();
}

// The window is deleted later because the call may come from a click or key event of a widget
// inside it. Clearing the pointer at once makes a second call, for instance from the delegate,
// harmless.
void ManualTimeZonePicker::orderOut()
{
    if (!m_containingWindow)
        return;
    m_containingWindow->hide();
    m_containingWindow->deleteLater();
    m_containingWindow.clear();
}

// Returning true keeps a handled key from the combo box and its line, which would otherwise act on
// it as well.
bool ManualTimeZonePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_containingWindow) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            okButtonPressed();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancelButtonPressed();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
