#include "editors/KMDTextFieldWithAutocomplete.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kImageSide = 16;
constexpr int kTextInset = 4;

} // namespace

// ---- rows ----

std::pair<QString, QString> QACAutocompleteTableRowView::linesOfTitle(const QString &title)
{
    const qsizetype comma = title.indexOf(QStringLiteral(", "));
    if (comma < 0)
        return {title, QString()};
    return {title.left(comma), title.mid(comma + 2)};
}

QFont QACAutocompleteTableRowView::boldFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

QFont QACAutocompleteTableRowView::regularFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(12);
    return f;
}

QSize QACAutocompleteTableRowView::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto [first, second] = linesOfTitle(index.data(Qt::DisplayRole).toString());
    const QFontMetrics bold(boldFont()), regular(regularFont());
    const int height = second.isNull() ? regular.height() : bold.height() + regular.height();
    return QSize(KMDTextFieldWithAutocomplete::kListWidth, std::max(height, kImageSide) + 2);
}

void QACAutocompleteTableRowView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        const QRectF r = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = option.palette.color(QPalette::Active, QPalette::Highlight);
        painter->setPen(fill);
        painter->setBrush(fill);
        painter->drawRect(r);
    }
    QRect text = option.rect.adjusted(kTextInset, 1, -kTextInset, -1);
    if (!image.isNull()) {
        const QRect imageRect(text.left(), text.top() + (text.height() - kImageSide) / 2, kImageSide, kImageSide);
        image.paint(painter, imageRect);
        text.setLeft(imageRect.right() + kTextInset);
    }
    // Plain text only: the titles come from outside (contacts, places).
    const QColor ink = selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::black);
    painter->setPen(ink);
    const auto [first, second] = linesOfTitle(index.data(Qt::DisplayRole).toString());
    if (second.isNull()) {
        painter->setFont(regularFont());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(regularFont()).elidedText(first, Qt::ElideRight, text.width()));
    } else {
        const QFontMetrics bold(boldFont());
        painter->setFont(boldFont());
        painter->drawText(QRect(text.left(), text.top(), text.width(), bold.height()), Qt::AlignLeft | Qt::TextSingleLine,
                          bold.elidedText(first, Qt::ElideRight, text.width()));
        painter->setFont(regularFont());
        painter->drawText(QRect(text.left(), text.top() + bold.height(), text.width(), text.height() - bold.height()),
                          Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(regularFont()).elidedText(second, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

// ---- field ----

KMDTextFieldWithAutocomplete::KMDTextFieldWithAutocomplete(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString now = toPlainText();
        if (now == m_lastText)
            return;
        m_lastText = now;
        if (!m_settingText)
            emit textEdited(now);
    });
    m_focusPolicy = focusPolicy();
    // A tool-tip window: shown without taking the activation or the focus from the field.
    m_window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setObjectName(QStringLiteral("autocompleteWindow"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(m_window);
    m_list->setObjectName(QStringLiteral("autocompleteTableView"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(0);
    m_list->setMinimumSize(0, 0);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows = new QACAutocompleteTableRowView(m_list);
    m_list->setItemDelegate(m_rows);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this] { _selectRow(); });
}

KMDTextFieldWithAutocomplete::~KMDTextFieldWithAutocomplete()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    delete m_window;
}

void KMDTextFieldWithAutocomplete::setAutocompleteImage(const QIcon &image)
{
    m_image = image;
    m_rows->image = image;
}

bool KMDTextFieldWithAutocomplete::isCompletionListShown() const { return m_window && m_window->isVisible(); }

void KMDTextFieldWithAutocomplete::keyReleaseEvent(QKeyEvent *event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return;
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return;
    m_clearListWithNextResults = true;
    m_acceptBatches = true;
    if (m_delegate)
        m_delegate->beginAutoCompleteForTextField(this);
}

void KMDTextFieldWithAutocomplete::completeWithItemsAndTitles(const QVariantList &items, const QStringList &titles)
{
    if (!m_acceptBatches)
        return;
    const qsizetype n = std::min<qsizetype>({items.size(), titles.size(), kMaximumBatch});
    if (m_clearListWithNextResults) {
        m_items.clear();
        m_titles.clear();
        m_clearListWithNextResults = false;
    }
    m_items += items.mid(0, n);
    m_titles += titles.mid(0, n);
    m_list->clear();
    m_list->addItems(m_titles);
    if (m_items.isEmpty()) {
        m_window->hide();
        return;
    }
    showList();
}

void KMDTextFieldWithAutocomplete::showList()
{
    int height = 0;
    const int visible = std::min<int>(int(m_titles.size()), kMaximumVisibleRows);
    for (int i = 0; i < visible; ++i)
        height += m_list->sizeHintForRow(i);
    height += 2 * m_list->frameWidth();
    m_window->setFixedSize(kListWidth, height);
    if (QWidget *w = window(); w && w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    m_window->move(mapToGlobal(QPoint(0, this->height())));
    m_window->show();
}

void KMDTextFieldWithAutocomplete::moveSelection(int step)
{
    const int count = m_list->count();
    if (count == 0)
        return;
    int row = m_list->currentRow();
    if (row < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected())
        row = step > 0 ? 0 : count - 1;
    else
        row = std::clamp(row + step, 0, count - 1);
    m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row));
}

bool KMDTextFieldWithAutocomplete::event(QEvent *event)
{
    // Tab picks the selected row and still moves the focus on.
    if (event->type() == QEvent::KeyPress && m_delegate && isCompletionListShown()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab)
            _selectRow();
    }
    return QPlainTextEdit::event(event);
}

void KMDTextFieldWithAutocomplete::keyPressEvent(QKeyEvent *event)
{
    if (m_delegate) {
        const bool shown = isCompletionListShown();
        switch (event->key()) {
        case Qt::Key_Backspace:
            dismissMe();
            break;
        case Qt::Key_Escape:
            if (shown) {
                dismissMe();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Down:
        case Qt::Key_Up:
            if (shown) {
                moveSelection(event->key() == Qt::Key_Down ? 1 : -1);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (shown) {
                _selectRow();
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    // A break never enters the text: Return and Enter go on to the field's parents.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void KMDTextFieldWithAutocomplete::_selectRow()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_items.size() || !m_list->currentItem() || !m_list->currentItem()->isSelected())
        return;
    selectCompletionAtRow(row);
}

void KMDTextFieldWithAutocomplete::selectCompletionAtRow(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    const QVariant item = m_items.at(row);
    dismissMe();
    if (m_delegate)
        m_delegate->textFieldSelectedObject(this, item);
}

void KMDTextFieldWithAutocomplete::dismissMe()
{
    m_acceptBatches = false;
    m_items.clear();
    m_titles.clear();
    m_list->clear();
    if (m_window)
        m_window->hide();
}

void KMDTextFieldWithAutocomplete::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The list's own window taking the activation (a platform that activates tool windows) is
    // not the end of editing.
    if (QApplication::activeWindow() == m_window)
        return;
    if (isCompletionListShown() || !m_items.isEmpty())
        dismissMe();
}

bool KMDTextFieldWithAutocomplete::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) &&
        QApplication::activeWindow() != m_window)
        dismissMe();
    return QPlainTextEdit::eventFilter(watched, event);
}

void KMDTextFieldWithAutocomplete::setRefusesFirstResponder(bool refuse)
{
    if (refuse) {
        if (focusPolicy() != Qt::NoFocus)
            m_focusPolicy = focusPolicy();
        setFocusPolicy(Qt::NoFocus);
    } else {
        setFocusPolicy(m_focusPolicy);
    }
}

QString KMDTextFieldWithAutocomplete::oneParagraph(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029), QChar(u'\v'), QChar(u'\f')})
        out.replace(c, QChar(u' '));
    return out;
}

void KMDTextFieldWithAutocomplete::setText(const QString &text)
{
    const QString clean = oneParagraph(text);
    if (clean == toPlainText())
        return;
    m_settingText = true;
    setPlainText(clean);
    m_settingText = false;
    moveCursor(QTextCursor::End);
}

bool KMDTextFieldWithAutocomplete::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void KMDTextFieldWithAutocomplete::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    // Pasted rich text arrives as its plain text, in one paragraph.
    insertPlainText(oneParagraph(source->text()));
}

int KMDTextFieldWithAutocomplete::oneLineHeight() const
{
    const QMarginsF m = contentsMargins();
    return QFontMetrics(font()).lineSpacing() + int(2 * document()->documentMargin()) + int(m.top() + m.bottom());
}

QSize KMDTextFieldWithAutocomplete::sizeHint() const
{
    return QSize(QPlainTextEdit::sizeHint().width(), oneLineHeight());
}

QSize KMDTextFieldWithAutocomplete::minimumSizeHint() const
{
    return QSize(QPlainTextEdit::minimumSizeHint().width(), oneLineHeight());
}
