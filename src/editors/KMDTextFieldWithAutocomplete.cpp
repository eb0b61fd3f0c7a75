/*
 * Runs a one-line text field that offers a list of completions supplied by a delegate. Releasing a
 * typing key asks the delegate for results, which come back in batches through
 * completeWithItemsAndTitles and are shown in a QCompleter popup. Items and titles are kept as
 * parallel lists, so a row number finds the object to hand back when the user picks it. One flag
 * decides whether batches are still welcome and another whether the next batch replaces the rows
 * or adds to them. Picking, Escape, Backspace, loss of focus and a deactivated window all end in
 * dismissMe, which empties the list and turns late batches away.
 */
#include "editors/KMDTextFieldWithAutocomplete.h"

#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Also the least content height of a row, so that an icon fits beside a single line of text.
constexpr int kImageSide = 16;
constexpr int kTextInset = 4;

} // namespace

// ---- rows ----

std::pair<QString, QString> QACAutocompleteTableRowView::linesOfTitle(const QString &title)
{
    // Splits at the first comma followed by a space: "Cafe, Main Street, Town" gives "Cafe" and
    // "Main Street, Town". Without one the second part is a null string, which sizeHint and paint
    // test to choose the one-line layout.
    const qsizetype comma = title.indexOf(QStringLiteral(", "));
    if (comma < 0)
        return {title, QString()};
    return {title.left(comma), title.mid(comma + 2)};
}

QFont QACAutocompleteTableRowView::boldFont()
{
    // sizeHint measures with the same two fonts that paint draws with. A size changed in just one
    // of those places would clip the rows or leave gaps.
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
    // A single line uses the regular font alone. With heights of 16 for bold and 15 for regular,
    // two lines need 31 and one line is raised to the icon's 16; the 2 added below make 33 and 18,
    // and paint takes them back as one pixel at the top and bottom.
    const int height = second.isNull() ? regular.height() : bold.height() + regular.height();
    return QSize(KMDTextFieldWithAutocomplete::kListWidth, std::max(height, kImageSide) + 2);
}

void QACAutocompleteTableRowView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        // The half-pixel inset keeps the one-pixel outline inside the cell, where it would
        // otherwise straddle the edge into the neighbouring rows.
        const QRectF r = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // Read from the Active group whatever state the option reports, so the chosen row looks
        // the same although the popup itself does not take the focus.
        const QColor fill = option.palette.color(QPalette::Active, QPalette::Highlight);
        painter->setPen(fill);
        painter->setBrush(fill);
        painter->drawRect(r);
    }
    QRect text = option.rect.adjusted(kTextInset, 1, -kTextInset, -1);
    if (!image.isNull()) {
        // Centres the icon vertically: in a text area 31 high it starts (31 - 16) / 2 = 7 pixels
        // down. With the row at x = 0 it covers 4 to 19, and the text then begins at 19 + 4 = 23.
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
        // The second line gets the height left under the bold one. Both lines are elided to the
        // width that remains beside the icon.
        painter->drawText(QRect(text.left(), text.top() + bold.height(), text.width(), text.height() - bold.height()),
                          Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(regularFont()).elidedText(second, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

// ---- field ----

KMDTextFieldWithAutocomplete::KMDTextFieldWithAutocomplete(QWidget *parent) : QPlainTextEdit(parent)
{
    // Together these settings make a multi-line editor behave as a single line: Tab leaves the
    // field, nothing wraps or shows a scroll bar, and the fixed vertical policy holds it to the
    // height from sizeHint.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged can also fire when the characters stay the same, hence the comparison.
        // m_lastText is updated during setText too, so the next edit is compared with the text
        // really shown; just the signal is held back.
        const QString now = toPlainText();
        if (now == m_lastText)
            return;
        m_lastText = now;
        if (!m_settingText)
            emit textEdited(now);
    });
    // Remembered from the start, so that setRefusesFirstResponder(false) has a policy to restore
    // even if nothing was refused before.
    m_focusPolicy = focusPolicy();
    // The list: a completer's popup over our titles, every row shown (no filtering by the text).
    m_model = new QStringListModel(this);
    m_completer = new QCompleter(m_model, this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(kMaximumVisibleRows);
    m_completer->setWrapAround(false);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("autocompleteTableView"));
    // The completer makes the popup refuse the focus and proxies it to the field: a focus policy
    // set on the popup afterwards would land on the field.
    m_completer->setPopup(m_list);
    m_completer->setWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(0);
    m_list->setMinimumSize(0, 0);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows have one or two lines. Uniform sizes would let the view apply one row's height to all
    // of them.
    m_list->setUniformItemSizes(false);
    m_rows = new QACAutocompleteTableRowView(m_list);
    m_list->setItemDelegate(m_rows);
    // Installed after the completer's filters, so these run first: key releases reach the field
    // (they start the searches), and a real end of editing closes the list, which the completer
    // alone would keep open.
    m_list->installEventFilter(this);
    installEventFilter(this);
    // A pick reported by the completer takes the same path as Return. Its row can index m_items
    // directly because the list is unfiltered.
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { selectCompletionAtRow(index.row()); });
}

KMDTextFieldWithAutocomplete::~KMDTextFieldWithAutocomplete()
{
    // The filters come off before the field is torn down, so that a late event, such as the list
    // hiding, does not enter a half-destroyed object.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_list->removeEventFilter(this);
}

QWidget *KMDTextFieldWithAutocomplete::autocompleteWindow() const { return m_list; }

int KMDTextFieldWithAutocomplete::selectedRow() const
{
    // The current index alone is not a choice; it must be selected as well. -1 means the user has
    // not moved to a row.
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() && m_list->selectionModel()->isSelected(current) ? current.row() : -1;
}

void KMDTextFieldWithAutocomplete::setAutocompleteImage(const QIcon &image)
{
    m_image = image;
    m_rows->image = image;
}

bool KMDTextFieldWithAutocomplete::isCompletionListShown() const { return m_list->isVisible(); }

void KMDTextFieldWithAutocomplete::keyReleaseEvent(QKeyEvent *event)
{
    // Searches start on release because by then the press has already put the character into the
    // text. The keys listed below either move, modify or close, and start no search.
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
    // Shortcuts such as Ctrl+C are not typing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return;
    // Both flags are set before the delegate is called, since it may answer at once from inside
    // that call. The old rows stay visible until the first new batch replaces them.
    m_clearListWithNextResults = true;
    m_acceptBatches = true;
    if (m_delegate)
        m_delegate->beginAutoCompleteForTextField(this);
}

void KMDTextFieldWithAutocomplete::completeWithItemsAndTitles(const QVariantList &items, const QStringList &titles)
{
    // Results of a search that was dismissed in the meantime are dropped here; otherwise the list
    // would reopen after a pick or Escape.
    if (!m_acceptBatches)
        return;
    // Cutting both lists to the shorter one keeps m_items and m_titles in step: 5 items with 4
    // titles add 4 rows, provided the batch limit allows that many.
    const qsizetype n = std::min<qsizetype>({items.size(), titles.size(), kMaximumBatch});
    // Done for an empty batch too, so a new search without results removes the rows of the
    // previous one and closes the list.
    if (m_clearListWithNextResults) {
        m_items.clear();
        m_titles.clear();
        m_clearListWithNextResults = false;
    }
    m_items += items.mid(0, n);
    m_titles += titles.mid(0, n);
    // Must be read before setStringList, which resets the model and loses the selection; showList
    // clears it as well. It is put back by row number.
    const int selected = selectedRow();
    m_model->setStringList(m_titles);
    if (m_items.isEmpty()) {
        hideList();
        return;
    }
    showList();
    // An appended batch keeps the user's selection.
    if (selected >= 0 && selected < m_model->rowCount())
        m_list->selectionModel()->setCurrentIndex(m_list->model()->index(selected, 0), QItemSelectionModel::ClearAndSelect);
}

void KMDTextFieldWithAutocomplete::hideList()
{
    // hide() delivers its Hide event before it returns. The flag lets eventFilter tell this hiding
    // from one done by the completer.
    m_hidingList = true;
    m_list->hide();
    m_hidingList = false;
}

void KMDTextFieldWithAutocomplete::showList()
{
    // The field may have moved to another window since the list was last shown. The old window's
    // filter is removed first, so one window at a time is watched.
    if (QWidget *w = window(); w && w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    m_completer->setCompletionPrefix(QString());
    // The completer places its popup under the rectangle's bottom left, as wide as the rectangle.
    m_completer->complete(QRect(0, 0, kListWidth, height() + 1));
    // Rows differ in height (one or two lines): the list is as tall as its first ten rows.
    int listHeight = 0;
    // With three rows of 33 and a frame of 1 the list becomes 3 * 33 + 2 = 101 high; rows beyond
    // the limit are reached by scrolling.
    const int visible = std::min<int>(int(m_titles.size()), kMaximumVisibleRows);
    for (int i = 0; i < visible; ++i)
        listHeight += m_list->sizeHintForRow(i);
    listHeight += 2 * m_list->frameWidth();
    // Keeps the x the completer chose but puts the top at the field's lower edge, replacing the
    // completer's own height and vertical position.
    m_list->setGeometry(m_list->x(), mapToGlobal(QPoint(0, height())).y(), kListWidth, listHeight);
    // No row is chosen until the user moves to one.
    m_list->selectionModel()->clear();
    m_list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void KMDTextFieldWithAutocomplete::moveSelection(int step)
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    // With five rows and none selected, Down goes to row 0 and Up to row 4. From row 4 another
    // Down stays there, as the ends do not wrap.
    int row = selectedRow();
    if (row < 0)
        row = step > 0 ? 0 : count - 1;
    else
        row = std::clamp(row + step, 0, count - 1);
    const QModelIndex index = m_list->model()->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

bool KMDTextFieldWithAutocomplete::event(QEvent *event)
{
    // Tab picks the selected row and still moves the focus on.
    if (event->type() == QEvent::KeyPress && m_delegate && isCompletionListShown()) {
        // Handled here because a Tab that changes the focus is used up in the base class's event()
        // and does not get as far as keyPressEvent.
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
            // Runs even with the list hidden, because a search may still be under way and its
            // batches must be refused. The key then goes on to the base class, which deletes the
            // character.
            dismissMe();
            break;
        case Qt::Key_Escape:
            // Escape is consumed only to close the list. With no list it passes on, so a
            // surrounding dialog can still react to it.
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
            // The key is consumed whenever the list shows, even if no row is selected, and so does
            // not reach the field's parents.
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
    const int row = selectedRow();
    if (row < 0 || row >= m_items.size())
        return;
    selectCompletionAtRow(row);
}

void KMDTextFieldWithAutocomplete::selectCompletionAtRow(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    // Copied first, because dismissMe empties m_items. The list is closed before the delegate
    // hears of the pick, so the delegate finds the field already settled if it changes the text.
    const QVariant item = m_items.at(row);
    dismissMe();
    if (m_delegate)
        m_delegate->textFieldSelectedObject(this, item);
}

void KMDTextFieldWithAutocomplete::dismissMe()
{
    // Stays false until the next typing key is released. Calling this again on a closed, empty
    // list does no harm, which is why the several closing paths need not coordinate.
    m_acceptBatches = false;
    m_items.clear();
    m_titles.clear();
    m_model->setStringList({});
    hideList();
}

void KMDTextFieldWithAutocomplete::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The list opening is not the end of editing.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // Rows can remain while the list is already hidden, after the completer closed it, so the
    // items are tested as well.
    if (isCompletionListShown() || !m_items.isEmpty())
        dismissMe();
}

bool KMDTextFieldWithAutocomplete::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        switch (event->type()) {
        case QEvent::KeyRelease:
            // The popup holds the keyboard while it shows; the field still hears every release.
            QCoreApplication::sendEvent(this, event);
            // The release has just been delivered to the field; returning true keeps the popup
            // from handling it a second time.
            return true;
        case QEvent::Hide:
            if (!m_hidingList) {
                // Closed by the completer (a click elsewhere, a pick): later batches wait for the
                // next key. The rows go once the pick that may be under way has read them.
                m_acceptBatches = false;
                // Queued so that a pick in progress can still read its item. By the time it runs a
                // new search may have opened the list again, hence the second test.
                QMetaObject::invokeMethod(this, [this] {
                    if (!isCompletionListShown())
                        dismissMe();
                }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == this) {
        // While its popup shows, the completer holds back the field's FocusOut, so focusOutEvent
        // would not run. Closing the list here first lets the event through.
        if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason &&
            isCompletionListShown())
            dismissMe();
        return false;
    }
    // The popup is a window of its own and would otherwise stay on screen after the field's window
    // is deactivated or hidden.
    if (watched == m_watchedWindow && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide))
        dismissMe();
    return QPlainTextEdit::eventFilter(watched, event);
}

void KMDTextFieldWithAutocomplete::setRefusesFirstResponder(bool refuse)
{
    if (refuse) {
        // A second refusal in a row finds NoFocus and must not store it, or the original policy
        // would be lost and could not be restored.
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
    // The pair goes first so that it becomes one space: "a\r\nb" gives "a b", where replacing the
    // characters singly would give two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029), QChar(u'\v'), QChar(u'\f')})
        out.replace(c, QChar(u' '));
    return out;
}

void KMDTextFieldWithAutocomplete::setText(const QString &text)
{
    const QString clean = oneParagraph(text);
    // Setting the same text again leaves the cursor and the undo history alone, both of which
    // setPlainText would reset.
    if (clean == toPlainText())
        return;
    // Mutes textEdited for the change below, so listeners hear of the user's edits and not of text
    // set by the program.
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
    // With a line spacing of 17, a document margin of 2 and contents margins of 1 above and below,
    // the field is 17 + 4 + 2 = 23 high.
    return QFontMetrics(font()).lineSpacing() + int(2 * document()->documentMargin()) + int(m.top() + m.bottom());
}

QSize KMDTextFieldWithAutocomplete::sizeHint() const
{
    // Only the height is replaced; the width stays the base class's.
    return QSize(QPlainTextEdit::sizeHint().width(), oneLineHeight());
}

QSize KMDTextFieldWithAutocomplete::minimumSizeHint() const
{
    return QSize(QPlainTextEdit::minimumSizeHint().width(), oneLineHeight());
}
