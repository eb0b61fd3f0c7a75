// The app's Today-view slot filled by the focus views: a fresh Today view for the status item's
// popover and detached window, and a Today window on request.
#pragma once

#include "app/AppServices.h"

class TodayViewService final : public km::app::ITodayViewService {
public:
    static inline const QString kWindowIdentifier = QStringLiteral("TodayViewWindow");

    // Registers a TodayViewService with the application's services (main thread, at start-up).
    static void registerWithAppServices();

    void showToday() override;
    QWidget *makeTodayViewController() override;
};
