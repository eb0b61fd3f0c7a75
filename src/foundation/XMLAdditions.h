// Escaping of the five XML-critical characters.
#pragma once

#include <QString>

// "&" first, then "<", ">", "'" ("&#x27;") and the double quote ("&quot;").
QString stringByEscapingCriticalXMLEntities(const QString &text);
// The inverse; "&amp;" last, so each entity is decoded exactly once.
QString stringByUnescapingCrititcalXMLEntities(const QString &text);
