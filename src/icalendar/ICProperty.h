// Base of every property class: builds a new libical property and gives its text.
#pragma once

#include "icalendar/ICObject.h"

class ICProperty : public ICObject {
public:
    // A new libical property for the object's value and parameters, owned by the caller; null
    // when the object has no value to write.
    virtual ic::PropertyPtr newIcalproperty() const = 0;

    // One content line, CR LF terminated (folded by libical where long).
    QByteArray iCalStringAsChar() const override;

};

using ICPropertyPtr = std::shared_ptr<ICProperty>;
