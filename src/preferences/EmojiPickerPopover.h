// The icon picker of the Note and Task panes: a popup with one page of a built-in emoji list and
// back-space. A fuller emoji keyboard can take its place through setPickerFactory.
#pragma once

#include "editors/KMEmojiKeyboardView.h"
#include "foundation/KMEmojiPageView.h"

#include <QRect>
#include <QWidget>
#include <functional>

class EmojiPickerPopover : public QWidget, public KMEmojiPageViewDelegate {
    Q_OBJECT
public:
    // The emojis of the built-in page (at most rows x columns - 1).
    static const QStringList &builtInEmojis();
    static constexpr unsigned kRows = 5, kColumns = 8;

    // Opens a picker at rect of view (view coordinates; a zero rect opens at the view's corner).
    static QWidget *emojiPickerPopoverWithDelegateAtRectOfView(KMEmojiViewDelegate *delegate, const QRect &rect,
                                                              QWidget *view);
    using Factory = std::function<QWidget *(KMEmojiViewDelegate *, const QRect &, QWidget *)>;
    // Null restores the built-in picker.
    static void setPickerFactory(Factory factory);

    explicit EmojiPickerPopover(KMEmojiViewDelegate *delegate, QWidget *parent = nullptr);
    KMEmojiPageView *page() const { return m_page; }

    void emojiPageViewDidUseEmoji(KMEmojiPageView *page, const QString &emoji) override;
    void emojiPageViewDidPressBackSpace(KMEmojiPageView *page) override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    KMEmojiViewDelegate *m_delegate;
    KMEmojiPageView *m_page;
    bool m_closed = false;
};
