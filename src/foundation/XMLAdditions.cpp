/*
 * Escapes and unescapes the XML-critical characters by successive whole-text replacements, so the
 * order of the replacements decides the result.
 */
#include "foundation/XMLAdditions.h"
#include "foundation/StrictText.h"

QString stringByEscapingCriticalXMLEntities(const QString &text)
{
    QString s = text;
    // Run later, this would also hit the entities just written: "<" would end as "&amp;lt;".
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("<"), QLatin1String("&lt;"));
    s.replace(QLatin1String(">"), QLatin1String("&gt;"));
    s.replace(QLatin1String("'"), QLatin1String("&#x27;"));
    s.replace(QLatin1String("\""), QLatin1String("&quot;"));
    return km::text::nonNull(s);
}

QString stringByUnescapingCrititcalXMLEntities(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&#x27;"), QLatin1String("'"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // Run earlier, this would turn "&amp;lt;" into "<" instead of "&lt;".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return km::text::nonNull(s);
}
