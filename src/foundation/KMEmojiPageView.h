// One page of the emoji chooser: a grid of borderless buttons, one per emoji, evenly spaced, with
// a back-space button (tag 10) in the last cell. Cells are numbered row by row from the top-left.
// The page reports presses to its delegate and knows nothing of categories or recents.
//
//   KMEmojiPageView page(QRect(0, 0, 200, 150), QSize(45, 45), 3, 4);
//   page.setDelegate(this);
//   page.setButtonTexts(emojis);   // at most rows * columns - 1 strings
#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QWidget>

class KMEmojiPageView;

class KMEmojiPageViewDelegate {
public:
    virtual ~KMEmojiPageViewDelegate() = default;
    virtual void emojiPageViewDidUseEmoji(KMEmojiPageView *page, const QString &emoji) = 0;
    virtual void emojiPageViewDidPressBackSpace(KMEmojiPageView *page) = 0;
};

class KMEmojiPageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackSpaceTag = 10;
    static inline const char *const kTagProperty = "tag";
    static inline const QString kEmojiFontFamily = QStringLiteral("Noto Color Emoji");
    static constexpr int kEmojiPointSize = 24;

    KMEmojiPageView(const QRect &frame, const QSize &buttonSize, unsigned rows, unsigned columns,
                    QWidget *parent = nullptr);
    ~KMEmojiPageView() override;

    // Retitles the buttons when the page has exactly texts.size() + 1 of them; otherwise rebuilds
    // the grid: one button per text in cells 0.., then back-space in the last cell.
    void setButtonTexts(const QStringList &texts);
    // A new emoji button placed in the cell (not yet added).
    QPushButton *createButtonAtIndex(unsigned index);
    void addToViewButton(QPushButton *button);
    // The x and y of a button's frame in the column or row (even gaps, half a gap at each edge).
    double XMarginForButtonInColumn(unsigned column) const;
    double YMarginForButtonInRow(unsigned row) const;
    // The action of every button: back-space for tag 10, else the button's title.
    void emojiButtonPressed(QPushButton *button);

    // A button's tag (0 unless set).
    static int tagOfButton(const QPushButton *button);

    const QList<QPushButton *> &buttons() const { return m_buttons; }
    unsigned columns() const { return m_columns; }
    void setColumns(unsigned columns) { m_columns = columns; }
    unsigned rows() const { return m_rows; }
    void setRows(unsigned rows) { m_rows = rows; }
    QSize buttonSize() const { return m_buttonSize; }
    void setButtonSize(const QSize &size) { m_buttonSize = size; }
    // Not owned: it must outlive the page.
    KMEmojiPageViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KMEmojiPageViewDelegate *delegate) { m_delegate = delegate; }

private:
    QList<QPushButton *> m_buttons;
    unsigned m_columns;
    unsigned m_rows;
    KMEmojiPageViewDelegate *m_delegate = nullptr;
    QSize m_buttonSize;
};
