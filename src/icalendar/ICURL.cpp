/*
 * Converts a URL property to and from ICURL and can also write it directly as a text line; both
 * ways of writing leave out an invalid URL.
 */
#include "icalendar/ICURL.h"

#include "icalendar/ICContentLine.h"

#include "icalendar/ICTime.h"

std::shared_ptr<ICURL> ICURL::urlWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICURL>(ic::url(ic::str(icalproperty_get_url(p))));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICURL::newIcalproperty() const
{
    if (!m_url.isValid())
        return nullptr;
    return withXParameter(ic::PropertyPtr(icalproperty_new_url(m_url.toString(QUrl::FullyEncoded).toUtf8().constData())));
}

bool ICURL::writeText(QByteArray &out) const
{
    if (!m_url.isValid())
        return false;
    const QByteArray text = m_url.toString(QUrl::FullyEncoded).toUtf8();
    // Only a plain value may go out as it stands; for other text this returns false before
    // anything is written.
    return ic::isPlainValue(text) && writeValueLine(out, "URL", text);
}
