#include "icalendar/ICAttachment.h"

#include "icalendar/ICBinaryAttachment.h"
#include "icalendar/ICTime.h"
#include "icalendar/ICURLAttachment.h"

std::shared_ptr<ICAttachment> ICAttachment::attachmentWithIcalAttach(icalattach *a)
{
    if (!a)
        return nullptr;
    if (icalattach_get_is_url(a))
        return ICURLAttachment::withIcalAttach(a);
    return ICBinaryAttachment::withIcalAttach(a);
}

std::shared_ptr<ICAttachment> ICAttachment::attachmentWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    static const QByteArray prefix("ATTACH;VALUE=URI:");
    const QByteArray text = ic::propertyText(p);
    if (text.startsWith(prefix)) {
        const QString rest = QString::fromUtf8(text.mid(prefix.size())).trimmed();
        const QUrl u = ic::url(rest);
        if (!u.isValid()) {
            ic::log(QStringLiteral("[ICAttachment].+[ICAttachment attachmentWithProperty:]: The following attachment contains a malformed URI, skipping. '%1'")
                        .arg(QString::fromUtf8(text)));
            return nullptr;
        }
        return std::make_shared<ICURLAttachment>(u);
    }
    return attachmentWithIcalAttach(icalproperty_get_attach(p));
}

ic::PropertyPtr ICAttachment::newIcalproperty() const
{
    ic::AttachPtr a = newIcalattach();
    if (!a)
        return nullptr;
    ic::PropertyPtr p(icalproperty_new_attach(a.get()));
    // RFC 5545 3.8.1.1: inline binary content carries ENCODING=BASE64 with VALUE=BINARY.
    if (p && isInline())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_encoding(ICAL_ENCODING_BASE64)));
    return p;
}
