/*
 * Lets the user pick an emoji icon and a colour for an item, keeping both as properties that
 * signal their changes. Clicks open a popover or a colour dialog, and their callbacks go through
 * setIcon() and setItemColor(), which store the value, refresh the buttons and then emit. At most
 * one popover is tracked at a time, and QPointers notice when the popover or the dialog has been
 * destroyed.
 */
#include "editors/IconChooserController.h"

#include "platform/base/KMLocalizedString.h"
#include "settings/Color.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QToolButton>

IconChooserController::IconChooserController(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("IconChooserController"));
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(10, 4, 10, 4);
    m_iconButton = new QToolButton(view);
    m_iconButton->setObjectName(QStringLiteral("iconButton"));
    m_iconButton->setMinimumSize(40, 30);
    connect(m_iconButton, &QToolButton::clicked, this, [this] { openIconPicker(m_iconButton); });
    layout->addWidget(m_iconButton);
    layout->addStretch();

    m_noColorText = new QToolButton(view);
    m_noColorText->setObjectName(QStringLiteral("noColorText"));
    m_noColorText->setText(KMLocalizedString(QStringLiteral("Add Color")));
    m_noColorText->setAutoRaise(true);
    connect(m_noColorText, &QToolButton::clicked, this, &IconChooserController::addColor);
    m_colorWell = new QToolButton(view);
    m_colorWell->setObjectName(QStringLiteral("colorWell"));
    m_colorWell->setFixedSize(36, 22);
    connect(m_colorWell, &QToolButton::clicked, this, &IconChooserController::openColorPicker);
    m_removeColorButton = new QToolButton(view);
    m_removeColorButton->setObjectName(QStringLiteral("removeColorButton"));
    m_removeColorButton->setText(QStringLiteral("\u2715"));
    m_removeColorButton->setToolTip(KMLocalizedString(QStringLiteral("Remove Color")));
    m_removeColorButton->setAutoRaise(true);
    connect(m_removeColorButton, &QToolButton::clicked, this, &IconChooserController::removeColor);
    layout->addWidget(m_noColorText);
    layout->addWidget(m_colorWell);
    layout->addWidget(m_removeColorButton);

    // Both refreshes work on the buttons, so they come after all of them have been created.
    setView(view);
    showIcon();
    showHideColorItems();
    awakeFromNib();
}

IconChooserController::~IconChooserController()
{
    // Either may already be gone, the dialog because it deletes itself on close. The QPointer is
    // then null, and deleting null does nothing.
    delete m_emojiPickerPopover.data();
    delete m_colorPicker.data();
}

void IconChooserController::setIcon(const QString &icon)
{
    // QString treats null and empty as equal, so nullness is compared too. Going from "" to no
    // icon therefore still counts as a change and is signalled.
    if (icon == m_icon && icon.isNull() == m_icon.isNull())
        return;
    m_icon = icon;
    showIcon();
    emit iconChanged();
}

void IconChooserController::showIcon()
{
    QFont font = m_iconButton->font();
    font.setPointSize(iconFontSize());
    m_iconButton->setFont(font);
    m_iconButton->setText(m_icon.isEmpty() ? KMLocalizedString(QStringLiteral("Icon")) : m_icon);
}

void IconChooserController::setItemColor(const QColor &color)
{
    // The comparison is made before the value is overwritten. Setting the same colour again
    // refreshes the buttons but emits nothing, which stops echoes between the picker and its
    // listeners.
    const bool changed = color != m_itemColor;
    m_itemColor = color;
    showHideColorItems();
    if (changed)
        emit itemColorChanged();
}

void IconChooserController::openIconPicker(QWidget *sender)
{
    if (m_emojiPickerPopover || !sender)
        return;
    m_emojiPickerPopover = KMEmojiKeyboardView::emojiPickerPopoverWithDelegateAtRectOfView(this, sender->rect(), sender);
}

void IconChooserController::emojiKeyDidUseEmoji(const QString &emoji)
{
    setIcon(emoji);
    if (m_emojiPickerPopover)
        m_emojiPickerPopover->close();
}

void IconChooserController::emojiKeyBoardViewDidPressBackSpace() { setIcon(QString()); }

void IconChooserController::emojiKeyDidClose()
{
    if (Popover *popover = m_emojiPickerPopover.data()) {
        // Cleared before close(), so if closing reports back here again, the nested call finds
        // null and stops.
        m_emojiPickerPopover.clear();
        popover->close();
        // Later: the close is reported from inside the popover.
        popover->deleteLater();
    }
}

QColorDialog *IconChooserController::colorPicker() const { return m_colorPicker.data(); }

void IconChooserController::addColor()
{
    // An existing colour is kept. A new one is set before the picker opens, so the picker starts
    // on it.
    if (!m_itemColor.isValid())
        setItemColor(km::Color::randomColor().toQColor());
    openColorPicker();
}

void IconChooserController::openColorPicker()
{
    // The dialog deletes itself on close, which resets the pointer, so a later opening builds a
    // new one. While it exists it is moved to the current colour and raised instead.
    if (!m_colorPicker) {
        m_colorPicker = new QColorDialog(m_itemColor, view());
        m_colorPicker->setObjectName(QStringLiteral("colorPicker"));
        m_colorPicker->setAttribute(Qt::WA_DeleteOnClose);
        // Ours, so that every change is reported while the user picks.
        m_colorPicker->setOption(QColorDialog::DontUseNativeDialog);
        // Every change reaches the item at once.
        connect(m_colorPicker, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
            if (color.isValid())
                setItemColor(color);
        });
    } else {
        m_colorPicker->setCurrentColor(m_itemColor);
    }
    m_colorPicker->setModal(false);
    m_colorPicker->show();
    m_colorPicker->raise();
}

void IconChooserController::removeColor()
{
    showHideColorItems();
    // The picker is closed before the colour is cleared, so it is not left open on a colour the
    // item no longer has.
    if (m_colorPicker)
        m_colorPicker->close();
    setItemColor(QColor());
}

void IconChooserController::showHideColorItems()
{
    const bool hasColor = m_itemColor.isValid();
    // The well shows the colour without its alpha: a half-transparent red is drawn as #ff0000.
    // Without a colour the old style stays, but the well is hidden.
    if (hasColor)
        m_colorWell->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid palette(mid); }")
                                       .arg(m_itemColor.name(QColor::HexRgb)));
    m_colorWell->setVisible(hasColor);
    m_removeColorButton->setVisible(hasColor);
    // Either the add button or the well with its remove button is visible, never both.
    m_noColorText->setVisible(!hasColor);
}

void IconChooserController::viewWillBecomeActive()
{
    SubEditorViewController::viewWillBecomeActive();
    showHideColorItems();
}
