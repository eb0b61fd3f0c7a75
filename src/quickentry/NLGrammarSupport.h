// What the generated task and event grammars call: the token source, the stores of their actions,
// the error report and the progress lines. The grammars reach their language class's shared parser.
#pragma once

#include "quickentry/NLParser.h"

namespace NLGrammarSupport {

// The kind of the parser's next token (0 at the end, also for a kind of 0 or less), the token as
// the value.
int nextTokenKind(NLParser &parser, NLToken **value);
// "key" = the token's text (empty without a token).
void storeText(NLParser &parser, const char *key, const NLToken *token);
// The token's date and its has-time flag.
void storeDate(NLParser &parser, const char *dateKey, const char *hasTimeKey, const NLToken *token);
// "duration" = the token's date components.
void storeDuration(NLParser &parser, const NLToken *token);
// The word sequence extended in place over the new word; the new word when there is no sequence.
NLToken *extend(NLToken *sequence, NLToken *word);
// Empties the dictionary, then logs "[<grammar>:yyerror()]  <message>" as an error.
void reportError(NLParser &parser, const char *grammar, const char *message);
// "[<function>]  <format with the tokens' descriptions>" at the verbose level only (tokens hold typed text).
void progress(NLParser &parser, const char *function, const char *format, const NLToken *a,
              const NLToken *b = nullptr);

} // namespace NLGrammarSupport
