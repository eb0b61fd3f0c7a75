// Facts about the computer and the system, for sync records and the version text.
#pragma once

#include <QString>

namespace km {

class ProcessFacts {
public:
    // The firmware's product name (DMI) without blanks; the host name without blanks when the
    // firmware gives none.
    static QString hardwareModel(const QString &dmiProductNamePath = QStringLiteral("/sys/class/dmi/id/product_name"));
    // The firmware's product name without blanks, empty when it gives none.
    static QString firmwareModel(const QString &dmiProductNamePath = QStringLiteral("/sys/class/dmi/id/product_name"));
    static QString hostName();
    // The operating system's name and version, e.g. "Debian GNU/Linux 12 (bookworm)".
    static QString systemVersion();
};

} // namespace km
