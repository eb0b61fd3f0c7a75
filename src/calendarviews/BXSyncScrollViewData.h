// One synchronisation record of a BXScrollView: the dependent view (weak) and the axis it follows
// (0 none, 1 horizontal, 2 vertical). Header only.
#pragma once

#include <QPointer>

class BXScrollView;

struct BXSyncScrollViewData {
    enum Axis : int { None = 0, Horizontal = 1, Vertical = 2 };
    QPointer<BXScrollView> scrollView;
    int axis = None;
};
