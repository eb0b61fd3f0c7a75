// Hands a link to the desktop (web browser, mail, phone application). Registered by the program;
// without one, QDesktopServices opens it.
#pragma once

#include "store/ServiceSlot.h"

#include <QUrl>

class IDesktopOpener : public km::store::ServiceSlot<IDesktopOpener> {
public:
    virtual ~IDesktopOpener() = default;
    virtual void openURL(const QUrl &url) = 0;

    // The schemes that may leave the program: links come from synced data, and other schemes can
    // start local programs.
    static bool isOpenableScheme(const QString &scheme);
    // Opens the link when its scheme is openable (through the registered opener, else the
    // desktop); returns whether it was handed on.
    static bool openIfAllowed(const QUrl &url);
};
