#include "foundation/KMEmojiPageView.h"

#include <QFont>
#include <QIcon>
#include <QRectF>

KMEmojiPageView::KMEmojiPageView(const QRect &frame, const QSize &buttonSize, unsigned rows, unsigned columns,
                                 QWidget *parent)
    : QWidget(parent), m_columns(columns), m_rows(rows), m_buttonSize(buttonSize)
{
    setGeometry(frame);
    m_buttons.reserve(qsizetype(rows) * columns);
}

KMEmojiPageView::~KMEmojiPageView()
{
    // The buttons are children: they go with the page; the list goes first.
    m_buttons.clear();
}

double KMEmojiPageView::XMarginForButtonInColumn(unsigned column) const
{
    if (m_columns == 0)
        return 0;
    const double bw = m_buttonSize.width();
    const double gap = (width() - bw * m_columns) / m_columns;
    return (bw + gap) * column + gap / 2;
}

double KMEmojiPageView::YMarginForButtonInRow(unsigned row) const
{
    if (m_rows == 0)
        return 0;
    const double bh = m_buttonSize.height();
    const double gap = (height() - bh * m_rows) / m_rows;
    return (bh + gap) * row + gap / 2;
}

QPushButton *KMEmojiPageView::createButtonAtIndex(unsigned index)
{
    auto *button = new QPushButton;
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font(kEmojiFontFamily);
    font.setPointSize(kEmojiPointSize);
    button->setFont(font);
    button->setIconSize(m_buttonSize * 0.6);
    const unsigned columns = m_columns ? m_columns : 1;
    const QRectF frame(XMarginForButtonInColumn(index % columns), YMarginForButtonInRow(index / columns),
                       m_buttonSize.width(), m_buttonSize.height());
    // Smallest whole-pixel rectangle around the frame.
    button->setGeometry(frame.toAlignedRect());
    connect(button, &QPushButton::clicked, this, [this, button] { emojiButtonPressed(button); });
    return button;
}

void KMEmojiPageView::addToViewButton(QPushButton *button)
{
    m_buttons.append(button);
    button->setParent(this);
    button->show();
}

void KMEmojiPageView::setButtonTexts(const QStringList &texts)
{
    if (m_buttons.size() == texts.size() + 1) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            m_buttons[i]->setText(texts[i]);
        return;
    }
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    m_buttons = QList<QPushButton *>();
    m_buttons.reserve(qsizetype(m_rows) * m_columns);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QPushButton *button = createButtonAtIndex(unsigned(i));
        button->setText(texts[i]);
        addToViewButton(button);
    }
    const unsigned last = m_rows * m_columns > 0 ? m_rows * m_columns - 1 : 0;
    QPushButton *backSpace = createButtonAtIndex(last);
    backSpace->setIcon(QIcon(QStringLiteral(":/foundation-icons/backspace_n.svg")));
    backSpace->setProperty(kTagProperty, kBackSpaceTag);
    backSpace->setAccessibleName(tr("Delete"));
    addToViewButton(backSpace);
}

int KMEmojiPageView::tagOfButton(const QPushButton *button)
{
    return button ? button->property(kTagProperty).toInt() : 0;
}

void KMEmojiPageView::emojiButtonPressed(QPushButton *button)
{
    if (!m_delegate || !button)
        return;
    if (tagOfButton(button) == kBackSpaceTag)
        m_delegate->emojiPageViewDidPressBackSpace(this);
    else
        m_delegate->emojiPageViewDidUseEmoji(this, button->text());
}
