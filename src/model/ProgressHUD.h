// Header-only: the progress overlay that briefly shows a text ("Trigger ... Made"). The program's
// state registers the overlay; without one the text goes nowhere.
#pragma once

#include "platform/base/KMLocalizedString.h"

#include <QString>
#include <atomic>

class ProgressHUD {
public:
    virtual ~ProgressHUD() = default;
    virtual void sharedHUDWithText(const QString &text) = 0;

    static void setRegistered(ProgressHUD *hud) { slot() = hud; }
    static void show(const QString &text)
    {
        if (ProgressHUD *hud = slot())
            hud->sharedHUDWithText(text);
    }

    // The notice that a template was made from an item.
    static void showTriggerMade(const QString &title)
    {
        show(KMLocalizedString(QStringLiteral("Trigger %@ Made…")).replace(QStringLiteral("%@"), title));
    }

private:
    static std::atomic<ProgressHUD *> &slot()
    {
        static std::atomic<ProgressHUD *> registered{nullptr};
        return registered;
    }
};
