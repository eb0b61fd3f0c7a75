// A multi-line text view that shows a grey placeholder at its text origin while it is empty and
// does not hold its window's focus. (Qt's own placeholder also shows while focused: not used.)
#pragma once

#include <QPlainTextEdit>
#include <QStaticText>

class KMDTextViewWithPlaceholder : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit KMDTextViewWithPlaceholder(QWidget *parent = nullptr);

    QString customPlaceholder() const { return m_customPlaceholder; }
    // Rebuilds the placeholder text only for another string.
    void setCustomPlaceholder(const QString &placeholder);
    // The placeholder's colour and font.
    static QColor placeholderColor();
    static QFont placeholderFont();
    // How many times the placeholder text was built.
    int placeholderBuilds() const { return m_placeholderBuilds; }

    // No preview gesture exists here; the flag is kept for callers.
    bool allowQuickLook() const { return m_allowQuickLook; }
    void setAllowQuickLook(bool allow) { m_allowQuickLook = allow; }

    // Whether the placeholder is drawn now, and where (viewport coordinates).
    bool drawsPlaceholder() const;
    QPointF placeholderOrigin() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_customPlaceholder;
    QStaticText m_placeholder;
    int m_placeholderBuilds = 0;
    bool m_allowQuickLook = false;
};
