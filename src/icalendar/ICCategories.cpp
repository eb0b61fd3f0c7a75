/*
 * Turns a libical CATEGORIES property into a trimmed list of texts and back, either as a libical
 * property or as a content line. Both ways out join the list with commas and pass LANGUAGE and the
 * X- parameters through the shared ic helpers.
 */
#include "icalendar/ICCategories.h"

#include "icalendar/ICContentLine.h"

static QString trimBlanks(const QString &s)
{
    int b = 0, e = s.size();
    while (b < e && (s[b] == QLatin1Char(' ') || s[b] == QLatin1Char('\t')))
        ++b;
    while (e > b && (s[e - 1] == QLatin1Char(' ') || s[e - 1] == QLatin1Char('\t')))
        --e;
    return s.mid(b, e - b);
}

std::shared_ptr<ICCategories> ICCategories::categoriesWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICCategories>();
    const QString text = ic::str(icalproperty_get_categories(p), QStringLiteral(""));
    // Empty pieces stay: "Work,,Home" gives three entries, and an empty text gives one empty
    // entry.
    for (const QString &piece : text.split(QLatin1Char(',')))
        o->m_categories.append(trimBlanks(piece));
    for (icalparameter *x : ic::parameters(p)) {
        if (!ic::readLanguageOrXParameter(x, &o->m_language, &o->m_xParameters))
            ic::log(QStringLiteral("ICCategories: unknown parameter type found: %1").arg(ic::parameterKindName(x)));
    }
    return o;
}

ic::PropertyPtr ICCategories::newIcalproperty() const
{
    ic::PropertyPtr p(icalproperty_new_categories(m_categories.join(QLatin1Char(',')).toUtf8().constData()));
    if (!p)
        return p;
    ic::addLanguageAndXParameters(p.get(), m_language, m_xParameters);
    return p;
}

bool ICCategories::writeText(QByteArray &out) const
{
    // If the parameters cannot be written, no value follows and finishIf gets false.
    ic::ContentLine line(out, "CATEGORIES");
    const bool written = ic::writeLanguageAndXParameters(line, m_language, m_xParameters);
    if (written)
        line.textValue(m_categories.join(QLatin1Char(',')), ic::ContentLine::Escaping::List);
    return line.finishIf(written);
}
