// Any X- property: its name, a value of one of six kinds, LANGUAGE and its X- parameters.
#pragma once

#include "icalendar/ICAttachment.h"
#include "icalendar/ICDate.h"
#include "icalendar/ICGeographicPosition.h"

// Holds one X- property as a name, a value type and separate members for the possible values. The
// static makers set the type together with the matching member, whereas the setters change one
// member each, so a caller who switches kinds must set both. Output follows valueType and ignores
// members belonging to other types, falling back to the text in value when a date or position is
// missing.
class ICXProperty : public ICProperty {
public:
    // libical value kinds kept.
    enum ValueType : int { Date = ICAL_DATE_VALUE, DateTime = ICAL_DATETIME_VALUE, Geo = ICAL_GEO_VALUE,
        // These must stay equal to libical's constants, since the reader stores the parsed kind
        // without mapping it.
        Attach = ICAL_ATTACH_VALUE, Uri = ICAL_URI_VALUE, X = ICAL_X_VALUE };

    ICXProperty() = default;
    // The empty, non-null value lets a property with just a name be written with an empty text
    // value.
    explicit ICXProperty(const QString &name) : m_name(name), m_value(QStringLiteral("")) {}

    static std::shared_ptr<ICXProperty> xPropertyWithNameXValue(const QString &name, const QString &value);
    static std::shared_ptr<ICXProperty> xPropertyWithNameUri(const QString &name, const QString &uri);
    static std::shared_ptr<ICXProperty> xPropertyWithNameDateValue(const QString &name, km::Date date,
                                                                   const QTimeZone &zone, bool isDateOnly);
    static std::shared_ptr<ICXProperty> xPropertyWithNameLatLong(const QString &name, float lat, float lon);
    // Null for a value kind that is not kept, and for a missing text or URI.
    static std::shared_ptr<ICXProperty> xPropertyWithProperty(icalproperty *p);

    ic::PropertyPtr newIcalproperty() const override;
    std::shared_ptr<ICGeographicPosition> valueAsGeo() const;
    QString description() const;

    const QString &name() const { return m_name; }
    void setName(const QString &n) { m_name = n; }
    const QString &value() const { return m_value; }
    void setValue(const QString &v) { m_value = v; }
    const ICDatePtr &dateValue() const { return m_dateValue; }
    // Has no effect on output until valueType is Date or DateTime.
    void setDateValue(const ICDatePtr &d) { m_dateValue = d; }
    const ICGeographicPositionPtr &geoValue() const { return m_geoValue; }
    void setGeoValue(const ICGeographicPositionPtr &g) { m_geoValue = g; }
    const ICAttachmentPtr &attachment() const { return m_attachment; }
    void setAttachment(const ICAttachmentPtr &a) { m_attachment = a; }
    int valueType() const { return m_valueType; }
    // Accepts numbers outside ValueType: newIcalproperty then writes value as an X value, while
    // description returns an empty string.
    void setValueType(int t) { m_valueType = t; }
    const QString &language() const { return m_language; }
    void setLanguage(const QString &l) { m_language = l; }
    // Lets callers edit the list in place; its order is the order of output.
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    QString m_name;
    QString m_value;
    ICDatePtr m_dateValue;
    ICGeographicPositionPtr m_geoValue;
    ICAttachmentPtr m_attachment;
    // X is the default, so an object filled through setName and setValue alone is written as text.
    int m_valueType = X;
    // Null means no LANGUAGE parameter, which differs from an empty one.
    QString m_language;
    ICXParameterList m_xParameters;
};

using ICXPropertyPtr = std::shared_ptr<ICXProperty>;
using ICXPropertyList = QList<ICXPropertyPtr>;
