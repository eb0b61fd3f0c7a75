// The base of the task parsers, with the language dispatch for them (class functions only).
#pragma once

#include "quickentry/NLParser.h"

class NLTaskParser : public NLParser {
public:
    // The shared task parser of the user's first preferred language, else the English one; null
    // when neither is registered.
    static NLTaskParser *currentLanguageParser();
    // Whether a task parser is registered for exactly the user's first preferred language.
    static bool hasCurrentLanguageParser();
};
