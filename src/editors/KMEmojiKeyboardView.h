// The emoji keyboard: seven category segments above a scrolling page of emoji buttons, shown in a
// popover. "Recent" lists the emojis used last (the shared setting "RecentUsedEmojiCharactersKey",
// newest first, at most 50); the other categories come from the "EmojisList" resource, which the
// build writes from Unicode's emoji list.
//
//   m_popover = KMEmojiKeyboardView::emojiPickerPopoverWithDelegateAtRectOfView(this, button->rect(), button);
#pragma once

#include "app/Popover.h"
#include "foundation/KMEmojiPageView.h"

#include <QButtonGroup>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QScrollArea;

class KMEmojiViewDelegate {
public:
    virtual ~KMEmojiViewDelegate() = default;
    virtual void emojiKeyDidUseEmoji(const QString &emoji) = 0;
    virtual void emojiKeyBoardViewDidPressBackSpace() = 0;
    virtual void emojiKeyDidClose() = 0;
};

class KMEmojiKeyboardView : public QWidget, public KMEmojiPageViewDelegate, public PopoverDelegate {
    Q_OBJECT
public:
    static inline const QString kRecentEmojisKey = QStringLiteral("RecentUsedEmojiCharactersKey");
    static constexpr int kMaximumRecents = 50;
    // Longer stored texts are no emoji of ours.
    static constexpr int kMaximumEmojiLength = 16;
    static constexpr int kButtonWidth = 45, kButtonHeight = 37;
    static constexpr int kSegmentCount = 7;
    // The categories in segment order (segment i is tagged i).
    static const QStringList &categories();

    // A keyboard in a semi-transient popover below the rectangle of the view; the caller keeps
    // the popover and closes it. The popover goes with the view; the keyboard with the popover.
    static Popover *emojiPickerPopoverWithDelegateAtRectOfView(KMEmojiViewDelegate *delegate, const QRect &rect,
                                                               QWidget *view);

    explicit KMEmojiKeyboardView(QWidget *parent = nullptr);
    ~KMEmojiKeyboardView() override;

    KMEmojiViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KMEmojiViewDelegate *delegate) { m_delegate = delegate; }
    QVariantMap userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap &info) { m_userInfo = info; }

    // Category name -> emoji texts, read once from the resource.
    static const QVariantMap &emojis();
    QString category() const { return m_category; }
    bool determinedWidth() const { return m_determinedWidth; }
    QButtonGroup *segmentsBar() const { return m_segmentsBar; }
    QScrollArea *scrollView() const { return m_scrollView; }
    KMEmojiPageView *page() const;

    // The segmented control's action: the category of the checked segment, its images, its page.
    void categoryChangedViaSegmentsBar(int segment);
    // The stored recents that are texts of at most 16 UTF-16 units and in the emoji list.
    static QStringList recentEmojis();
    // Stores the first 50.
    static void setRecentEmojis(const QStringList &emojis);
    // The emoji first among the recents (once), the page left as it is.
    static void setInRecentsEmoji(const QString &emoji);
    QStringList emojiListForCategory(const QString &category) const;
    QStringList emojiTextsForCategory(const QString &category) const { return emojiListForCategory(category); }
    // Whole 45-point columns in the width (at least one, so a narrow view still shows a page).
    static unsigned numberOfColumnsForFrameSize(const QSize &size);
    void setCurrentEmojiPageView();

    void emojiPageViewDidUseEmoji(KMEmojiPageView *page, const QString &emoji) override;
    void emojiPageViewDidPressBackSpace(KMEmojiPageView *page) override;
    void popoverDidClose(Popover *popover) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupSegments();
    // The segment's image: its category's own emoji, faded unless selected.
    static QIcon segmentImage(int segment, bool selected);

    KMEmojiViewDelegate *m_delegate = nullptr;
    QVariantMap m_userInfo;
    QButtonGroup *m_segmentsBar = nullptr;
    QScrollArea *m_scrollView = nullptr;
    QString m_category = QStringLiteral("Recent");
    bool m_determinedWidth = false;
};
