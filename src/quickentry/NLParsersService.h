// The quick-entry parsers as the item builders ask for them (km::model::INLParsers): each parser
// object forwards to the shared parser of the user's language. registerEnglishParsers() registers
// the English classes for "en" and this service in the model's slot; the program calls it at
// start-up.
#pragma once

#include "model/INLParsers.h"

class NLParsersService : public km::model::INLParsers {
public:
    std::unique_ptr<km::model::NLParser> currentLanguageEventParser() override;
    std::unique_ptr<km::model::NLParser> currentLanguageTaskParser() override;

    static NLParsersService &shared();
    static void registerEnglishParsers();
};
