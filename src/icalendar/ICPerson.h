// A person by e-mail address.
#pragma once

#include "icalendar/ICObject.h"

// Holds one e-mail address as text, stored as given and empty by default.
class ICPerson : public ICObject {
public:
    const QString &emailAddress() const { return m_emailAddress; }
    void setEmailAddress(const QString &e) { m_emailAddress = e; }

private:
    QString m_emailAddress;
};
