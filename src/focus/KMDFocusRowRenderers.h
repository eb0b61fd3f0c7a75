// The registry of focus row renderers by cell identifier. The prototype of an identifier is made
// the first time it is asked for and kept for the life of the process; an identifier nobody
// registered gets the plain renderer, which draws the row's texts and colours. Main thread.
#pragma once

#include "focus/IFocusRowRenderer.h"

#include <QString>

#include <functional>
#include <memory>

class KMDFocusRowRenderers {
public:
    using Factory = std::function<std::unique_ptr<IFocusRowRenderer>()>;

    // Replaces a registration and its prototype; a null factory unregisters.
    static void registerRenderer(const QString &cellIdentifier, Factory factory);
    static IFocusRowRenderer &prototype(const QString &cellIdentifier);
    // Tests: forgets every registration and prototype.
    static void reset();
};
