// The month area of the Today view. A click on its background stops here instead of travelling
// up to the popover.
#pragma once

#include <QWidget>

class KMDMonthContainerView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
