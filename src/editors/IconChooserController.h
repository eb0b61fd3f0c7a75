// The icon pane of the item editors: a button that opens the emoji keyboard for the item's icon
// (one emoji), and the item's own colour in a colour well with add and remove buttons.
#pragma once

#include "editors/KMEmojiKeyboardView.h"
#include "editors/SubEditorViewController.h"

#include <QColor>
#include <QPointer>

class QColorDialog;
class QToolButton;

class IconChooserController : public SubEditorViewController, public KMEmojiViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QColor itemColor READ itemColor WRITE setItemColor NOTIFY itemColorChanged)
    Q_PROPERTY(int iconFontSize READ iconFontSize NOTIFY iconChanged)
public:
    explicit IconChooserController(QObject *parent = nullptr);
    ~IconChooserController() override;

    // Null for no icon.
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    // Invalid for no colour.
    QColor itemColor() const { return m_itemColor; }
    void setItemColor(const QColor &color);
    int iconFontSize() const { return m_icon.isEmpty() ? 12 : 16; }

    // Opens the keyboard at the sender unless one is open.
    void openIconPicker(QWidget *sender);
    Popover *emojiPickerPopover() const { return m_emojiPickerPopover; }
    void emojiKeyDidUseEmoji(const QString &emoji) override;
    void emojiKeyBoardViewDidPressBackSpace() override;
    void emojiKeyDidClose() override;

    // A random opaque colour when the item has none, then the colour picker on it.
    void addColor();
    void removeColor();
    void showHideColorItems();
    void viewWillBecomeActive() override;

    QToolButton *iconButton() const { return m_iconButton; }
    QToolButton *colorWell() const { return m_colorWell; }
    QToolButton *removeColorButton() const { return m_removeColorButton; }
    QToolButton *noColorText() const { return m_noColorText; }
    // The open colour picker, or null.
    QColorDialog *colorPicker() const;

signals:
    void iconChanged();
    void itemColorChanged();

private:
    void openColorPicker();
    void showIcon();

    QString m_icon;
    QColor m_itemColor;
    QPointer<Popover> m_emojiPickerPopover;
    QPointer<QColorDialog> m_colorPicker;
    QToolButton *m_iconButton = nullptr;
    QToolButton *m_colorWell = nullptr;
    QToolButton *m_removeColorButton = nullptr;
    QToolButton *m_noColorText = nullptr;
};
