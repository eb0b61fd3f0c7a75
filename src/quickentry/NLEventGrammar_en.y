/* The English event grammar: the event parser's tokens become the description, location, start and
   end dates and duration of the parsed-objects dictionary. Deterministic (no conflicts), though
   generated as a GLR parser like the task grammar. */
%code requires {
class NLToken;
}

%code {
#include "quickentry/NLGrammarSupport.h"
#include "quickentry/NLEventParser_en.h"

namespace {
NLParser &shared() { return *NLEventParser_en::parser(); }
}

static int yyevent_en_lex(YYEVENT_EN_STYPE *value)
{
    return NLGrammarSupport::nextTokenKind(shared(), value);
}

static void yyevent_en_error(const char *message)
{
    NLGrammarSupport::reportError(shared(), "NLEventGrammar_en", message);
}

#define LOG_PROGRESS(format, ...) NLGrammarSupport::progress(shared(), "yyevent_en_parse()", format, __VA_ARGS__)
}

%glr-parser
%define api.pure
%define api.prefix {yyevent_en_}
%define api.value.type {NLToken *}
%expect 0
%expect-rr 0

%token WORD 258
%token DATETIME 259
%token DURATION 260
%token AT 261
%token ON 262
%token FROM 263
%token STARTING 264
%token TO 265
%token THRU 266
%token THROUGH 267
%token UNTIL 268
%token MARKER 269

%start event

%%

event
    : description_part
    | description_part start_part
    | description_part start_part duration_part
    | description_part start_part end_part
    | description_part AT location_part
    | description_part AT location_part start_part
    | description_part AT location_part start_part duration_part
    | description_part AT location_part start_part opt_range_word end_part
    | description_part start_part AT location_part
    | description_part start_part duration_part AT location_part
    | description_part start_part end_part AT location_part
    | start_part description_part
    | start_part description_part AT location_part
    | start_part description_part AT location_part duration_part
    | start_part description_part duration_part
    | start_part description_part duration_part AT location_part
    | start_part duration_part description_part
    | start_part duration_part description_part AT location_part
    | start_part opt_range_word end_part description_part
    | start_part opt_range_word end_part description_part AT location_part
    ;

description_part
    : words
      {
          NLGrammarSupport::storeText(shared(), "description", $1);
          LOG_PROGRESS("Description with word sequence: %1", $1);
      }
    ;

location_part
    : words
      {
          NLGrammarSupport::storeText(shared(), "location", $1);
          LOG_PROGRESS("Location with word sequence: %1", $1);
      }
    ;

start_part
    : DATETIME
      {
          NLGrammarSupport::storeDate(shared(), "startDate", "startDateHasTime", $1);
          LOG_PROGRESS("Implied Start date/time: %1", $1);
      }
    ;

end_part
    : DATETIME
      {
          NLGrammarSupport::storeDate(shared(), "endDate", "endDateHasTime", $1);
          LOG_PROGRESS("Implied End date/time: %1", $1);
      }
    ;

range_word
    : TO
    | THRU
    | THROUGH
    | UNTIL
    ;

opt_range_word
    : %empty { $$ = nullptr; }
    | range_word
    ;

duration_part
    : DURATION
      {
          NLGrammarSupport::storeDuration(shared(), $1);
          LOG_PROGRESS("Duration: %1", $1);
      }
    ;

words
    : WORD
      {
          $$ = $1;
          LOG_PROGRESS("Word sequence with word %1", $1);
      }
    | words WORD
      {
          LOG_PROGRESS("Word sequence by appending %1 + %2", $1, $2);
          $$ = NLGrammarSupport::extend($1, $2);
      }
    ;

%%
