// An autocompleting field whose height follows its text: long text wraps onto more lines and the
// field grows instead of scrolling. In a layout it answers its natural size (sizeHint); with a
// fixed frame it changes its own height and tells its delegate first.
#pragma once

#include "editors/KMDTextFieldWithAutocomplete.h"

#include <QSizeF>

class BRQTextGrowth;

class BRQTextGrowthDelegate {
public:
    virtual ~BRQTextGrowthDelegate() = default;
    // Sent before the field's frame takes the new height.
    virtual void BRQTextGrowthFieldWillChangeHeight(BRQTextGrowth *field, float height) = 0;
};

class BRQTextGrowth : public KMDTextFieldWithAutocomplete {
    Q_OBJECT
public:
    // Changes smaller than this do not resize a fixed frame.
    static constexpr double kHeightThreshold = 3;
    static constexpr double kMinimumWidth = 15;
    static constexpr double kWidthPadding = 3;
    static constexpr double kHeightPadding = 5;

    explicit BRQTextGrowth(QWidget *parent = nullptr);

    bool drawsBackgroundWhileEditing() const { return m_drawsBackgroundWhileEditing; }
    void setDrawsBackgroundWhileEditing(bool draws);
    bool isEditing() const { return m_editing; }

    // 0: the frame's width is the available width.
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);
    bool usesSingleLineMode() const { return m_singleLine; }
    void setUsesSingleLineMode(bool single);
    // Word wrapping is on unless set off; a wrapping field answers the preferred width as its width.
    bool wordWraps() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void setWordWraps(bool wraps);

    // This field's own floor for measured heights: its built height unless set.
    double minimumGrowthHeight() const { return m_minimumHeight; }
    void setMinimumGrowthHeight(double height) { m_minimumHeight = height; }

    // The delegate told of height changes; without one, the autocomplete delegate when it is one.
    void setGrowthDelegate(BRQTextGrowthDelegate *delegate) { m_growthDelegate = delegate; }
    BRQTextGrowthDelegate *growthDelegate() const;

    // Sets the text and forgets the measured size.
    void setText(const QString &text) override;

    // The one-line field's size; width -1 (none) while editable.
    QSizeF standardIntrinsicSize() const;
    QSizeF intrinsicContentSize();
    void invalidateIntrinsicContentSize();
    void measureNewSizeAndAlertDelegate(bool alertDelegate);
    // Measures and applies the size once as if editing, without telling the delegate.
    void performInitialSizing();
    bool hasRememberedSize() const { return m_hasRememberedSize; }
    QSizeF rememberedSize() const { return m_rememberedSize; }

    // The field is sized by the layout it sits in, or one nested in it (else it changes its own
    // frame).
    bool isManagedByLayout() const;

    // The size of `text` laid out in `width` without padding (no wrapping in single-line mode).
    QSizeF usedSizeOfText(const QString &text, double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void textDidChange();
    // The field's width less its frame and document margins.
    double textWidthFor(double fieldWidth) const;
    double verticalChrome() const;
    void applyBackground();

    bool m_drawsBackgroundWhileEditing = true;
    bool m_editing = false;
    bool m_hasRememberedSize = false;
    QSizeF m_rememberedSize{0, 0};
    double m_preferredMaxLayoutWidth = 0;
    bool m_singleLine = false;
    double m_minimumHeight = 0;
    BRQTextGrowthDelegate *m_growthDelegate = nullptr;
};
