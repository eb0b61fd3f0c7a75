/*
 * Shows emojis by category: a row of exclusive segment buttons above a scroll area that holds one
 * page of emoji buttons. A click on a segment changes the category, redraws the segment pictures
 * and puts a new page in place of the old one. A press on the page comes back through the page's
 * delegate calls, which update the stored recents and pass the event on to this view's own
 * delegate. The emoji list is loaded once from a resource and also decides which stored recents
 * are accepted.
 */
#include "editors/KMEmojiKeyboardView.h"

#include "platform/base/Log.h"
#include "platform/base/PropertyList.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kWidth = 7 * 50;
constexpr int kPageHeight = 5 * KMEmojiKeyboardView::kButtonHeight;
constexpr int kSegmentHeight = 30;
// The Recent segment's picture; the others show their category's first emoji.
const QString kRecentImage = QStringLiteral("\U0001F552");

const QSet<QString> &allEmojis()
{
    // Flattens the categories into one set on first use, so checking a stored recent is a hash
    // lookup instead of a walk through each list.
    static const QSet<QString> all = [] {
        QSet<QString> set;
        for (const QVariant &list : KMEmojiKeyboardView::emojis())
            for (const QVariant &emoji : list.toList())
                set.insert(emoji.toString());
        return set;
    }();
    return all;
}

} // namespace

const QStringList &KMEmojiKeyboardView::categories()
{
    // The order matters: a segment's number is its index here. The first name is the category
    // answered from the settings; the others are also the keys into the emoji list, so renaming
    // one empties its page.
    static const QStringList names = {QStringLiteral("Recent"), QStringLiteral("People"), QStringLiteral("Objects"),
                                      QStringLiteral("Nature"), QStringLiteral("Places"), QStringLiteral("Symbols"),
                                      QStringLiteral("Flags")};
    return names;
}

const QVariantMap &KMEmojiKeyboardView::emojis()
{
    // Loaded once and kept, failures included: after a failed load the map stays empty until the
    // program ends, so the category pages have no emojis and recentEmojis() accepts none.
    static const QVariantMap list = [] {
        QFile file(QStringLiteral(":/EmojisList.plist"));
        if (!file.open(QIODevice::ReadOnly)) {
            KM_LOG_ERROR(QStringLiteral("The emoji list is missing"));
            return QVariantMap();
        }
        km::Error error;
        const QVariant root = km::PropertyList::fromXml(file.readAll(), &error);
        if (error)
            KM_LOG_ERROR(QStringLiteral("The emoji list cannot be read: %1").arg(error.toString()));
        // A root that is not a dictionary turns into an empty map here.
        return root.toMap();
    }();
    return list;
}

Popover *KMEmojiKeyboardView::emojiPickerPopoverWithDelegateAtRectOfView(KMEmojiViewDelegate *delegate, const QRect &rect,
                                                                         QWidget *view)
{
    if (!view)
        return nullptr;
    auto *keyboard = new KMEmojiKeyboardView;
    keyboard->setDelegate(delegate);
    auto *popover = new Popover(view);
    popover->setContentViewController(keyboard);
    popover->setBehavior(Popover::Semitransient);
    popover->setDelegate(keyboard);
    // A guarded pointer, so that the delete below does nothing if the keyboard has already been
    // destroyed by someone else.
    QPointer<KMEmojiKeyboardView> owned(keyboard);
    // The popover lets its content go when it is destroyed; the keyboard goes with it.
    QObject::connect(popover, &QObject::destroyed, [owned] { delete owned.data(); });
    popover->showRelativeToRectOfViewPreferredEdge(rect, view, Popover::MaxYEdge);
    return popover;
}

KMEmojiKeyboardView::KMEmojiKeyboardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EmojiView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *segments = new QHBoxLayout;
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segmentsBar = new QButtonGroup(this);
    m_segmentsBar->setExclusive(true);
    for (int i = 0; i < kSegmentCount; ++i) {
        auto *segment = new QToolButton(this);
        segment->setObjectName(QStringLiteral("segment%1").arg(i));
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segment->setFocusPolicy(Qt::NoFocus); // no focus ring
        segment->setIconSize(QSize(20, 20));
        segment->setFixedHeight(kSegmentHeight);
        segment->setToolTip(categories()[i]);
        m_segmentsBar->addButton(segment, i);
        segments->addWidget(segment);
    }
    layout->addLayout(segments);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("emojiScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page keeps the size it was made with, and one taller than the viewport can scroll; a
    // resizable widget would be fitted to the viewport instead.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setFixedHeight(kPageHeight);
    layout->addWidget(m_scrollView);
    setFixedWidth(kWidth);
    connect(m_segmentsBar, &QButtonGroup::idClicked, this, &KMEmojiKeyboardView::categoryChangedViaSegmentsBar);

    // awakeFromNib
    setupSegments();
    // Applies the layout now, because the first page takes its width and column count from the
    // viewport, which otherwise would not have its final size before the view is shown.
    layout->activate();
    m_scrollView->resize(kWidth, kPageHeight);
    setCurrentEmojiPageView();
}

KMEmojiKeyboardView::~KMEmojiKeyboardView() = default;

KMEmojiPageView *KMEmojiKeyboardView::page() const { return qobject_cast<KMEmojiPageView *>(m_scrollView->widget()); }

QIcon KMEmojiKeyboardView::segmentImage(int segment, bool selected)
{
    QString text = kRecentImage;
    // Recent keeps the fixed picture, and so does a category whose list is missing or empty.
    if (segment > 0) {
        const QVariantList list = emojis().value(categories().value(segment)).toList();
        if (!list.isEmpty())
            text = list.first().toString();
    }
    // Drawn at twice the 20 by 20 icon size set on the buttons. The unselected variant differs
    // only in its opacity.
    QPixmap image(40, 40);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(selected ? 1.0 : 0.45);
    QFont font(KMEmojiPageView::kEmojiFontFamily);
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return QIcon(image);
}

void KMEmojiKeyboardView::setupSegments()
{
    for (int i = 0; i < kSegmentCount; ++i)
        m_segmentsBar->button(i)->setIcon(segmentImage(i, i == 0));
    m_segmentsBar->button(0)->setChecked(true);
}

void KMEmojiKeyboardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Segment widths are set once, at the first resize with a real width; later resizes leave them
    // alone.
    if (m_determinedWidth || width() <= 0)
        return;
    m_determinedWidth = true;
    for (int i = 0; i < kSegmentCount; ++i)
        m_segmentsBar->button(i)->setFixedWidth(width() / kSegmentCount);
}

void KMEmojiKeyboardView::categoryChangedViaSegmentsBar(int segment)
{
    if (segment < 0 || segment >= kSegmentCount)
        return;
    m_category = categories()[segment];
    for (int i = 0; i < kSegmentCount; ++i)
        m_segmentsBar->button(i)->setIcon(segmentImage(i, i == segment));
    // After a click the button is already checked; this serves calls made from code. setChecked()
    // does not emit idClicked, so the method is not entered again.
    if (!m_segmentsBar->button(segment)->isChecked())
        m_segmentsBar->button(segment)->setChecked(true);
    setCurrentEmojiPageView();
}

QStringList KMEmojiKeyboardView::recentEmojis()
{
    // From the shared settings file, which other programs write too.
    QStringList recents;
    for (const QVariant &value : KMDefaultKeys::sharedGroupDefaults()->arrayForKey(kRecentEmojisKey)) {
        if (value.metaType().id() != QMetaType::QString)
            continue;
        const QString emoji = value.toString();
        // The length, counted in UTF-16 units, is tested first, so an overlong string is never
        // hashed. Text that is not in the emoji list is dropped and does not reach a button.
        if (emoji.size() <= kMaximumEmojiLength && allEmojis().contains(emoji))
            recents << emoji;
    }
    return recents;
}

void KMEmojiKeyboardView::setRecentEmojis(const QStringList &emojis)
{
    QVariantList stored;
    // The newest emoji is at the front, so cutting the tail drops those used longest ago.
    for (const QString &emoji : emojis.mid(0, kMaximumRecents))
        stored << emoji;
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(stored, kRecentEmojisKey);
}

void KMEmojiKeyboardView::setInRecentsEmoji(const QString &emoji)
{
    QStringList recents = recentEmojis();
    // Removing before prepending keeps each emoji in the list once: with A, B, C stored, using C
    // gives C, A, B. As the list was read through recentEmojis(), entries refused there also
    // vanish from the settings with this write.
    recents.removeAll(emoji);
    recents.prepend(emoji);
    setRecentEmojis(recents);
}

QStringList KMEmojiKeyboardView::emojiListForCategory(const QString &category) const
{
    if (category == categories().first())
        return recentEmojis();
    QStringList list;
    for (const QVariant &emoji : emojis().value(category).toList())
        list << emoji.toString();
    return list;
}

unsigned KMEmojiKeyboardView::numberOfColumnsForFrameSize(const QSize &size)
{
    // A width below one button still counts as one column, which keeps the division in
    // setCurrentEmojiPageView() from dividing by zero.
    return unsigned(std::max(1, size.width() / kButtonWidth));
}

void KMEmojiKeyboardView::setCurrentEmojiPageView()
{
    const QStringList texts = emojiTextsForCategory(m_category);
    // Falls back on the nominal page size while the viewport has no width.
    const QRect bounds(QPoint(), m_scrollView->viewport()->size().width() > 0 ? m_scrollView->viewport()->size()
                                                                             : QSize(kWidth, kPageHeight));
    const unsigned columns = numberOfColumnsForFrameSize(bounds.size());
    // Leaves at least one cell beyond the texts: with 7 columns, 13 texts give 2 rows, 14 give 3
    // with the last one empty, and no texts still give 1.
    const unsigned rows = unsigned(texts.size()) / columns + 1;
    auto *page = new KMEmojiPageView(QRect(0, 0, bounds.width(), int(rows) * kButtonHeight), QSize(kButtonWidth, kButtonHeight),
                                     rows, columns);
    page->setObjectName(QStringLiteral("emojiPage"));
    page->setDelegate(this);
    page->setButtonTexts(texts);
    // The scroll view deletes the previous page.
    m_scrollView->setWidget(page);
}

void KMEmojiKeyboardView::emojiPageViewDidUseEmoji(KMEmojiPageView *, const QString &emoji)
{
    // Only the stored list changes here. An open Recent page keeps its order until a segment is
    // clicked; rebuilding it now would delete the page in the middle of its own call.
    setInRecentsEmoji(emoji);
    if (m_delegate)
        m_delegate->emojiKeyDidUseEmoji(emoji);
}

void KMEmojiKeyboardView::emojiPageViewDidPressBackSpace(KMEmojiPageView *)
{
    KM_LOG_INFO(QStringLiteral("Back button pressed"));
    if (m_delegate)
        m_delegate->emojiKeyBoardViewDidPressBackSpace();
}

// Arrives here because the factory method makes the keyboard the popover's delegate as well as its
// content.
void KMEmojiKeyboardView::popoverDidClose(Popover *)
{
    if (m_delegate)
        m_delegate->emojiKeyDidClose();
}
