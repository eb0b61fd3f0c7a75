// Header only. The shared parser of a language class (`+parser`): one instance per class for the
// whole process, made on first use. Every call sets its preferredDate to none, which the grammars'
// token sources rely on (they reach the parser through parser(), so the preferred date is gone
// once the grammar pulls its first token).
//
//   class NLTaskParser_en : public NLTaskParser, public NSParserProtocol<NLTaskParser_en> { ... };
#pragma once

#include <optional>

template <class Parser> class NSParserProtocol {
public:
    static Parser *parser()
    {
        static Parser instance;
        instance.setPreferredDate(std::nullopt);
        return &instance;
    }
};
