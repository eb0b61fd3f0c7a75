/*
 * Builds X- properties from typed values or from a libical property, and turns them back into
 * libical properties or content line text. The value type decides which member holds the value:
 * m_value for text and URIs, a shared object for dates, positions and attachments. newIcalproperty
 * handles every type, while writeText is a shortcut for plain text values and declines the rest.
 */
#include "icalendar/ICXProperty.h"

#include "icalendar/ICContentLine.h"

#include "icalendar/ICAttachmentReader.h"
#include "icalendar/ICBinaryAttachment.h"
#include "icalendar/ICURLAttachment.h"

ICXPropertyPtr ICXProperty::xPropertyWithNameXValue(const QString &name, const QString &value)
{
    auto o = std::make_shared<ICXProperty>(name);
    o->m_value = value;
    o->m_valueType = X;
    return o;
}

ICXPropertyPtr ICXProperty::xPropertyWithNameUri(const QString &name, const QString &uri)
{
    auto o = std::make_shared<ICXProperty>(name);
    o->m_value = uri;
    o->m_valueType = Uri;
    return o;
}

ICXPropertyPtr ICXProperty::xPropertyWithNameDateValue(const QString &name, km::Date date, const QTimeZone &zone, bool isDateOnly)
{
    auto o = std::make_shared<ICXProperty>(name);
    // Only m_dateValue is filled; m_value keeps the empty string set by the constructor.
    o->m_dateValue = std::make_shared<ICDate>(date, zone, isDateOnly);
    o->m_valueType = isDateOnly ? Date : DateTime;
    return o;
}

ICXPropertyPtr ICXProperty::xPropertyWithNameLatLong(const QString &name, float lat, float lon)
{
    auto o = std::make_shared<ICXProperty>(name);
    o->m_geoValue = std::make_shared<ICGeographicPosition>(lat, lon);
    o->m_valueType = Geo;
    return o;
}

// Chooses the model's value type from the kind of value libical parsed, then collects the
// parameters, which is the same work for each kind kept.
ICXPropertyPtr ICXProperty::xPropertyWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    const QString name = ic::propertyName(p);
    icalvalue *v = icalproperty_get_value(p);
    if (!v)
        return nullptr;
    ICXPropertyPtr o;
    switch (icalvalue_isa(v)) {
    case ICAL_DATE_VALUE:
    case ICAL_DATETIME_VALUE:
        o = std::make_shared<ICXProperty>(name);
        o->m_dateValue = ICDate::dateWithIcaltimetype(icalvalue_isa(v) == ICAL_DATE_VALUE ? icalvalue_get_date(v) : icalvalue_get_datetime(v), p);
        // Can be stored directly because the ValueType enumerators are libical's own kinds.
        o->m_valueType = icalvalue_isa(v);
        break;
    case ICAL_ATTACH_VALUE:
        o = std::make_shared<ICXProperty>(name);
        o->m_valueType = Attach;
        o->m_attachment = attachmentWithIcalAttach(icalvalue_get_attach(v));
        break;
    case ICAL_GEO_VALUE: {
        const icalgeotype g = icalvalue_get_geo(v);
        // The coordinates are narrowed to float, so digits beyond its precision are lost.
        o = xPropertyWithNameLatLong(name, float(g.lat), float(g.lon));
        break;
    }
    case ICAL_URI_VALUE: {
        const char *u = icalvalue_get_uri(v);
        if (!u)
            return nullptr;
        o = xPropertyWithNameUri(name, QString::fromUtf8(u));
        break;
    }
    case ICAL_X_VALUE: {
        const char *x = icalvalue_get_x(v);
        if (!x)
            return nullptr;
        o = xPropertyWithNameXValue(name, QString::fromUtf8(x));
        break;
    }
    default:
        return nullptr;
    }
    bool haveLanguage = false;
    for (icalparameter *x : ic::parameters(p)) {
        // The first LANGUAGE wins. Later ones, and parameters of other kinds such as VALUE, are
        // not kept.
        if (icalparameter_isa(x) == ICAL_LANGUAGE_PARAMETER && !haveLanguage) {
            o->m_language = ic::str(icalparameter_get_language(x), QStringLiteral(""));
            haveLanguage = true;
        } else if (icalparameter_isa(x) == ICAL_X_PARAMETER) {
            o->m_xParameters.append(ICXParameter::parameterWithIcalparameter(x));
        }
    }
    return o;
}

ic::PropertyPtr ICXProperty::newIcalproperty() const
{
    if (m_name.isEmpty())
        return nullptr;
    // The property starts out with m_value as its X value, and the switch below replaces that for
    // typed values. If the typed object is missing, this first value stays, so a Geo property
    // without geoValue is written as text.
    ic::PropertyPtr p(icalproperty_new_x((m_value.isNull() ? QStringLiteral("") : m_value).toUtf8().constData()));
    if (!p)
        return p;
    icalproperty_set_x_name(p.get(), m_name.toUtf8().constData());
    switch (m_valueType) {
    case Date:
    case DateTime:
        if (m_dateValue) {
            const struct icaltimetype t = m_dateValue->icaltimetype();
            // The time's own is_date flag picks the kind, not m_valueType: a DateTime property
            // whose dateValue is date-only gets a DATE value. The property takes ownership of the
            // new value and frees the one it held.
            icalproperty_set_value(p.get(), t.is_date ? icalvalue_new_date(t) : icalvalue_new_datetime(t));
        }
        break;
    case Attach:
        if (m_attachment) {
            // The attach value holds its own reference to the attachment, so it outlives a, which
            // ends with this block.
            if (ic::AttachPtr a = m_attachment->newIcalattach())
                icalproperty_set_value(p.get(), icalvalue_new_attach(a.get()));
        }
        break;
    case Geo:
        if (m_geoValue)
            icalproperty_set_value(p.get(), icalvalue_new_geo(m_geoValue->geotype()));
        break;
    case Uri:
        icalproperty_set_value(p.get(), icalvalue_new_uri(m_value.toUtf8().constData()));
        break;
    default:
        break;
    }
    // A null language adds no parameter, but an empty one does.
    if (!m_language.isNull())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_language(m_language.toUtf8().constData())));
    ic::addXParameters(p.get(), m_xParameters);
    return p;
}

std::shared_ptr<ICGeographicPosition> ICXProperty::valueAsGeo() const
{
    const QStringList pieces = m_value.split(QLatin1Char(';'));
    if (pieces.size() < 2)
        return nullptr;
    return std::make_shared<ICGeographicPosition>(pieces[0].toFloat(), pieces[1].toFloat());
}

QString ICXProperty::description() const
{
    switch (m_valueType) {
    case Date:
    case DateTime:
        return QStringLiteral("{ICXProperty: name=%1, dateValue=%2, isDateOnly=%3}")
            .arg(m_name, m_dateValue ? m_dateValue->date().toIsoString() : QStringLiteral("(null)"))
            .arg(m_dateValue && m_dateValue->isDateOnly() ? 1 : 0);
    case Attach:
        // The attachment's dynamic type tells the two forms apart; a null pointer matches neither
        // and falls through to "undefined".
        if (std::dynamic_pointer_cast<ICBinaryAttachment>(m_attachment))
            return QStringLiteral("{ICXProperty: name=%1, attach=binary}").arg(m_name);
        if (auto u = std::dynamic_pointer_cast<ICURLAttachment>(m_attachment))
            return QStringLiteral("{ICXProperty: name=%1, attach=url, url=%2}").arg(m_name, u->url().toString());
        return QStringLiteral("{ICXProperty: name=%1, attach=undefined}").arg(m_name);
    case Geo:
        // A missing position prints as zeros, so this text can't be used to tell it from a real 0,
        // 0.
        return QString::asprintf("{ICXProperty: name=%s, lat=%2.6f, long=%2.6f}", m_name.toUtf8().constData(),
                                 m_geoValue ? double(m_geoValue->latDegrees()) : 0.0, m_geoValue ? double(m_geoValue->lonDegrees()) : 0.0);
    case Uri:
        return QStringLiteral("{ICXProperty: name=%1, uri=%2}").arg(m_name, m_value);
    case X:
        return QStringLiteral("{ICXProperty: name=%1, xValue=%2}").arg(m_name, m_value);
    default:
        return {};
    }
}

// Writes the line directly only where newIcalproperty would leave its initial X value in place. A
// Date without dateValue qualifies; a Uri does not, nor does an Attach, even without an
// attachment.
bool ICXProperty::writeText(QByteArray &out) const
{
    // Only values libical keeps as X values (other kinds get a VALUE parameter of libical's choice).
    const bool xValue = m_valueType == X || ((m_valueType == Date || m_valueType == DateTime) && !m_dateValue)
                        || (m_valueType == Geo && !m_geoValue);
    const QByteArray name = m_name.toUtf8();
    // Returns before a ContentLine exists, so nothing has been added to out.
    if (!xValue || !ic::isPlainName(name))
        return false;
    ic::ContentLine line(out, name.constData());
    const bool written = ic::writeLanguageAndXParameters(line, m_language, m_xParameters);
    if (written)
        line.textValue(m_value, ic::ContentLine::Escaping::List);
    return line.finishIf(written);
}
