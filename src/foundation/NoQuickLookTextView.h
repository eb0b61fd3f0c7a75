// A read-only rich text view that never edits, never opens a link itself and offers no look-up:
// Space and Escape close its window, every other key is ignored. A link click is reported with
// the character index it landed on; the owner decides what the link does.
#pragma once

#include <QTextBrowser>

class QMenu;

class NoQuickLookTextView : public QTextBrowser {
    Q_OBJECT
public:
    // The owner's say over links and the context menu (the text view delegate).
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The link is the anchor text (a QString) or, for ranges marked as URL objects, a QUrl.
        virtual void textViewClickedOnLinkAtIndex(NoQuickLookTextView *view, const QVariant &link, int index) = 0;
        // The menu to show (the proposed one, or null for none); the view owns the proposed menu.
        virtual QMenu *textViewMenuForEventAtIndex(NoQuickLookTextView *view, QMenu *menu, int index) = 0;
    };
    // Set on a character format: its anchor is a URL object, not a string link.
    static constexpr int kLinkIsURLProperty = QTextFormat::UserProperty + 1;

    explicit NoQuickLookTextView(QWidget *parent = nullptr);

    void setDelegate(Delegate *delegate) { m_delegate = delegate; }
    // No look-up panel exists for this view.
    void quickLookWithEvent() {}
    void cancelOperation();
    // The character index under a point of the viewport, or -1.
    int characterIndexAtPoint(const QPoint &viewportPoint) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void linkActivated(const QUrl &url);

    Delegate *m_delegate = nullptr;
    int m_pressIndex = -1;
};
