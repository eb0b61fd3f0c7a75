/*
 * Keeps a row of item widgets in step with a data source and turns mouse releases on them into
 * selections. A reload settles the item list first and then places it; a resize only places it
 * again. The selection is stored in the items themselves, so a reload does not clear it by itself.
 */
#include "weather/WeatherCollectionView.h"

#include <QMouseEvent>
#include <QScrollBar>

WeatherCollectionView::WeatherCollectionView(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    setWidget(m_content);
    // The content widget keeps the size placeItems gives it, which is what makes the strip
    // scrollable.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumHeight(int(NimbraLineLayout::itemSize().height()) + 16);
    m_layout.setBoundsWidthSource([this] { return double(viewport()->width()); });
}

// Items beyond the new count are deleted from the end; the others are offered to the data source
// by index. A missing count callback or a negative count empties the strip.
void WeatherCollectionView::reloadData()
{
    ++m_reloads;
    const int count = m_source.numberOfItems ? std::max(0, m_source.numberOfItems(*this)) : 0;
    while (int(m_items.size()) > count) {
        delete m_items.back();
        m_items.pop_back();
    }
    std::vector<WeatherCollectionViewItem *> items;
    for (int i = 0; i < count; ++i) {
        WeatherCollectionViewItem *reused = i < int(m_items.size()) ? m_items[size_t(i)] : nullptr;
        if (reused)
            reused->prepareForReuse();
        WeatherCollectionViewItem *item = m_source.item ? m_source.item(*this, reused, i) : nullptr;
        // When the data source returns nothing, the old item stays in use, or a plain one fills
        // the place so that indexes still match.
        if (!item)
            item = reused ? reused : new WeatherCollectionViewItem;
        // The data source chose another widget, so the old one has no place left and is deleted
        // here.
        if (reused && item != reused)
            delete reused;
        item->setParent(m_content);
        item->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        item->show();
        items.push_back(item);
    }
    m_items = std::move(items);
    placeItems();
}

WeatherCollectionViewItem *WeatherCollectionView::itemAt(int index) const
{
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)] : nullptr;
}

QList<int> WeatherCollectionView::selectionIndexPaths() const
{
    QList<int> selected;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->isSelected())
            selected << int(i);
    return selected;
}

void WeatherCollectionView::selectItem(int index, ScrollPosition position)
{
    if (!itemAt(index))
        return;
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(int(i) == index);
    scrollToItem(index, position);
}

void WeatherCollectionView::scrollToItem(int index, ScrollPosition position)
{
    WeatherCollectionViewItem *item = itemAt(index);
    if (!item)
        return;
    const int x = position == Right ? item->geometry().right() - viewport()->width() : item->x();
    horizontalScrollBar()->setValue(x);
}

// The selection is in place before didSelect runs, so the callback can read it from the view.
void WeatherCollectionView::clickItem(int index)
{
    if (!itemAt(index))
        return;
    selectItem(index, Left);
    if (m_source.didSelect)
        m_source.didSelect(*this, {index});
}

void WeatherCollectionView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (m_layout.shouldInvalidateLayoutForBoundsChange())
        placeItems();
}

bool WeatherCollectionView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == watched) {
                clickItem(int(i));
                // Leaves the loop at once because didSelect may have reloaded the items. Returning
                // true also keeps the release from an item that may be gone.
                return true;
            }
    }
    return QScrollArea::eventFilter(watched, event);
}

void WeatherCollectionView::placeItems()
{
    // The layout is told of at least one item even when the strip is empty. The count must be set
    // before the inset is updated, and both before positions are read.
    m_layout.setItemNum(std::max<unsigned>(1, unsigned(m_items.size())));
    m_layout.updateSectionInset();
    const QSizeF size = NimbraLineLayout::itemSize();
    double right = m_layout.sectionInset().left();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double x = m_layout.itemX(int(i));
        m_items[i]->setGeometry(int(x), 0, int(size.width()), int(size.height()));
        right = x + size.width();
    }
    // An item ending at 400 gives a width of 408 in a viewport of 300, which scrolls; a viewport
    // of 600 gives 600, which does not.
    m_content->resize(int(std::max<double>(right + 8, viewport()->width())), int(size.height()));
}
