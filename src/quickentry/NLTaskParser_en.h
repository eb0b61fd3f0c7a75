// The English task parser (used for every language without its own): the task labels and the
// rewrites, the task token kinds and keyword table, the task grammar, and the task's final fields
// (meal flags, trimmed and capitalised texts, markers restored, due = start + duration).
#pragma once

#include "quickentry/NLTaskParser.h"
#include "quickentry/NSParserProtocol.h"

class NLTaskParser_en : public NLTaskParser, public NSParserProtocol<NLTaskParser_en> {
public:
    // The task grammar's token kinds (260 and 261 are declared there and never used).
    enum Kind {
        WORD = 258, DATETIME = 259, DURATION = 262, REMIND_ME = 263, TO = 264, OF = 265, ABOUT = 266, AT = 267,
        ON = 268, BY = 269, BEFORE = 270, FROM = 271, STARTING = 272, THRU = 273, THROUGH = 274, UNTIL = 275,
        DUE = 276, MARKER = 277,
    };

    void preProcess() override;
    void tokenize() override;
    void parse() override;
    void postProcess() override;
    // The word classifier with the task keyword table.
    void tokenizeText();

protected:
    QString logName() const override { return QStringLiteral("NLTaskParser_en"); }
};

// The task grammar (generated): 0 accepted, 1 rejected, 2 out of memory.
int yytask_en_parse();
