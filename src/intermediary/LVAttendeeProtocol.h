// What contact matching reads and fills of an attendee, whichever object holds it.
#pragma once

#include <QString>

class LVAttendeeProtocol {
public:
    virtual ~LVAttendeeProtocol() = default;
    virtual QString address() const = 0;
    virtual void setAddress(const QString &v) = 0;
    virtual QString commonName() const = 0;
    virtual void setCommonName(const QString &v) = 0;
    virtual QString email() const = 0;
    virtual void setEmail(const QString &v) = 0;
    virtual QString contactIdentifier() const = 0;
    virtual void setContactIdentifier(const QString &v) = 0;
};
