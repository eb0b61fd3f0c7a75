/*
 * Supplies the English steps for reading a task: labels are rewritten, the text is cut into typed
 * tokens, the grammar runs over them, and the found fields are completed. Each tokenizer works
 * only on what the earlier ones left unclassified, so their order decides who gets a piece of text
 * first.
 */
#include "quickentry/NLTaskParser_en.h"

#include "platform/base/Log.h"

#include <QStringList>

void NLTaskParser_en::preProcess()
{
    rewriteWithLabels({{QStringLiteral("prj|project|/"), QStringLiteral("project")},
                       {QStringLiteral("ctx|context"), QStringLiteral("context")},
                       {QStringLiteral("tag|tags"), QStringLiteral("tags")}});
}

void NLTaskParser_en::tokenize()
{
    // Starts with one type 0 token over the complete text, which the passes below divide.
    setTokenList({NLToken::tokenWithStringRangeType(text(), NLRange{0, std::uint64_t(text().size())}, 0)});
    tokenizeDateTimeUsingTokenTypeDurationTokenType(DATETIME, DURATION);
    tokenizeDurationUsingTokenType(DURATION);
    tokenizeExprUsingTokenTypeWithPatternStopAfterFirstMatch(REMIND_ME, QStringLiteral("remind *me"), true);
    // Must come last: it turns all remaining words into tokens, leaving no type 0 text to search.
    tokenizeText();
}

void NLTaskParser_en::tokenizeText()
{
    // "at" and "@" keep their kind whatever stands beside them, while "due" before a plain word
    // becomes a plain word.
    static const std::vector<Keyword> keywords{
        {"at", AT, Keyword::Never},
        {"@", AT, Keyword::Never},
        {"on", ON, Keyword::PlainWordFollows},
        {"by", BY, Keyword::PlainWordFollows},
        {"before", BEFORE, Keyword::PlainWordFollows},
        {"from", FROM, Keyword::PlainWordFollows},
        {"starting", STARTING, Keyword::PlainWordFollows},
        {"thru", THRU, Keyword::PlainWordFollows},
        {"through", THROUGH, Keyword::PlainWordFollows},
        {"until", UNTIL, Keyword::PlainWordFollows},
        {"due", DUE, Keyword::PlainWordFollows},
        {"to", TO, Keyword::AfterWord},
        {"of", OF, Keyword::AfterWord},
        {"about", ABOUT, Keyword::AfterWord},
    };
    classifyWords(keywords, MARKER);
}

void NLTaskParser_en::parse()
{
    if (typedTextIsLogged())
        KM_LOG_VERBOSE(QStringLiteral("[NLTaskParser_en parse]  About to parse, tokenList: %1").arg(NLToken::describeTokens(tokenList())));
    yytask_en_parse();
}

void NLTaskParser_en::postProcess()
{
    NLParser::postProcess();
    // With no fields found there is nothing to complete.
    if (parsedObjects()->isEmpty())
        return;
    finishDescriptionAndLocation();
    addDurationToStartForKeys(QStringLiteral("dueDate"), QStringLiteral("dueDateHasTime"));
}
