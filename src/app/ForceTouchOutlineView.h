// The focus list's tree view. Touchpads on this platform report no pressure stages, so a deep
// press never happens: every click is handled as a plain click and the delegate hook is never
// called.
#pragma once

#include <QTreeView>

class ForceTouchOutlineView;

class FTOutlineViewDelegate {
public:
    virtual ~FTOutlineViewDelegate() = default;
    virtual void beginForceTouchAtRow(ForceTouchOutlineView *view, int row) = 0;
};

class ForceTouchOutlineView : public QTreeView {
public:
    using QTreeView::QTreeView;
    ~ForceTouchOutlineView() override;

    void setForceTouchDelegate(FTOutlineViewDelegate *delegate) { m_forceTouchDelegate = delegate; }
    FTOutlineViewDelegate *forceTouchDelegate() const { return m_forceTouchDelegate; }

private:
    FTOutlineViewDelegate *m_forceTouchDelegate = nullptr;
};
