// The drawing of a focus list row: background, an optional bottom separator, the selection and
// the drop-target feedback. A tree view's drawRow calls these for each row.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QPalette;

class MainViewListRowView {
public:
    bool drawSeparator() const { return m_drawSeparator; }
    // The narrow layout turns it off.
    void setDrawSeparator(bool on) { m_drawSeparator = on; }
    // Emphasized: the list has the keyboard focus.
    bool emphasized() const { return m_emphasized; }
    void setEmphasized(bool on) { m_emphasized = on; }

    QColor selectionColor() const;
    // row: the whole row; the separator is its last line of pixels.
    void drawBackground(QPainter &painter, const QRect &row, const QPalette &palette) const;
    void drawSelection(QPainter &painter, const QRect &rect) const;
    void drawDraggingDestinationFeedback(QPainter &painter, const QRect &rect) const;

    static bool isDark(const QPalette &palette);

private:
    bool m_drawSeparator = true;
    bool m_emphasized = false;
};
