// The formatting toolbar of LVRichTextEditorController: its controls, their menus, the refresh from
// the selection and the actions.
#include "richtext/LVRichTextEditorController.h"

#include "richtext/LVColorPickView.h"
#include "richtext/LVCustomDragTypesTextView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

namespace {

// Has to stay Qt::UserRole: addItem() stores its data under that role, and the look-ups by list
// style search this one.
constexpr int kListStyleRole = Qt::UserRole;
// The lower bound is exclusive and the upper one inclusive: 4 is refused, 4.5 and 1000 are taken,
// 1000.5 is refused.
constexpr qreal kMinimumFontSize = 4; // sizes must be above it
constexpr qreal kMaximumFontSize = 1000; // larger sizes stall the layout

// A click flips a checkable button before clicked is emitted. The actions therefore read
// isChecked() as the state the user wants, not the one to turn around.
QToolButton *toggleButton(QWidget *parent, const QString &text, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setCheckable(true);
    return button;
}

// The text colour well: a letter over a bar of the colour (a plain swatch reads as an empty box).
QIcon colorIcon(const QColor &color, const QPalette &palette)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::ButtonText));
    painter.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    painter.fillRect(QRect(1, 12, 14, 4), color);
    painter.setPen(Qt::gray);
    // The outline keeps a white or very light bar visible. drawRect() covers one pixel more than
    // the given width and height, so 13 by 3 frames the 14 by 4 bar exactly.
    painter.drawRect(1, 12, 13, 3);
    return QIcon(pixmap);
}

// The end of editing in the size box: Return (instead of the combo box's own handling), or the
// focus leaving it for another control (Tab, a click). Opening its own list or another window is no end.
class EndEditingFilter : public QObject {
public:
    // onEnd's argument: whether the focus is still moving (it left the box).
    EndEditingFilter(QLineEdit *edit, std::function<void(bool leaving)> onEnd)
        : QObject(edit)
        , m_edit(edit)
        , m_onEnd(std::move(onEnd))
    {
    }

protected:
    // Focus loss counts only while the edit is marked as modified, which typing does and setting
    // the text from code does not. Walking through the box with Tab therefore leaves the font size
    // alone.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnd(false);
                m_edit->setModified(false);
                // The key ends here, so the combo box does not act on Return itself.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_edit->isModified()) {
            // Opening the size list gives the popup reason, and switching to another window the
            // active window reason. The user is still busy with the box in both cases.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                // Cleared before the callback, so that a further focus loss caused by it does not
                // apply the same text again.
                m_edit->setModified(false);
                m_onEnd(true);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned: the filter is a child of this edit and goes away with it, so the pointer holds
    // for the filter's lifetime.
    QLineEdit *m_edit;
    std::function<void(bool leaving)> m_onEnd;
};

// The size a font shows in the size box: its point size, or its pixel size for a font sized in
// pixels (the note font); 0 when it has neither.
qreal shownFontSize(const QFont &font)
{
    // QFont gives -1 for the unit it was not sized in, so a font set to 15 pixels fails this test
    // and shows 15 from the next one.
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return 0;
}

// The highlight swatch row, made anew for each context menu (a widget sits in one menu only).
class HighlightRowAction : public QWidgetAction {
public:
    HighlightRowAction(QObject *parent, LVRichTextEditorController *controller)
        : QWidgetAction(parent)
        , m_controller(controller)
    {
    }

protected:
    // Called by Qt when the action is placed in a menu. The row is a child of the given parent and
    // is deleted with it.
    QWidget *createWidget(QWidget *parent) override
    {
        auto *row = new QWidget(parent);
        row->setObjectName(QStringLiteral("highlightColorStack"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(4);
        // The handlers hold a guarded copy instead of the raw member, so a click in a menu that
        // outlives the controller does nothing.
        QPointer<LVRichTextEditorController> controller(m_controller);
        for (const QColor &color : LVRichTextEditorController::highlightColors()) {
            auto *swatch = new LVColorPickView(QRect(0, 0, 16, 16), row);
            swatch->setBackgroundColor(color);
            swatch->setCornerRadius(3);
            // The swatch passes itself along, and highlightColor() reads the colour from it. The
            // handler needs no colour of its own.
            swatch->setAction([controller](LVColorPickView *sender) {
                if (controller)
                    controller->highlightColor(sender);
            });
            layout->addWidget(swatch);
        }
        auto *clear = new QToolButton(row);
        clear->setText(QStringLiteral("No Highlight"));
        QObject::connect(clear, &QToolButton::clicked, row, [controller, row] {
            if (controller)
                controller->removeHighlightColor();
            // A button inside a widget action does not close the menu by itself. The loop climbs
            // the parents and closes the nearest menu; a row outside any menu is left as it is.
            for (QWidget *w = row->parentWidget(); w; w = w->parentWidget()) {
                if (auto *menu = qobject_cast<QMenu *>(w)) {
                    menu->close();
                    break;
                }
            }
        });
        layout->addWidget(clear);
        return row;
    }

private:
    LVRichTextEditorController *m_controller;
};

} // namespace

QList<QColor> LVRichTextEditorController::highlightColors()
{
    return {QColor(255, 241, 118), QColor(174, 234, 142), QColor(137, 207, 240), QColor(255, 182, 193),
            QColor(255, 204, 128), QColor(206, 178, 239)};
}

// Only builds and connects the controls. The font and list boxes are still empty afterwards and
// are filled by setupFontMenu() and setupListOptions().
void LVRichTextEditorController::buildToolbar()
{
    m_toolbarStackView = new QWidget(this);
    m_toolbarStackView->setObjectName(QStringLiteral("toolbarStackView"));
    auto *bar = new QHBoxLayout(m_toolbarStackView);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(4);

    m_fontButton = new QComboBox(m_toolbarStackView);
    m_fontButton->setToolTip(QStringLiteral("Font"));
    m_fontButton->setMinimumContentsLength(12);
    m_fontButton->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A click on a pop-up leaves the keyboard in the text (Tab still reaches it).
    m_fontButton->setFocusPolicy(Qt::TabFocus);
    // activated comes from a choice by the user, not from setCurrentIndex(). The toolbar refresh
    // can thus move the boxes to match the selection without applying a font or list to the text,
    // which a connection to currentIndexChanged would do.
    connect(m_fontButton, &QComboBox::activated, this, [this] { fontFamilySelected(); });
    bar->addWidget(m_fontButton);

    m_fontSizeButton = new QComboBox(m_toolbarStackView);
    m_fontSizeButton->setEditable(true);
    // A typed size such as 17 is applied but does not join the list.
    m_fontSizeButton->setInsertPolicy(QComboBox::NoInsert);
    m_fontSizeButton->setToolTip(QStringLiteral("Size"));
    // The typed text stays as typed: no completion from the listed sizes.
    m_fontSizeButton->setCompleter(nullptr);
    m_fontSizeButton->setMinimumContentsLength(3);
    m_fontSizeButton->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (int size : {9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 72})
        m_fontSizeButton->addItem(QString::number(size));
    // The box takes the focus for its line edit and hands the edit its focus events directly.
    auto *endEditing = new EndEditingFilter(m_fontSizeButton->lineEdit(), [this](bool leaving) {
        // Return can give the text the focus at once. While the focus is still moving, setting it
        // here would be undone by the move, so the other branch waits for the next turn of the
        // event loop, and only when a size was applied.
        if (!leaving) {
            controlTextDidEndEditing();
            return;
        }
        // The focus is on its way elsewhere: the text takes it once it has arrived.
        if (applySizeText(m_fontSizeButton->currentText(), false) && window())
            QTimer::singleShot(0, m_textView, [this] { m_textView->setFocus(Qt::OtherFocusReason); });
    });
    // The filter sits on both the edit and the box, because keys and focus events do not all pass
    // through the same one of them.
    m_fontSizeButton->lineEdit()->installEventFilter(endEditing);
    m_fontSizeButton->installEventFilter(endEditing);
    connect(m_fontSizeButton, &QComboBox::activated, this, &LVRichTextEditorController::comboBoxSelectionDidChange);
    bar->addWidget(m_fontSizeButton);

    m_boldButton = toggleButton(m_toolbarStackView, QStringLiteral("B"), QStringLiteral("Bold"));
    m_italicsButton = toggleButton(m_toolbarStackView, QStringLiteral("I"), QStringLiteral("Italic"));
    m_underlineButton = toggleButton(m_toolbarStackView, QStringLiteral("U"), QStringLiteral("Underline"));
    m_strikethroughButton = toggleButton(m_toolbarStackView, QStringLiteral("S"), QStringLiteral("Strikethrough"));
    // clicked rather than toggled: setChecked() in the refresh emits toggled, and that would write
    // the format just read back into the text.
    connect(m_boldButton, &QToolButton::clicked, this, &LVRichTextEditorController::boldAction);
    connect(m_italicsButton, &QToolButton::clicked, this, &LVRichTextEditorController::italicAction);
    connect(m_underlineButton, &QToolButton::clicked, this, &LVRichTextEditorController::underlineAction);
    connect(m_strikethroughButton, &QToolButton::clicked, this, &LVRichTextEditorController::strikethroughAction);
    // The boxes keep the width their text needs: a narrow window widens instead of squeezing them
    // down to their arrows.
    for (QComboBox *box : {m_fontButton, m_fontSizeButton})
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (QToolButton *b : {m_boldButton, m_italicsButton, m_underlineButton, m_strikethroughButton})
        bar->addWidget(b);

    m_indentMenu = new QToolButton(m_toolbarStackView);
    m_indentMenu->setText(QStringLiteral("\u2192"));
    m_indentMenu->setToolTip(QStringLiteral("Indent"));
    m_outdentMenu = new QToolButton(m_toolbarStackView);
    m_outdentMenu->setText(QStringLiteral("\u2190"));
    m_outdentMenu->setToolTip(QStringLiteral("Outdent"));
    connect(m_indentMenu, &QToolButton::clicked, this, &LVRichTextEditorController::indentButton);
    connect(m_outdentMenu, &QToolButton::clicked, this, &LVRichTextEditorController::outdentButton);
    bar->addWidget(m_indentMenu);
    bar->addWidget(m_outdentMenu);

    m_listMenuButton = new QComboBox(m_toolbarStackView);
    m_listMenuButton->setToolTip(QStringLiteral("List"));
    m_listMenuButton->setFocusPolicy(Qt::TabFocus);
    m_listMenuButton->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_listMenuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_listMenuButton, &QComboBox::activated, this, &LVRichTextEditorController::listStyleSelected);
    bar->addWidget(m_listMenuButton);

    // Segments left to right: left, centre, right, justified, tagged with their alignment value.
    m_justificationSegment = new QButtonGroup(this);
    m_justificationSegment->setExclusive(true);
    // The order has to match the table in justificationSelected(), since the buttons pass on their
    // index and not their alignment.
    const std::pair<const char *, LVTextAlignment> segments[] = {
        {"Left", LVTextAlignment::Left},
        {"Centre", LVTextAlignment::Center},
        {"Right", LVTextAlignment::Right},
        {"Justify", LVTextAlignment::Justified},
    };
    for (int index = 0; index < 4; ++index) {
        auto *segment = toggleButton(m_toolbarStackView, QString::fromLatin1(segments[index].first).left(1),
                                     QString::fromLatin1(segments[index].first));
        // The alignment value is the button's id in the group, which lets the refresh find the
        // segment with button().
        m_justificationSegment->addButton(segment, int(segments[index].second));
        connect(segment, &QToolButton::clicked, this, [this, index] { justificationSelected(index); });
        bar->addWidget(segment);
    }

    m_textColorWell = new QToolButton(m_toolbarStackView);
    m_textColorWell->setToolTip(QStringLiteral("Text Colour"));
    m_textColorWell->setIcon(colorIcon(m_textColorWellColor, m_textColorWell->palette()));
    connect(m_textColorWell, &QToolButton::clicked, this, [this] {
        // Blocks until the dialog closes; cancelling gives an invalid colour, and the text stays
        // unchanged.
        const QColor color = QColorDialog::getColor(m_textColorWellColor, this, QStringLiteral("Text Colour"));
        if (color.isValid())
            changeTextColor(color);
    });
    bar->addWidget(m_textColorWell);
    bar->addStretch(1);
}

QStringList LVRichTextEditorController::sortedFontFamilies(QStringList families)
{
    std::sort(families.begin(), families.end(), [](const QString &a, const QString &b) {
        // Compares code points, not letters of a language: "Zapfino" comes before "arial" because
        // Z is 90 and a is 97. UTF-32 is needed, since in UTF-16 a character above U+FFFF starts
        // with a surrogate and would sort before U+FB01.
        return a.normalized(QString::NormalizationForm_C).toUcs4() < b.normalized(QString::NormalizationForm_C).toUcs4();
    });
    return families;
}

// Can be run again when the installed fonts change: the list is built anew and the shown family
// chosen again. If that family is gone, findText() gives -1 and no entry is chosen.
void LVRichTextEditorController::setupFontMenu()
{
    const QString remembered = m_fontButton->currentText();
    m_fontButton->clear();
    m_fontButton->addItems(sortedFontFamilies(QFontDatabase::families()));
    m_fontButton->setCurrentIndex(m_fontButton->findText(remembered));
}

void LVRichTextEditorController::setupListOptions()
{
    // The first style serves as the mark that the menu is filled, so listMenuStyles() must not be
    // empty.
    if (m_listMenuButton->findData(rawValue(listMenuStyles().first()), kListStyleRole) >= 0)
        return; // added once
    // Styles listed before this one show a single marker as their title; from it on, the first
    // three markers are shown, joined by spaces. Were the style absent, the index would be -1 and
    // all titles would have three.
    const qsizetype threeMarkersFrom = listMenuStyles().indexOf(LVListStyles::loweralphaPeriod);
    for (qsizetype i = 0; i < listMenuStyles().size(); ++i) {
        const LVListStyles style = listMenuStyles().at(i);
        const LVTextList list = textList(style);
        const QString title = threeMarkersFrom >= 0 && i < threeMarkersFrom
            ? list.marker(1)
            : QStringList{list.marker(1), list.marker(2), list.marker(3)}.join(QLatin1Char(' '));
        m_listMenuButton->addItem(title, rawValue(style));
    }
    // No style is chosen until the selection is in a list.
    m_listMenuButton->setPlaceholderText(QStringLiteral("List"));
    m_listMenuButton->setCurrentIndex(-1);
}

// Carries the state of the selection to the controls, and not back. It relies on the controls
// being connected to signals that these setters do not emit.
void LVRichTextEditorController::updateToolbarWithTextTraits()
{
    const QString family = currentFontFamily();
    // A family the menu does not hold (not installed) shows as the box's placeholder.
    m_fontButton->setPlaceholderText(family);
    // An index of -1 makes the box show the placeholder set above, so the name of a missing font
    // still appears.
    m_fontButton->setCurrentIndex(m_fontButton->findText(family));

    const QVariant font = attributeAtSelection(LVTextAttribute::Font);
    const qreal size = font.typeId() == QMetaType::QFont ? shownFontSize(font.value<QFont>()) : 0;
    // Shown without decimals, so 11.6 appears as 12. A selection without a usable font size shows
    // 12 too.
    m_fontSizeButton->setEditText(size > 0 ? QLocale().toString(size, 'f', 0) : QStringLiteral("12"));

    const int traits = currentFontTraits();
    m_boldButton->setChecked(traits & LVBoldFontMask);
    m_italicsButton->setChecked(traits & LVItalicFontMask);
    m_underlineButton->setChecked(attributeAtSelection(LVTextAttribute::UnderlineStyle).toInt() > 0);
    m_strikethroughButton->setChecked(attributeAtSelection(LVTextAttribute::StrikethroughStyle).toInt() > 0);

    const QVariant color = attributeAtSelection(LVTextAttribute::ForegroundColor);
    // Text without a colour of its own shows white in the well.
    m_textColorWellColor = color.typeId() == QMetaType::QColor ? color.value<QColor>() : QColor(Qt::white);
    m_textColorWell->setIcon(colorIcon(m_textColorWellColor, m_textColorWell->palette()));

    // An alignment without a segment gives no button, and the checked segment stays. Otherwise the
    // exclusive group unchecks the old one.
    if (QAbstractButton *segment = m_justificationSegment->button(int(currentAlignment())))
        segment->setChecked(true);

    // The list box has to come last: an unchanged style returns early, and anything added after it
    // would be skipped on most moves within the same list.
    const LVListStyles style = currentListStyle();
    if (style == m_lastListStyle)
        return;
    m_lastListStyle = style;
    const int item = m_listMenuButton->findData(rawValue(style), kListStyleRole);
    if (item >= 0)
        m_listMenuButton->setCurrentIndex(item);
}

// Keeps the selection out of list markers, then refreshes the toolbar. The correction itself
// changes the selection and leads back here, so the flag ends that inner call before it can
// correct again or replace m_lastSelection.
void LVRichTextEditorController::selectionChanged()
{
    if (m_adjustingSelection)
        return;
    const QTextCursor cursor = m_textView->textCursor();
    // A range is a start and a length: a selection from 5 to 9 becomes {5, 4}. The side on which
    // the caret stood is not kept.
    const LVTextRange proposed{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    const LVTextRange chosen = selectionAvoidingListMarker(m_lastSelection, proposed);
    if (chosen != proposed) {
        m_adjustingSelection = true;
        setSelectedTextRanges({chosen});
        m_adjustingSelection = false;
    }
    // Stores the corrected range, not the proposed one, so that the next move is judged from where
    // the selection really is.
    m_lastSelection = chosen;
    updateToolbarWithTextTraits();
}

// Applies the state of the button rather than toggling the text. A caller that bypasses the button
// has to click it, as handleKey() does, or the old state is applied again.
void LVRichTextEditorController::boldAction()
{
    setFontTrait(LVBoldFontMask, m_boldButton->isChecked());
}

void LVRichTextEditorController::italicAction()
{
    setFontTrait(LVItalicFontMask, m_italicsButton->isChecked());
}

void LVRichTextEditorController::strikethroughAction()
{
    setStrikethrough(m_strikethroughButton->isChecked());
}

void LVRichTextEditorController::underlineAction()
{
    setUnderline(m_underlineButton->isChecked());
}

void LVRichTextEditorController::indentButton()
{
    m_textView->textCursor().insertText(QStringLiteral("\t"));
}

void LVRichTextEditorController::outdentButton()
{
    const QList<LVTextRange> ranges = selectedTextRanges();
    QTextDocument *doc = m_textView->document();
    if (ranges.isEmpty())
        return;
    // Works on whole paragraphs around the first selected range; a caret alone is enough to
    // outdent its paragraph.
    const LVTextRange paragraphs = paragraphRange(ranges.first());
    QList<int> tabs;
    const QTextBlock first = doc->findBlock(int(paragraphs.location));
    // The first paragraph is taken even if the range is empty, where its position is not below the
    // end and the second test alone would skip it.
    for (QTextBlock b = first; b.isValid() && (b == first || b.position() < paragraphs.end()); b = b.next()) {
        if (b.text().startsWith(QLatin1Char('\t')))
            tabs.append(b.position());
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // Goes from the last tab to the first, because each deletion moves the text behind it. With
    // tabs at 0 and 10, deleting the one at 0 first would leave the other at 9, and the stored 10
    // would hit the wrong character.
    for (auto it = tabs.crbegin(); it != tabs.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.deleteChar();
    }
    cursor.endEditBlock();
}

void LVRichTextEditorController::listStyleSelected(int index)
{
    const QVariant raw = m_listMenuButton->itemData(index, kListStyleRole);
    // An index without an entry, such as -1, gives an invalid value and is dropped here, before
    // any list is changed.
    if (raw.typeId() != QMetaType::QString)
        return;
    if (const std::optional<LVListStyles> style = listStyleFromRawValue(raw.toString()))
        applyListStyle(*style);
}

void LVRichTextEditorController::justificationSelected(int segmentIndex)
{
    static const LVTextAlignment byIndex[] = {LVTextAlignment::Left, LVTextAlignment::Center, LVTextAlignment::Right,
                                              LVTextAlignment::Justified};
    // Index 2 gives Right; an index outside the four segments falls back to Left.
    applyAlignment(segmentIndex >= 0 && segmentIndex < 4 ? byIndex[segmentIndex] : LVTextAlignment::Left);
}

void LVRichTextEditorController::fontFamilySelected()
{
    const QString family = m_fontButton->currentText();
    // At index -1 the box shows just a placeholder, which is no choice to apply.
    if (m_fontButton->currentIndex() >= 0 && !family.isEmpty())
        applyFontFamily(family);
}

void LVRichTextEditorController::changeTextColor(const QColor &color)
{
    setTextColor(color);
}

void LVRichTextEditorController::highlightColor(QObject *sender)
{
    // A sender that is null or no swatch fails the cast and changes nothing.
    if (auto *swatch = qobject_cast<LVColorPickView *>(sender))
        setHighlightColor(swatch->backgroundColor());
}

void LVRichTextEditorController::removeHighlightColor()
{
    // The invalid colour stands for no highlight, as opposed to a white one.
    setHighlightColor(QColor());
}

void LVRichTextEditorController::controlTextDidEndEditing()
{
    applySizeText(m_fontSizeButton->currentText(), true);
}

// Reads the chosen entry itself instead of the edit's text, and leaves the focus in the box so
// that further sizes can be tried.
void LVRichTextEditorController::comboBoxSelectionDidChange(int index)
{
    if (index >= 0)
        applySizeText(m_fontSizeButton->itemText(index), false);
}

bool LVRichTextEditorController::applySizeText(const QString &text, bool focusText)
{
    // The whole text must be the number: QLocale would pass over spaces around it.
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    bool ok = false;
    const double size = QLocale::c().toDouble(text, &ok);
    // The finite test is needed for NaN, which fails both comparisons and would otherwise pass as
    // a size.
    if (!ok || !std::isfinite(size) || size <= kMinimumFontSize || size > kMaximumFontSize)
        return false;
    // Without a font at the selection there is nothing to resize, and the size counts as not
    // applied.
    if (attributeAtSelection(LVTextAttribute::Font).typeId() != QMetaType::QFont)
        return false;
    applyFontSize(size);
    // Reached only after a size was applied: a refused text leaves the focus in the box, where it
    // can be corrected.
    if (focusText && window())
        m_textView->setFocus(Qt::OtherFocusReason);
    return true;
}

// Extends the given menu in place and returns the same pointer. The menu is the parent of the new
// action, so the row is deleted with it.
QMenu *LVRichTextEditorController::menuForContextMenu(QMenu *proposed)
{
    proposed->addSeparator();
    proposed->addAction(new HighlightRowAction(proposed, this));
    proposed->addSeparator();
    return proposed;
}

// True means the key is used up; false lets the text view handle it as usual. Read-only text gives
// false for all keys, so none of the editing shortcuts below can change it.
bool LVRichTextEditorController::handleKey(QKeyEvent *event)
{
    if (!m_editable)
        return false;
    // The formatting shortcuts work as their toolbar buttons do.
    const std::pair<QKeySequence::StandardKey, QToolButton *> toggles[] = {
        {QKeySequence::Bold, m_boldButton}, {QKeySequence::Italic, m_italicsButton}, {QKeySequence::Underline, m_underlineButton}};
    for (const auto &[key, button] : toggles) {
        if (event->matches(key)) {
            // click() flips the button and runs its action, so the button and the text stay in
            // step. Calling the action directly would apply the unflipped state.
            button->click();
            return true;
        }
    }
    // Enter on the keypad carries the keypad modifier. Without masking it, that key would fail the
    // test for no modifiers and not continue a list.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Qt reports Shift+Tab as a key of its own, so no test for Shift is needed.
    if (event->key() == Qt::Key_Backtab) {
        outdentButton();
        return true;
    }
    // Shift+Return and other combinations are left to the view. For a plain Return,
    // insertLineBreakInList() decides by its result whether the view still gets the key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier)
        return insertLineBreakInList();
    return false;
}
