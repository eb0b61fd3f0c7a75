#include "foundation/LVTokenGrowthField.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {
constexpr int kTokenSpacing = 4;
constexpr int kTokenMargin = 2;
constexpr int kMinimumTokenEditWidth = 80;
} // namespace

LVTokenGrowthField::LVTokenGrowthField(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("tokenEditLine"));
    m_edit->setFrame(false);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);

    m_model = new QStringListModel(this);
    m_completer = new QCompleter(m_model, this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(m_edit);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &text) {
        m_timer->stop();
        m_edit->setText(text);
        tokenizeEditText();
    });

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LVTokenGrowthField::requestCompletions);
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.trimmed().isEmpty()) {
            m_timer->stop();
            m_completer->popup()->hide();
            return;
        }
        m_timer->start(int(m_completionDelay * 1000));
    });
    contentChanged();
}

LVTokenGrowthField::~LVTokenGrowthField() = default;

void LVTokenGrowthField::setCompletionDelay(double seconds) { m_completionDelay = std::max(0.0, seconds); }

void LVTokenGrowthField::setPlaceholderString(const QString &text) { m_edit->setPlaceholderText(text); }

QString LVTokenGrowthField::placeholderString() const { return m_edit->placeholderText(); }

void LVTokenGrowthField::setEditable(bool editable)
{
    m_editable = editable;
    m_edit->setReadOnly(!editable);
    if (!editable) {
        m_timer->stop();
        m_completer->popup()->hide();
    }
}

void LVTokenGrowthField::setObjectValue(const QVariantList &tokens)
{
    m_tokens = tokens;
    rebuildChips();
}

QString LVTokenGrowthField::displayStringAt(int index) const
{
    if (index < 0 || index >= m_tokens.size())
        return {};
    const QVariant &object = m_tokens.at(index);
    if (m_delegate)
        if (const auto text = m_delegate->tokenFieldDisplayStringForRepresentedObject(const_cast<LVTokenGrowthField *>(this), object))
            return *text;
    return object.toString();
}

void LVTokenGrowthField::rebuildChips()
{
    // Later: a token's menu command may change the tokens while its chip is still handling the click.
    for (QToolButton *chip : std::as_const(m_chips)) {
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (int i = 0; i < m_tokens.size(); ++i) {
        auto *chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("token"));
        // Plain text: names and addresses come from other people's data.
        chip->setText(displayStringAt(i).replace(QLatin1Char('&'), QStringLiteral("&&")));
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setFocusPolicy(Qt::NoFocus);
        connect(chip, &QToolButton::clicked, this, [this, chip] {
            if (const int at = int(m_chips.indexOf(chip)); at >= 0)
                popUpMenuForTokenAt(at);
        });
        chip->show();
        m_chips.append(chip);
    }
    contentChanged();
}

QMenu *LVTokenGrowthField::popUpMenuForTokenAt(int index, bool exec)
{
    if (!m_delegate || index < 0 || index >= m_tokens.size())
        return nullptr;
    const QVariant object = m_tokens.at(index);
    if (!m_delegate->tokenFieldHasMenuForRepresentedObject(this, object))
        return nullptr;
    m_lastMenu.reset(m_delegate->tokenFieldMenuForRepresentedObject(this, object));
    if (!m_lastMenu)
        return nullptr;
    if (exec) {
        const QPoint at = index < m_chips.size() ? m_chips[index]->mapToGlobal(QPoint(0, m_chips[index]->height())) : mapToGlobal(QPoint());
        m_lastMenu->exec(at);
    }
    return m_lastMenu.get();
}

void LVTokenGrowthField::requestCompletions()
{
    if (!m_delegate || !m_editable)
        return;
    const QString text = m_edit->text();
    if (text.trimmed().isEmpty())
        return;
    int selected = -1;
    const std::optional<QStringList> completions =
        m_delegate->tokenFieldCompletionsForSubstring(this, text, int(m_tokens.size()), &selected);
    m_model->setStringList(completions.value_or(QStringList()));
    if (!completions || completions->isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->complete();
    if (selected >= 0 && selected < completions->size())
        m_completer->popup()->setCurrentIndex(m_model->index(selected));
    else
        m_completer->popup()->setCurrentIndex(QModelIndex());
}

void LVTokenGrowthField::tokenizeEditText()
{
    const QString text = m_edit->text().trimmed();
    m_edit->clear();
    m_timer->stop();
    m_completer->popup()->hide();
    if (text.isEmpty() || !m_editable)
        return;
    insertToken(m_delegate ? m_delegate->tokenFieldRepresentedObjectForEditingString(this, text) : QVariant(text));
}

void LVTokenGrowthField::insertToken(const QVariant &object)
{
    if (!object.isValid())
        return;
    m_tokens.append(object);
    rebuildChips();
    emit tokensChanged();
}

void LVTokenGrowthField::removeTokenAt(int index)
{
    if (index < 0 || index >= m_tokens.size())
        return;
    m_tokens.removeAt(index);
    rebuildChips();
    emit tokensChanged();
}

bool LVTokenGrowthField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress && m_editable) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Comma:
            if (!m_edit->text().trimmed().isEmpty()) {
                tokenizeEditText();
                return true;
            }
            return key->key() == Qt::Key_Comma;
        case Qt::Key_Backspace:
            if (m_edit->text().isEmpty() && !m_tokens.isEmpty()) {
                removeTokenAt(int(m_tokens.size()) - 1);
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // The completion list taking the focus is not the end of editing.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && !m_completer->popup()->isVisible())
            tokenizeEditText();
    }
    return QWidget::eventFilter(watched, event);
}

int LVTokenGrowthField::layoutRows(int width, bool apply) const
{
    const int inner = std::max(1, width - 2 * kTokenMargin);
    // Every row is as tall as the edit line; chips take that height.
    const int rowHeight = m_edit->sizeHint().height();
    int x = 0, y = 0;
    for (QToolButton *chip : m_chips) {
        const int w = std::min(inner, chip->sizeHint().width());
        if (x > 0 && x + w > inner) {
            x = 0;
            y += rowHeight + kTokenSpacing;
        }
        if (apply)
            chip->setGeometry(kTokenMargin + x, kTokenMargin + y, w, rowHeight);
        x += w + kTokenSpacing;
    }
    if (x > 0 && inner - x < kMinimumTokenEditWidth) {
        x = 0;
        y += rowHeight + kTokenSpacing;
    }
    if (apply)
        m_edit->setGeometry(kTokenMargin + x, kTokenMargin + y, inner - x, rowHeight);
    return y + rowHeight + 2 * kTokenMargin;
}

int LVTokenGrowthField::heightForWidth(int width) const { return layoutRows(width, false); }

QSize LVTokenGrowthField::sizeHint() const
{
    const int w = width() > 0 ? width() : 200;
    return {w, heightForWidth(w)};
}

QSize LVTokenGrowthField::minimumSizeHint() const { return {kMinimumTokenEditWidth, heightForWidth(width() > 0 ? width() : 200)}; }

void LVTokenGrowthField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRows(width(), true);
}

void LVTokenGrowthField::contentChanged()
{
    layoutRows(width(), true);
    updateGeometry();
}
