// The status item over our StatusNotifierItem on the session bus.
#pragma once

#include "app/StatusItem.h"

#include <QPoint>
#include <memory>

namespace km::app {
class StatusNotifierItem;
}

class TrayStatusItem : public StatusItem {
    Q_OBJECT
public:
    // Null without a session bus; otherwise an item that shows as soon as a host is there.
    static std::unique_ptr<StatusItem> create();

    explicit TrayStatusItem(QObject *parent = nullptr);
    ~TrayStatusItem() override;
    void setIcon(const QIcon &icon) override;
    QRect geometry() const override;
    void popUpMenu(QMenu *menu) override;
    void setMenu(QMenu *menu) override;
    bool hostAvailable() const override;
    bool published() const;

private:
    std::unique_ptr<km::app::StatusNotifierItem> m_item;
    // Where the host last clicked the item; hosts give no geometry.
    QPoint m_lastClick;
    bool m_clicked = false;
};
