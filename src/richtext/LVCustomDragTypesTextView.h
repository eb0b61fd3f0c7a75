// The editor's text view: a QTextEdit that hands link clicks, double clicks on objects, its context
// menu and pasted or dropped data to its controller, and loads no resource from outside the
// attachment folder.
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QTextEdit>
#include <QUrl>
#include <functional>

class QKeyEvent;
class QMenu;

class LVRICHTEXT_EXPORT LVCustomDragTypesTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit LVCustomDragTypesTextView(QWidget *parent = nullptr);

    // What the controller does with events of the view; each hook may be empty.
    std::function<bool(const QUrl &link, int index)> clickedOnLink;
    std::function<void(const QTextFormat &format, int index)> doubleClickedOnCell;
    std::function<QMenu *(QMenu *proposed)> menuForContextMenu;
    // True when the data was taken; false leaves it to QTextEdit (text, HTML).
    std::function<bool(const QMimeData *source)> insertAttachments;
    // A key the controller handles itself (true: taken, QTextEdit does not see it). Also asked for
    // shortcut overrides, so that window shortcuts do not take the editor's own keys.
    std::function<bool(QKeyEvent *event)> keyPressed;
    // The folder inside which file resources may be loaded (empty: none).
    QUrl resourceBasePath;

    // Space between the view's edges and the text: width at the sides, height above and below.
    void setContainerInset(int width, int height) { setViewportMargins(width, height, width, height); }

    // The character position under a point of the viewport, or -1.
    int characterIndexAt(const QPoint &viewportPos) const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QPoint m_pressPos;
};

// Whether the local file lies inside the folder (both resolved; regular files only).
LVRICHTEXT_EXPORT bool isRegularFileInside(const QString &path, const QUrl &folder);
