// The English event parser (used for every language without its own): the calendar and tags labels
// and the rewrites, the event token kinds and keyword table, the event grammar, the typed calendar
// name resolved against the stored calendars, and end = start + duration.
#pragma once

#include "quickentry/NLEventParser.h"
#include "quickentry/NSParserProtocol.h"

#include <functional>

class NLEventParser_en : public NLEventParser, public NSParserProtocol<NLEventParser_en> {
public:
    // The event grammar's token kinds.
    enum Kind {
        WORD = 258, DATETIME = 259, DURATION = 260, AT = 261, ON = 262, FROM = 263, STARTING = 264, TO = 265,
        THRU = 266, THROUGH = 267, UNTIL = 268, MARKER = 269,
    };

    void preProcess() override;
    void tokenize() override;
    void parse() override;
    void postProcess() override;
    // The word classifier with the event keyword table.
    void tokenizeText();

    // The title of the first stored calendar (sub-entities included) whose title is the typed name
    // or begins with it, ignoring case and diacritics; none when that first calendar is internal or
    // nothing matches.
    static QString storedCalendarTitle(const QString &typed);

protected:
    QString logName() const override { return QStringLiteral("NLEventParser_en"); }
};

// The event grammar (generated): 0 accepted, 1 rejected, 2 out of memory.
int yyevent_en_parse();
