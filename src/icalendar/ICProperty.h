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

    // Appends to out the bytes libical writes for newIcalproperty()'s property (nothing for
    // none): straight from the fields where the class can, else through libical.
    void appendText(QByteArray &out) const;

protected:
    // Appends the line straight from the fields; false, with out unchanged, where libical's
    // writer must decide (rare values and parameters).
    virtual bool writeText(QByteArray &) const { return false; }
};

using ICPropertyPtr = std::shared_ptr<ICProperty>;
