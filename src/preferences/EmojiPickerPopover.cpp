/*
 * Shows a small popup page of emojis and passes what is pressed on to a delegate. The static
 * opener either hands the whole request to an installed factory or creates the built-in popover
 * below the given rectangle. Presses travel from the page to the popover and on to the delegate,
 * until hiding ends the link.
 */
#include "preferences/EmojiPickerPopover.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
EmojiPickerPopover::Factory &factory()
{
    static EmojiPickerPopover::Factory f;
    return f;
}
constexpr int kButton = 40;
} // namespace

const QStringList &EmojiPickerPopover::builtInEmojis()
{
    static const QStringList list = QStringLiteral(
        "📅 🗓️ 📆 ✅ ☑️ 📝 📌 📎 ⭐ 🔥 💼 🏠 🏢 🎓 💡 🎯 📚 ✈️ 🚗 🏃 🍎 🛒 💰 🎵 🎨 ⚽ 🐶 🌱 ☀️ 🌙 ❤️ 🎁 🎉 🔧 💻 📞 ✉️ 🧘 🍽️")
        .split(QLatin1Char(' '));
    return list;
}

void EmojiPickerPopover::setPickerFactory(Factory f) { factory() = std::move(f); }

QWidget *EmojiPickerPopover::emojiPickerPopoverWithDelegateAtRectOfView(KMEmojiViewDelegate *delegate,
                                                                       const QRect &rect, QWidget *view)
{
    // An empty std::function tests false, which is how a null factory brings back the built-in
    // picker.
    if (factory())
        return factory()(delegate, rect, view);
    auto *popover = new EmojiPickerPopover(delegate, view);
    // The bottom left of a 20 by 30 rectangle at (0, 0) is (0, 29). Without a view the popover
    // goes to the global origin.
    const QPoint at = view ? view->mapToGlobal(rect.bottomLeft()) : QPoint();
    popover->move(at);
    popover->show();
    return popover;
}

EmojiPickerPopover::EmojiPickerPopover(KMEmojiViewDelegate *delegate, QWidget *parent)
    : QWidget(parent, Qt::Popup), m_delegate(delegate)
{
    setObjectName(QStringLiteral("EmojiPickerPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_page = new KMEmojiPageView(QRect(0, 0, int(kColumns) * (kButton + 4), int(kRows) * (kButton + 4)),
                                 QSize(kButton, kButton), kRows, kColumns, this);
    m_page->setDelegate(this);
    // 5 x 8 - 1 leaves at most 39 emojis, one fewer than the grid has cells.
    m_page->setButtonTexts(builtInEmojis().mid(0, kRows * kColumns - 1));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_page->setFixedSize(m_page->size());
    layout->addWidget(m_page);
}

void EmojiPickerPopover::emojiPageViewDidUseEmoji(KMEmojiPageView *, const QString &emoji)
{
    if (m_delegate)
        m_delegate->emojiKeyDidUseEmoji(emoji);
}

void EmojiPickerPopover::emojiPageViewDidPressBackSpace(KMEmojiPageView *)
{
    if (m_delegate)
        m_delegate->emojiKeyBoardViewDidPressBackSpace();
}

void EmojiPickerPopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_closed) {
        m_closed = true;
        if (KMEmojiViewDelegate *d = m_delegate) {
            // The flag and the pointer are changed before the call, so the delegate hears of the
            // closing once, even if it hides the popover again.
            m_delegate = nullptr;
            d->emojiKeyDidClose();
        }
    }
}
