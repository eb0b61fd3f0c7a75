// What the calendar's business logic reads and writes of the calendar it represents.
#pragma once

#include <QString>

class CalendarBusinessLogicProtocol
{
public:
    virtual ~CalendarBusinessLogicProtocol() = default;
    virtual QString externalIdentifier() const = 0;
    virtual void setExternalIdentifier(const QString &identifier) = 0;
};
