/*
 * Looks up the shared task parser for the user's first preferred language and falls back to
 * English, a fallback that hasCurrentLanguageParser does not count.
 */
#include "quickentry/NLTaskParser.h"

#include "quickentry/NLParserRegistry.h"

NLTaskParser *NLTaskParser::currentLanguageParser()
{
    const QString language = NLParserRegistry::firstPreferredLanguage();
    if (NLParserRegistry::hasTaskParser(language))
        return NLParserRegistry::taskParser(language);
    return NLParserRegistry::taskParser(QStringLiteral("en"));
}

bool NLTaskParser::hasCurrentLanguageParser()
{
    return NLParserRegistry::hasTaskParser(NLParserRegistry::firstPreferredLanguage());
}
