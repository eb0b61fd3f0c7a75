// The base of the event parsers, with the language dispatch for them (class functions only).
#pragma once

#include "quickentry/NLParser.h"

class NLEventParser : public NLParser {
public:
    // The shared event parser of the user's first preferred language, else the English one; null
    // when neither is registered.
    static NLEventParser *currentLanguageParser();
    // Whether a event parser is registered for exactly the user's first preferred language.
    static bool hasCurrentLanguageParser();
};
