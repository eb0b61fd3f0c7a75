// A property the model does not own (IANA ones such as COLOR or CONFERENCE, or any libical knows
// no class for), kept as its content line so that it is written back unchanged.
#pragma once

#include "icalendar/ICProperty.h"

class ICUnknownProperty : public ICProperty {
public:
    ICUnknownProperty() = default;
    explicit ICUnknownProperty(const QByteArray &line) : m_line(line) {}

    // Null for libical's X-LIC-ERROR markers.
    static std::shared_ptr<ICUnknownProperty> unknownPropertyWithProperty(icalproperty *p);
    ic::PropertyPtr newIcalproperty() const override;

    // The content line as libical wrote it (unfolded, no CR LF).
    const QByteArray &line() const { return m_line; }

private:
    QByteArray m_line;
};

using ICUnknownPropertyPtr = std::shared_ptr<ICUnknownProperty>;
using ICUnknownPropertyList = QList<ICUnknownPropertyPtr>;
