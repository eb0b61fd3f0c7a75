/*
 * Connects grammar actions to the parser running them: tokens are pulled from it one at a time,
 * and recognised values go into its parsed-objects dictionary. The stores do nothing while that
 * dictionary is null, and storing under a key again replaces the earlier value.
 */
#include "quickentry/NLGrammarSupport.h"

#include "platform/base/Log.h"

namespace NLGrammarSupport {

namespace {
QString describe(const NLToken *token) { return token ? token->description() : QStringLiteral("(null)"); }
} // namespace

int nextTokenKind(NLParser &parser, NLToken **value)
{
    // The raw pointer handed out outlives this local handle because the parser's token list still
    // holds the token, so the list must not be replaced while a grammar is using its values.
    const NLTokenPtr token = parser.nextToken();
    *value = token.get();
    if (!token || token->type() <= 0)
        return 0;
    return token->type();
}

void storeText(NLParser &parser, const char *key, const NLToken *token)
{
    if (const NLParsedObjects &objects = parser.parsedObjects())
        objects->insert(QString::fromLatin1(key), token ? token->text() : QString(QLatin1String("")));
}

void storeDate(NLParser &parser, const char *dateKey, const char *hasTimeKey, const NLToken *token)
{
    const NLParsedObjects &objects = parser.parsedObjects();
    if (!objects || !token)
        return;
    objects->insert(QString::fromLatin1(dateKey), token->value());
    objects->insert(QString::fromLatin1(hasTimeKey), token->hasTime());
}

void storeDuration(NLParser &parser, const NLToken *token)
{
    if (const NLParsedObjects &objects = parser.parsedObjects(); objects && token)
        objects->insert(QStringLiteral("duration"), token->value());
}

NLToken *extend(NLToken *sequence, NLToken *word)
{
    if (!sequence)
        return word;
    if (word)
        sequence->append(*word);
    return sequence;
}

void reportError(NLParser &parser, const char *grammar, const char *message)
{
    if (const NLParsedObjects &objects = parser.parsedObjects())
        objects->clear();
    if (km::log::levelFilter() != 0)
        parser.logError(QStringLiteral("[%1:yyerror()]  %2").arg(QLatin1String(grammar), QString::fromUtf8(message)));
}

void progress(NLParser &parser, const char *function, const char *format, const NLToken *a, const NLToken *b)
{
    if (!NLParser::typedTextIsLogged())
        return;
    // Both strings go in through one arg call, so placeholders inside the format survive this step
    // and are filled by the token descriptions next.
    QString line = QStringLiteral("[%1]  %2").arg(QLatin1String(function), QLatin1String(format));
    line = b ? line.arg(describe(a), describe(b)) : line.arg(describe(a));
    parser.logVerbose(line);
}

} // namespace NLGrammarSupport
