/*
 * Derives the spacing and left inset from the strip's current width, and again whenever its bounds
 * change.
 */
#include "weather/NimbraLineLayout.h"

NimbraLineLayout::NimbraLineLayout(unsigned itemNum) : m_itemNum(itemNum == 0 ? 4 : itemNum)
{
    updateSectionInset();
}

QMarginsF NimbraLineLayout::updateSectionInset()
{
    const double w = m_width ? m_width() : 0.0;
    // 280 is four items, whatever the number of items.
    m_lineSpacing = (w - 280 - 16) / 3;
    // Width 400 with four items: 34.67 is capped to 33.33, the content takes 380 and the inset
    // becomes 10.
    if (m_lineSpacing > w / 12)
        m_lineSpacing = w / 12;
    const double content = m_itemNum * itemSize().width() + (double(m_itemNum) - 1) * m_lineSpacing;
    m_inset = QMarginsF(w > content ? (w - content) * 0.5 : 8, 0, 0, 0);
    return m_inset;
}

bool NimbraLineLayout::shouldInvalidateLayoutForBoundsChange()
{
    updateSectionInset();
    return true;
}
