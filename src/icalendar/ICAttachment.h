// Base of the attachment kinds of ATTACH (a URL or inline data).
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

class ICAttachment : public ICProperty {
public:
    // A new libical attachment value, owned by the caller; null when there is nothing to attach.
    virtual ic::AttachPtr newIcalattach() const = 0;
    // ATTACH of newIcalattach (inline data also gets ENCODING=BASE64).
    ic::PropertyPtr newIcalproperty() const override;

    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

protected:
    virtual bool isInline() const { return false; }

private:
    ICXParameterList m_xParameters;
};

using ICAttachmentPtr = std::shared_ptr<ICAttachment>;
