// One X- parameter of a property: its full name ("X-...") and its value.
#pragma once

#include "icalendar/ICObject.h"

class ICXParameter : public ICObject {
public:
    ICXParameter() = default;
    explicit ICXParameter(const QString &name) : m_name(name) {}

    static std::shared_ptr<ICXParameter> parameterWithNameAndValue(const QString &name, const QString &value);
    static std::shared_ptr<ICXParameter> parameterWithUTF8Name(const char *name);
    static std::shared_ptr<ICXParameter> parameterWithUTF8NameAndUTF8Value(const char *name, const char *value);
    // From a libical X parameter (borrowed).
    static std::shared_ptr<ICXParameter> parameterWithIcalparameter(const icalparameter *parameter);

    // A new libical X parameter; null when the value is null.
    ic::ParameterPtr newIcalparameter() const;

    const QString &name() const { return m_name; }
    void setName(const QString &n) { m_name = n; }
    const QString &value() const { return m_value; }
    void setValue(const QString &v) { m_value = v; }

private:
    QString m_name;
    QString m_value;
};

using ICXParameterPtr = std::shared_ptr<ICXParameter>;
using ICXParameterList = QList<ICXParameterPtr>;

namespace ic {
class ContentLine;
// Writes x (nothing for null or a null value) into line; false where libical must write it (an
// empty value, an odd name).
bool writeXParameter(ContentLine &line, const ICXParameterPtr &x);
// Writes LANGUAGE (unless null), then the X parameters; false as writeXParameter.
bool writeLanguageAndXParameters(ContentLine &line, const QString &language, const ICXParameterList &xParameters);
bool writeXParameters(ContentLine &line, const ICXParameterList &xParameters);
// Adds the X parameters to a property, in order.
void addXParameters(icalproperty *p, const ICXParameterList &list);
void addXParameter(icalproperty *p, const ICXParameterPtr &x);
// Reads x when it is a LANGUAGE or an X- parameter; false for any other kind.
bool readLanguageOrXParameter(icalparameter *x, QString *language, ICXParameterList *xParameters);
// Any parameter as a name and value (a quoted value without its quotes), kept so that a parameter
// the model does not own is written back as it was read.
ICXParameterPtr keptParameter(const icalparameter *x);
// Adds LANGUAGE (unless null), then the X parameters.
void addLanguageAndXParameters(icalproperty *p, const QString &language, const ICXParameterList &xParameters);
} // namespace ic
