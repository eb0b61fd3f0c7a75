// The flow of a horizontal weather strip: items of 70 x 130 points, and a line spacing and left
// inset that centre `itemNum` items in the strip's width when they fit.
#pragma once

#include <QMarginsF>
#include <QSizeF>

#include <functional>

class NimbraLineLayout {
public:
    explicit NimbraLineLayout(unsigned itemNum = 0);

    unsigned itemNum() const { return m_itemNum; }
    void setItemNum(unsigned n) { m_itemNum = n; }
    static QSizeF itemSize() { return {70, 130}; }
    // The width of the strip's bounds; none: 0.
    void setBoundsWidthSource(std::function<double()> source) { m_width = std::move(source); }

    double minimumLineSpacing() const { return m_lineSpacing; }
    QMarginsF sectionInset() const { return m_inset; }
    // Computes the spacing and the inset for the current width.
    QMarginsF updateSectionInset();
    bool shouldInvalidateLayoutForBoundsChange();
    // The left edge of item i.
    double itemX(int i) const { return m_inset.left() + i * (itemSize().width() + m_lineSpacing); }

private:
    unsigned m_itemNum = 4;
    std::function<double()> m_width;
    double m_lineSpacing = 0;
    QMarginsF m_inset;
};
