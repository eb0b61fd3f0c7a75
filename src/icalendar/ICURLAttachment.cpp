/*
 * Converts between a libical attachment and a URL, which is percent-encoded on the way out: a
 * space is written as %20.
 */
#include "icalendar/ICURLAttachment.h"

ICURLAttachment::ICURLAttachment(icalattach *a)
{
    // Relative references ("Basso") are kept as written.
    if (a && icalattach_get_is_url(a))
        m_url = QUrl(ic::str(icalattach_get_url(a), QStringLiteral("")));
    else
        m_url = QUrl(QStringLiteral(""));
}

ic::AttachPtr ICURLAttachment::newIcalattach() const
{
    return ic::AttachPtr(icalattach_new_from_url(m_url.toString(QUrl::FullyEncoded).toUtf8().constData()));
}
