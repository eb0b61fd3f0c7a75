// What a BXScrollView tells its delegate; every call is optional (the defaults do nothing).
// Header only.
#pragma once

#include <optional>

class BXScrollView;

class BXScrollViewDelegate {
public:
    virtual ~BXScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(BXScrollView *) {}
    virtual void scrollViewWillBeginLiveScrolling(BXScrollView *) {}
    virtual void scrollViewDidEndLiveScrolling(BXScrollView *) {}
    // The paging destination along the paging axis for a momentum start; nullopt lets the view
    // snap to its own page.
    virtual std::optional<double> scrollViewIsScrollingTowardProposedDestinationWithVelocityFromCurrentOrigin(
        BXScrollView *, double /*proposed*/, double /*velocity*/, double /*currentOrigin*/)
    {
        return std::nullopt;
    }
};
