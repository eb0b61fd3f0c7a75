/*
 * Turns an ATTACH property into the attachment object its value calls for, a URL or decoded inline
 * data. attachmentWithProperty has the value read first and copies the remaining parameters onto
 * the result afterwards, so a value that is refused yields null and none of its parameters are
 * copied.
 */
#include "icalendar/ICAttachmentReader.h"

#include "icalendar/ICBinaryAttachment.h"
#include "icalendar/ICTime.h"
#include "icalendar/ICURLAttachment.h"

ICAttachmentPtr attachmentWithIcalAttach(icalattach *a)
{
    if (!a)
        return nullptr;
    if (icalattach_get_is_url(a))
        return ICURLAttachment::withIcalAttach(a);
    return ICBinaryAttachment::withIcalAttach(a);
}

namespace {
// The attachment kind of p, without its parameters.
ICAttachmentPtr attachmentOfProperty(icalproperty *p)
{
    // The colon is part of the prefix, so it matches only when VALUE=URI is the sole parameter.
    // With an FMTTYPE beside it the text differs, and libical's own reading of the value decides
    // the kind.
    static const QByteArray prefix("ATTACH;VALUE=URI:");
    const QByteArray text = ic::propertyText(p);
    if (text.startsWith(prefix)) {
        const QString rest = QString::fromUtf8(text.mid(prefix.size())).trimmed();
        const QUrl u = ic::url(rest);
        if (!u.isValid()) {
            ic::reportDroppedPart(QStringLiteral("[ICAttachment].+[ICAttachment attachmentWithProperty:]: The following attachment contains a malformed URI, skipping. '%1'")
                        .arg(QString::fromUtf8(text)));
            return nullptr;
        }
        return std::make_shared<ICURLAttachment>(u);
    }
    return attachmentWithIcalAttach(icalproperty_get_attach(p));
}
} // namespace

void keepAttachmentParameters(icalproperty *p, ICAttachment &a)
{
    for (icalparameter *x : ic::parameters(p)) {
        const icalparameter_kind kind = icalparameter_isa(x);
        // VALUE and ENCODING follow from the attachment's kind and are written with it.
        if (kind == ICAL_VALUE_PARAMETER || kind == ICAL_ENCODING_PARAMETER)
            continue;
        if (auto kept = ic::keptParameter(x))
            a.xParameters().append(kept);
    }
}

ICAttachmentPtr attachmentWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    ICAttachmentPtr a = attachmentOfProperty(p);
    if (a)
        keepAttachmentParameters(p, *a);
    return a;
}
