/*
 * Converts X- parameters between libical's form, the model's name and value pair, and content line
 * text. Reading goes through parameterWithIcalparameter or keptParameter. Writing has two paths
 * that must agree: the add functions build libical parameters, and the write functions put text
 * straight into a ContentLine, returning false when libical has to do it.
 */
#include "icalendar/ICXParameter.h"

#include "icalendar/ICContentLine.h"

#include <algorithm>

std::shared_ptr<ICXParameter> ICXParameter::parameterWithNameAndValue(const QString &name, const QString &value)
{
    auto p = std::make_shared<ICXParameter>(name);
    p->setValue(value);
    return p;
}

std::shared_ptr<ICXParameter> ICXParameter::parameterWithUTF8Name(const char *name)
{
    return std::make_shared<ICXParameter>(ic::str(name));
}

std::shared_ptr<ICXParameter> ICXParameter::parameterWithUTF8NameAndUTF8Value(const char *name, const char *value)
{
    auto p = std::make_shared<ICXParameter>(ic::str(name));
    p->setValue(ic::str(value));
    return p;
}

std::shared_ptr<ICXParameter> ICXParameter::parameterWithIcalparameter(const icalparameter *parameter)
{
    if (!parameter)
        return nullptr;
    return parameterWithNameAndValue(ic::xParameterName(parameter), ic::xParameterValue(parameter));
}

ic::ParameterPtr ICXParameter::newIcalparameter() const
{
    // An empty value that is not null still makes a parameter; an empty name makes none.
    if (m_value.isNull() || m_name.isEmpty())
        return nullptr;
    ic::ParameterPtr p(icalparameter_new_x(m_value.toUtf8().constData()));
    if (p)
        icalparameter_set_xname(p.get(), m_name.toUtf8().constData());
    return p;
}

namespace ic {
void addXParameter(icalproperty *p, const ICXParameterPtr &x)
{
    if (x)
        addParameter(p, x->newIcalparameter());
}
void addXParameters(icalproperty *p, const ICXParameterList &list)
{
    for (const auto &x : list)
        addXParameter(p, x);
}
bool readLanguageOrXParameter(icalparameter *x, QString *language, ICXParameterList *xParameters)
{
    switch (icalparameter_isa(x)) {
    case ICAL_X_PARAMETER:
        xParameters->append(ICXParameter::parameterWithIcalparameter(x));
        return true;
    // The default is empty and not null because a null language means that no LANGUAGE is written.
    case ICAL_LANGUAGE_PARAMETER:
        *language = str(icalparameter_get_language(x), QStringLiteral(""));
        return true;
    default:
        return false;
    }
}
ICXParameterPtr keptParameter(const icalparameter *x)
{
    if (!x)
        return nullptr;
    if (icalparameter_isa(const_cast<icalparameter *>(x)) == ICAL_X_PARAMETER)
        return ICXParameter::parameterWithIcalparameter(x);
    // The _r call hands over a buffer that must be freed here, once its text has been copied.
    char *raw = icalparameter_as_ical_string_r(const_cast<icalparameter *>(x));
    const QString text = QString::fromUtf8(raw ? raw : "");
    icalmemory_free_buffer(raw);
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and an empty name (0).
    if (eq <= 0)
        return nullptr;
    QString value = text.mid(eq + 1);
    // FOO="a:b" gives the name FOO and the value a:b. The size check stops a single quote
    // character from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return ICXParameter::parameterWithNameAndValue(text.left(eq), value);
}

bool writeXParameter(ContentLine &line, const ICXParameterPtr &x)
{
    // Having nothing to write counts as success, in step with newIcalparameter, which returns null
    // for the same inputs.
    if (!x || x->value().isNull() || x->name().isEmpty())
        return true;
    const QByteArray name = x->name().toUtf8();
    return isPlainName(name) && line.parameter(name.constData(), x->value());
}

bool writeXParameters(ContentLine &line, const ICXParameterList &xParameters)
{
    // Stops at the first parameter that fails, when earlier ones may already be in line, so the
    // caller has to give the result to finishIf.
    return std::all_of(xParameters.begin(), xParameters.end(), [&](const ICXParameterPtr &x) { return writeXParameter(line, x); });
}

bool writeLanguageAndXParameters(ContentLine &line, const QString &language, const ICXParameterList &xParameters)
{
    // Uses the same order as addLanguageAndXParameters, so both output paths put LANGUAGE first.
    return (language.isNull() || line.parameter("LANGUAGE", language)) && writeXParameters(line, xParameters);
}

void addLanguageAndXParameters(icalproperty *p, const QString &language, const ICXParameterList &xParameters)
{
    if (!language.isNull())
        addParameter(p, ParameterPtr(icalparameter_new_language(language.toUtf8().constData())));
    addXParameters(p, xParameters);
}
} // namespace ic
