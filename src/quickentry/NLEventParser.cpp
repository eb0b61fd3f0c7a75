/*
 * Chooses the event parser by the first preferred language alone: with French first and German
 * second, a missing French parser leads straight to English.
 */
#include "quickentry/NLEventParser.h"

#include "quickentry/NLParserRegistry.h"

NLEventParser *NLEventParser::currentLanguageParser()
{
    const QString language = NLParserRegistry::firstPreferredLanguage();
    if (NLParserRegistry::hasEventParser(language))
        return NLParserRegistry::eventParser(language);
    return NLParserRegistry::eventParser(QStringLiteral("en"));
}

bool NLEventParser::hasCurrentLanguageParser()
{
    return NLParserRegistry::hasEventParser(NLParserRegistry::firstPreferredLanguage());
}
