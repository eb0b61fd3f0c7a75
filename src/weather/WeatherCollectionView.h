// A horizontal strip of item widgets laid out by a NimbraLineLayout: the data source gives the
// count and configures items, which are kept and reused across reloads; a click selects an item
// and reports it. Main thread.
#pragma once

#include "weather/NimbraLineLayout.h"

#include <QScrollArea>

#include <functional>
#include <vector>

class WeatherCollectionViewItem : public QFrame {
public:
    using QFrame::QFrame;
    virtual void prepareForReuse() {}
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }

private:
    bool m_selected = false;
};

class WeatherCollectionView : public QScrollArea {
public:
    enum ScrollPosition { Left = 8, Right = 32 };

    struct DataSource {
        std::function<int(WeatherCollectionView &)> numberOfItems;
        // Makes (or, given one, reuses) the item of the index and configures it.
        std::function<WeatherCollectionViewItem *(WeatherCollectionView &, WeatherCollectionViewItem *reused, int index)> item;
        std::function<void(WeatherCollectionView &, const QList<int> &selected)> didSelect;
    };

    explicit WeatherCollectionView(QWidget *parent = nullptr);
    void setDataSource(DataSource source) { m_source = std::move(source); }
    NimbraLineLayout &layoutOfItems() { return m_layout; }

    void reloadData();
    int numberOfItems() const { return int(m_items.size()); }
    WeatherCollectionViewItem *itemAt(int index) const;
    QList<int> selectionIndexPaths() const;
    // Selects only that item (no report to the data source) and scrolls it into view.
    void selectItem(int index, ScrollPosition position);
    void scrollToItem(int index, ScrollPosition position);
    // A click on the item: selected and reported.
    void clickItem(int index);
    int reloadCount() const { return m_reloads; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeItems();

    DataSource m_source;
    NimbraLineLayout m_layout;
    QWidget *m_content = nullptr;
    std::vector<WeatherCollectionViewItem *> m_items;
    int m_reloads = 0;
};
