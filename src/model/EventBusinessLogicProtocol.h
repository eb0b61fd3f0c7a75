// What the event's business logic reads and writes of the event it represents.
#pragma once

#include <QString>

class EventBusinessLogicProtocol {
public:
    virtual ~EventBusinessLogicProtocol() = default;
    virtual QString externalIdentifier() const = 0;
    virtual void setExternalIdentifier(const QString &identifier) = 0;
};
