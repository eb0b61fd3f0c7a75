/*
 * Shows a list of values as a flow of buttons with one line edit among them, and turns typed text
 * into values. Key presses reach handleKey() through the line's event(), while focus loss and
 * double clicks arrive through the event filter; both lead to tokenizeEditText() or
 * beginEditingTokenAt(). These change m_tokens and then call rebuildChips(), which makes one
 * button per token, so an index means the same in both lists. m_editing decides where the line
 * stands: at that token's place, or after the last token when it is -1. Layout is done by hand in
 * layoutRows(), which serves both for measuring and for placing.
 */
#include "foundation/TokenField.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolButton>
#include <algorithm>
#include <functional>

namespace {
constexpr int kSpacing = 4;

// The completion list hands the keys it does not use straight to the line's event(), past any
// event filter: the field's keys are handled there.
class TokenEditLine : public QLineEdit {
public:
    TokenEditLine(QWidget *parent, std::function<bool(const QKeyEvent *)> keys) : QLineEdit(parent), m_keys(std::move(keys)) {}

protected:
    bool event(QEvent *event) override
    {
        // QWidget turns Tab into a focus move inside event(), so a keyPressEvent() override would
        // come too late for it. A key the callback declines goes on to the normal line handling.
        if (event->type() == QEvent::KeyPress && m_keys(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }

private:
    std::function<bool(const QKeyEvent *)> m_keys;
};

// Left free on each side of the content; kSpacing separates neighbours in a row as well as the
// rows.
constexpr int kMargin = 2;
constexpr int kMinimumEditWidth = 80;
} // namespace

TokenField::TokenField(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_edit = new TokenEditLine(this, [this](const QKeyEvent *key) { return handleKey(key->key(), key->modifiers()); });
    m_edit->setObjectName(QStringLiteral("tokenEditLine"));
    m_edit->setFrame(false);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);

    m_model = new QStringListModel(this);
    m_completer = new QCompleter(m_model, this);
    // The popup shows the delegate's list as given; QCompleter does no matching of its own.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // Attached by setWidget() and not by QLineEdit::setCompleter(), so the line does not drive the
    // completer by itself: requestCompletions() decides when the list opens.
    m_completer->setWidget(m_edit);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &text) {
        m_edit->setText(text);
        tokenizeEditText();
    });
    // Only a line edited in place has a width that depends on its text; at the end it fills the
    // rest of the row, so typing there needs no new layout.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (m_editing >= 0)
            contentChanged();
    });
    // textEdited comes from the user's typing alone, so the setText() and clear() calls in this
    // class neither drop the selection nor ask for completions.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        selectToken(-1);
        requestCompletions();
    });
    contentChanged();
}

// The line is a child, deleted by the QWidget destructor when the members of this class are
// already gone.
TokenField::~TokenField()
{
    // The line loses the focus while the children go: no token is made then.
    m_edit->removeEventFilter(this);
}

void TokenField::setPlaceholderString(const QString &text) { m_edit->setPlaceholderText(text); }

void TokenField::setObjectValue(const QVariantList &tokens)
{
    m_tokens = tokens;
    m_editing = -1;
    m_selected = -1;
    rebuildChips();
}

QString TokenField::displayStringAt(int index) const
{
    if (index < 0 || index >= m_tokens.size())
        return {};
    const QVariant &object = m_tokens.at(index);
    // Only an absent answer falls back to the object's own string; an empty string from the
    // delegate is shown as it is.
    if (m_delegate)
        if (const auto text = m_delegate->tokenFieldDisplayStringForRepresentedObject(const_cast<TokenField *>(this), object))
            return *text;
    return object.toString();
}

void TokenField::requestCompletions()
{
    const QString text = m_edit->text();
    if (!m_delegate || text.trimmed().isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    int selected = -1;
    const std::optional<QStringList> completions =
        m_delegate->tokenFieldCompletionsForSubstring(this, text, editPosition(), &selected);
    m_model->setStringList(completions.value_or(QStringList()));
    if (!completions || completions->isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->complete();
    m_completer->popup()->setCurrentIndex(selected >= 0 && selected < completions->size() ? m_model->index(selected)
                                                                                         : QModelIndex());
}

// Takes the text out of the line and puts the resulting objects at its position. True means that
// text or an edit was finished, even if the delegate accepted nothing.
bool TokenField::tokenizeEditText()
{
    const QString text = m_edit->text().trimmed();
    // Read before m_editing is reset, since editPosition() depends on it.
    const int at = editPosition();
    const bool editing = m_editing >= 0;
    m_edit->clear();
    m_completer->popup()->hide();
    if (text.isEmpty() && !editing)
        return false;
    m_editing = -1;
    // The edited token goes first and its replacements take its index: with a, b, c and b being
    // edited, an answer of x and y gives a, x, y, c. Empty or refused text simply removes the
    // token.
    if (editing)
        m_tokens.removeAt(at);
    QVariantList objects;
    if (!text.isEmpty()) {
        // An invalid QVariant means that the text makes no token; the delegate is then not asked
        // what to add.
        const QVariant object = m_delegate ? m_delegate->tokenFieldRepresentedObjectForEditingString(this, text) : QVariant(text);
        if (object.isValid())
            objects << object;
        if (m_delegate && !objects.isEmpty())
            objects = m_delegate->tokenFieldShouldAddObjectsAtIndex(this, objects, at);
        for (int i = 0; i < objects.size(); ++i)
            m_tokens.insert(at + i, objects.at(i));
    }
    rebuildChips();
    // A finished edit is announced even if it left nothing behind, because the old token is gone.
    if (editing || !objects.isEmpty())
        emit tokensChanged();
    return true;
}

bool TokenField::beginEditingTokenAt(int index)
{
    if (!m_delegate || index < 0 || index >= m_tokens.size())
        return false;
    // Asked before anything changes, so a token that cannot be edited leaves the typed text and
    // the present editing alone.
    const std::optional<QString> text = m_delegate->tokenFieldEditingStringForRepresentedObject(this, m_tokens.at(index));
    if (!text)
        return false;
    // Text typed at the end becomes a token first.
    if (m_editing < 0 && !m_edit->text().trimmed().isEmpty()) {
        tokenizeEditText();
        if (index >= m_tokens.size())
            return false;
    } else if (m_editing >= 0 && m_editing != index) {
        tokenizeEditText();
        if (index >= m_tokens.size())
            return false;
    }
    m_selected = -1;
    // Set before rebuildChips(), which hides the button of the edited token, and before setText(),
    // so that the line is already measured as standing in place.
    m_editing = index;
    m_edit->setText(*text);
    rebuildChips();
    m_edit->setFocus(Qt::OtherFocusReason);
    return true;
}

void TokenField::selectToken(int index)
{
    index = index >= 0 && index < m_tokens.size() ? index : -1;
    if (index == m_selected)
        return;
    // An index of -1 matches no button, so clearing the selection unchecks them all.
    m_selected = index;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == m_selected);
}

void TokenField::removeTokenAt(int index)
{
    if (index < 0 || index >= m_tokens.size())
        return;
    m_tokens.removeAt(index);
    // The later tokens have moved down by one, so keeping the index would select the next token
    // unasked.
    m_selected = -1;
    rebuildChips();
    emit tokensChanged();
}

// True means the key is used up; false passes it on to the line edit and from there to the usual
// handling.
bool TokenField::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool pending = !m_edit->text().trimmed().isEmpty();
    // A completion chosen in the open list is taken by the list itself.
    const bool choosing = m_completer->popup()->isVisible() && m_completer->popup()->currentIndex().isValid();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (choosing)
            return false;
        // Return on an emptied in-place edit counts too, and removes that token.
        if (pending || m_editing >= 0) {
            tokenizeEditText();
            return true;
        }
        if (m_selected >= 0)
            return beginEditingTokenAt(m_selected);
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The focus moves on as usual.
        if (!choosing)
            tokenizeEditText();
        // The focus loss that follows finds the line empty and no edit open, so tokenizeEditText()
        // returns early and nothing is announced twice.
        return false;
    case Qt::Key_Comma:
        if (pending)
            tokenizeEditText();
        // A plain comma is swallowed even with nothing typed, so it does not end up in the text;
        // with Ctrl, Alt or Meta it is passed on.
        return plain;
    case Qt::Key_Escape:
        if (m_editing < 0)
            return false;
        // m_tokens still holds the token during an edit, so dropping the index and the text
        // restores it unchanged, with no signal.
        m_editing = -1;
        m_edit->clear();
        rebuildChips();
        return true;
    default:
        break;
    }
    // From here on keys act on tokens, and only with the caret at the very start, no text selected
    // and no edit in place; otherwise they edit the text.
    if (m_editing >= 0 || m_edit->cursorPosition() != 0 || m_edit->hasSelectedText())
        return false;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (m_selected >= 0) {
            removeTokenAt(m_selected);
            return true;
        }
        // The first Backspace only selects the last token and the next one removes it. Delete has
        // no such first step and goes to the line.
        if (key == Qt::Key_Backspace && !m_tokens.isEmpty()) {
            selectToken(int(m_tokens.size()) - 1);
            return true;
        }
        return false;
    case Qt::Key_Left:
        if (m_tokens.isEmpty())
            return false;
        // With three tokens, repeated presses select 2, 1, 0 and then stay at 0.
        selectToken(m_selected < 0 ? int(m_tokens.size()) - 1 : std::max(0, m_selected - 1));
        return true;
    case Qt::Key_Right:
        if (m_selected < 0)
            return false;
        // Past the last token the caret is back in the edit line.
        selectToken(m_selected + 1 < m_tokens.size() ? m_selected + 1 : -1);
        return true;
    default:
        return false;
    }
}

bool TokenField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // Neither the completion list taking the focus nor the window going inactive (or closing)
        // ends the editing.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !m_completer->popup()->isVisible())
            tokenizeEditText();
        selectToken(-1);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // The cast gives null for the line edit, and a button already replaced is no longer in
        // m_chips; both yield -1 and fall through to the normal handling.
        if (const int at = int(m_chips.indexOf(qobject_cast<QToolButton *>(watched))); at >= 0) {
            beginEditingTokenAt(at);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TokenField::rebuildChips()
{
    // Later: the chip that was clicked may still be handling its event.
    for (QToolButton *chip : std::as_const(m_chips)) {
        // Deletion waits for the event loop, so the old button is hidden at once to keep it from
        // showing among the new ones.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (int i = 0; i < m_tokens.size(); ++i) {
        auto *chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("token"));
        // Plain text: titles come from other people's data.
        chip->setText(displayStringAt(i).replace(QLatin1Char('&'), QStringLiteral("&&")));
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setCheckable(true);
        chip->setChecked(i == m_selected);
        // A click must not take the focus from the line, as that focus loss would turn half-typed
        // text into a token.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->installEventFilter(this);
        connect(chip, &QToolButton::clicked, this, [this, chip] {
            selectToken(int(m_chips.indexOf(chip)));
            // The line needs the focus for Backspace and the arrow keys to reach handleKey() and
            // act on the selected token.
            m_edit->setFocus(Qt::MouseFocusReason);
        });
        // The edited token keeps its hidden button, so that m_chips and m_tokens stay index for
        // index. The others need showing explicitly, as a child added to a visible parent starts
        // hidden.
        chip->setVisible(i != m_editing);
        m_chips.append(chip);
    }
    contentChanged();
}

// Walks the widgets from left to right, wrapping as needed. Without apply nothing is moved, so
// heightForWidth() gets its answer from the same arithmetic as the real placement.
int TokenField::layoutRows(int width, bool apply) const
{
    const int inner = std::max(1, width - 2 * kMargin);
    const int rowHeight = m_edit->sizeHint().height();
    const int editAt = editPosition();
    const bool editingInPlace = m_editing >= 0;
    int x = 0, y = 0;
    auto place = [&](QWidget *widget, int w) {
        // With x at 0 the widget stays, as a new row would offer no more room.
        if (x > 0 && x + w > inner) {
            x = 0;
            y += rowHeight + kSpacing;
        }
        if (apply)
            widget->setGeometry(kMargin + x, kMargin + y, w, rowHeight);
        x += w + kSpacing;
    };
    auto placeEdit = [&] {
        if (editingInPlace) {
            const int w = std::clamp(m_edit->fontMetrics().horizontalAdvance(m_edit->text()) + 16, kMinimumEditWidth, inner);
            place(m_edit, w);
            return;
        }
        // At the end the line takes what is left of the row. For width 200, inner is 196; two
        // buttons of 90 leave x at 188, and the remaining 8 are too few, so the line gets a row of
        // its own.
        if (x > 0 && inner - x < kMinimumEditWidth) {
            x = 0;
            y += rowHeight + kSpacing;
        }
        if (apply)
            m_edit->setGeometry(kMargin + x, kMargin + y, inner - x, rowHeight);
    };
    for (int i = 0; i < m_chips.size(); ++i) {
        // The line takes the place of the edited token's hidden button.
        if (i == editAt) {
            placeEdit();
            continue;
        }
        place(m_chips[i], std::min(inner, m_chips[i]->sizeHint().width()));
    }
    if (editAt >= m_chips.size())
        placeEdit();
    // y is the top of the last row; with rows of 20, two rows give 24 + 20 + 4 = 48.
    return y + rowHeight + 2 * kMargin;
}

int TokenField::heightForWidth(int width) const { return layoutRows(width, false); }

QSize TokenField::sizeHint() const
{
    // The height depends on the width, so the hint is worked out for the present width, or for 200
    // while there is none.
    const int w = width() > 0 ? width() : 200;
    return {w, heightForWidth(w)};
}

QSize TokenField::minimumSizeHint() const { return {kMinimumEditWidth, heightForWidth(width() > 0 ? width() : 200)}; }

void TokenField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No QLayout manages the children, so each resize has to place them again.
    layoutRows(width(), true);
}

void TokenField::contentChanged()
{
    // Places the children at the present width first; updateGeometry() then tells the parent
    // layout that the height may have changed, and a resize from there comes back through
    // resizeEvent().
    layoutRows(width(), true);
    updateGeometry();
}
