/*
 * Measures the field's text and turns the result into a height, by one of two routes. Inside a
 * layout, a change drops the remembered size and calls updateGeometry(), so the layout asks
 * sizeHint() again. Outside one, typing measures at once, tells the delegate and sets the frame
 * directly. Both routes measure with usedSizeOfText() and share the remembered size, which
 * intrinsicContentSize() reuses only while the field is not being edited. Focus events switch that
 * editing state, which also decides whether the background is drawn.
 */
#include "editors/BRQTextGrowth.h"

#include <QFocusEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QLayout>
#include <QTextLayout>

#include <cfloat>
#include <cmath>

BRQTextGrowth::BRQTextGrowth(QWidget *parent) : KMDTextFieldWithAutocomplete(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The base class is named because this class's own sizeHint() already applies m_minimumHeight,
    // which is still 0 here.
    m_minimumHeight = KMDTextFieldWithAutocomplete::sizeHint().height();
    connect(this, &KMDTextFieldWithAutocomplete::textEdited, this, [this] { textDidChange(); });
}

void BRQTextGrowth::setDrawsBackgroundWhileEditing(bool draws)
{
    m_drawsBackgroundWhileEditing = draws;
    applyBackground();
}

void BRQTextGrowth::applyBackground()
{
    // The background goes away only during editing with the flag off.
    const bool draws = !m_editing || m_drawsBackgroundWhileEditing;
    viewport()->setAutoFillBackground(draws);
    viewport()->update();
}

void BRQTextGrowth::setPreferredMaxLayoutWidth(double width)
{
    m_preferredMaxLayoutWidth = width;
    invalidateIntrinsicContentSize();
}

void BRQTextGrowth::setUsesSingleLineMode(bool single)
{
    m_singleLine = single;
    invalidateIntrinsicContentSize();
}

void BRQTextGrowth::setWordWraps(bool wraps)
{
    setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    invalidateIntrinsicContentSize();
}

BRQTextGrowthDelegate *BRQTextGrowth::growthDelegate() const
{
    // An explicitly set delegate wins; the cast gives null for an autocomplete delegate of another
    // type, so callers test the result.
    if (m_growthDelegate)
        return m_growthDelegate;
    return dynamic_cast<BRQTextGrowthDelegate *>(autocompleteDelegate());
}

namespace {

// The field in the layout or in one of its nested layouts (a row of a column).
bool layoutHolds(const QLayout *layout, const QWidget *field)
{
    // An item that holds a nested layout or a spacer has no widget, so it falls through to the
    // second test. Layouts of child widgets are not searched.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == field)
            return true;
        if (const QLayout *inner = item->layout(); inner && layoutHolds(inner, field))
            return true;
    }
    return false;
}

} // namespace

bool BRQTextGrowth::isManagedByLayout() const
{
    const QWidget *parent = parentWidget();
    return parent && parent->layout() && layoutHolds(parent->layout(), this);
}

void BRQTextGrowth::resizeEvent(QResizeEvent *event)
{
    // Only a width change counts below: the new height a layout assigns also arrives here, and
    // reacting to it would ask for another layout pass.
    KMDTextFieldWithAutocomplete::resizeEvent(event);
    // In a layout the wrapped height follows the width the layout gave.
    if (event->oldSize().width() != event->size().width() && isManagedByLayout())
        invalidateIntrinsicContentSize();
    // Tall enough for every line now: the first shows again (typing scrolled it away while the
    // field was a line short). A plain text document counts its height in lines.
    const double needed = document()->size().height() * fontMetrics().lineSpacing() + 2 * document()->documentMargin();
    // One pixel of slack absorbs rounding: text needing 40 still counts as fitting a viewport 39
    // high.
    if (needed <= viewport()->height() + 1)
        verticalScrollBar()->setValue(0);
}

void BRQTextGrowth::setText(const QString &text)
{
    // Outside editing intrinsicContentSize() returns the remembered size unmeasured, so without
    // the invalidation new text would keep the old text's height.
    KMDTextFieldWithAutocomplete::setText(text);
    invalidateIntrinsicContentSize();
}

void BRQTextGrowth::focusInEvent(QFocusEvent *event)
{
    KMDTextFieldWithAutocomplete::focusInEvent(event);
    m_editing = true;
    applyBackground();
}

void BRQTextGrowth::focusOutEvent(QFocusEvent *event)
{
    KMDTextFieldWithAutocomplete::focusOutEvent(event);
    // A pop-up or another window taking the focus is not the end of editing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Cleared before the invalidation, so that the next measurement is made in the resting state
    // and can then be reused.
    m_editing = false;
    applyBackground();
    invalidateIntrinsicContentSize();
}

// The field sets its own frame only when no layout does, since a layout would overwrite that
// geometry on its next pass.
void BRQTextGrowth::textDidChange()
{
    if (isManagedByLayout())
        invalidateIntrinsicContentSize();
    else
        measureNewSizeAndAlertDelegate(true);
}

void BRQTextGrowth::invalidateIntrinsicContentSize()
{
    m_hasRememberedSize = false;
    // The zero height matters as well as the flag: measureNewSizeAndAlertDelegate() reads it as
    // "no size yet" and starts from the current frame.
    m_rememberedSize = QSizeF(0, 0);
    updateGeometry();
}

double BRQTextGrowth::textWidthFor(double fieldWidth) const
{
    const QMargins m = contentsMargins();
    // Clamped because a frame narrower than its margins would give a negative width.
    return std::max(0.0, fieldWidth - m.left() - m.right() - 2 * document()->documentMargin());
}

double BRQTextGrowth::verticalChrome() const
{
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * document()->documentMargin();
}

QSizeF BRQTextGrowth::usedSizeOfText(const QString &text, double width) const
{
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(m_singleLine || !wordWraps() ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double used = 0, height = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set first: it decides which characters the line takes, and so its
        // natural width, its height and where the next line starts.
        line.setLineWidth(std::max(0.0, width));
        line.setPosition(QPointF(0, height));
        used = std::max(used, double(line.naturalTextWidth()));
        height += line.height();
        if (m_singleLine)
            break;
    }
    layout.endLayout();
    // Rounded up so that a fraction of a pixel never cuts text: 33.2 becomes 34.
    return QSizeF(std::ceil(used), std::ceil(height));
}

QSizeF BRQTextGrowth::standardIntrinsicSize() const
{
    // An editable field has no width of its own (-1); a read-only one is as wide as its text box.
    const QSize base = KMDTextFieldWithAutocomplete::sizeHint();
    return QSizeF(isReadOnly() ? base.width() : -1, base.height());
}

QSizeF BRQTextGrowth::intrinsicContentSize()
{
    // During editing the size is measured on every call, as the text may have changed since the
    // last one.
    if (!m_editing && m_hasRememberedSize)
        return m_rememberedSize;
    const QSizeF base = standardIntrinsicSize();
    const double available = m_preferredMaxLayoutWidth > 0 ? m_preferredMaxLayoutWidth : width();
    QString measured = text();
    // An empty field is sized for its placeholder, so the hint is not cut off.
    if (measured.isEmpty())
        measured = placeholderText();
    const QSizeF used = usedSizeOfText(measured, textWidthFor(available));
    // The -1 of an editable field is below any available width, so its width comes from the text:
    // 40 used gives 43, while 5 used gives 8 and is raised to the minimum of 15. A read-only field
    // at least as wide as the available width keeps its own.
    const double w = base.width() < available ? std::max(kMinimumWidth, used.width() + kWidthPadding) : base.width();
    // The frame and margins of the field stand for the cell's padding.
    const double h = m_singleLine ? base.height() : used.height() + std::max(kHeightPadding, verticalChrome());
    m_rememberedSize = QSizeF(w, h);
    m_hasRememberedSize = true;
    if (wordWraps())
        return QSizeF(m_preferredMaxLayoutWidth, h);
    return m_rememberedSize;
}

void BRQTextGrowth::measureNewSizeAndAlertDelegate(bool alertDelegate)
{
    // With nothing remembered, the current frame becomes the height to compare against.
    if (m_rememberedSize.height() == 0) {
        m_rememberedSize = QSizeF(size());
        m_hasRememberedSize = true;
    }
    // The block above guarantees a remembered size, so outside editing the method always stops
    // here; performInitialSizing() sets the editing flag to get past this.
    if (!m_editing && m_hasRememberedSize)
        return;
    const double available = std::max(m_preferredMaxLayoutWidth, double(width()));
    double h = usedSizeOfText(text(), textWidthFor(available)).height();
    // The larger of the two paddings is used, not their sum: a 16-high line with a chrome of 8
    // gives 24.
    if (!m_singleLine)
        h += std::max(kHeightPadding, verticalChrome());
    const double newHeight = std::max(m_minimumHeight, h);
    // The difference must exceed the threshold: with 22 remembered, 25 leaves the frame alone and
    // 26 resizes it.
    if (m_rememberedSize.height() > 0 && std::abs(m_rememberedSize.height() - newHeight) > kHeightThreshold) {
        if (alertDelegate) {
            if (BRQTextGrowthDelegate *d = growthDelegate())
                d->BRQTextGrowthFieldWillChangeHeight(this, float(newHeight));
        }
        // The top-left corner and width stay, so the field grows downward. The resizeEvent() that
        // follows scrolls back to the first line if all the text now fits.
        setGeometry(x(), y(), width(), int(std::lround(newHeight)));
    }
    m_rememberedSize = QSizeF(standardIntrinsicSize().width(), newHeight);
    m_hasRememberedSize = true;
}

void BRQTextGrowth::performInitialSizing()
{
    // The previous state is put back afterwards, so a field that really has the focus stays in
    // editing.
    const bool wasEditing = m_editing;
    m_editing = true;
    measureNewSizeAndAlertDelegate(false);
    m_editing = wasEditing;
}

QSize BRQTextGrowth::sizeHint() const
{
    // The cast is needed because measuring stores the remembered size, while Qt declares
    // sizeHint() const.
    QSizeF s = const_cast<BRQTextGrowth *>(this)->intrinsicContentSize();
    const QSize base = KMDTextFieldWithAutocomplete::sizeHint();
    // No width of its own: the text box's.
    if (s.width() <= 0)
        s.setWidth(base.width());
    return QSize(int(std::ceil(s.width())), int(std::ceil(std::max(m_minimumHeight, s.height()))));
}

QSize BRQTextGrowth::minimumSizeHint() const
{
    // A layout short of space may narrow the field to the base minimum but not push it below its
    // height floor.
    return QSize(KMDTextFieldWithAutocomplete::minimumSizeHint().width(), int(std::ceil(m_minimumHeight)));
}
