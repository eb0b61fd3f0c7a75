/* The English task grammar: the task parser's tokens become the description, location, due or
   start date and duration of the parsed-objects dictionary. A GLR parser: a date after the
   description (or "remind me") is a due date without a duration in the text and a start date with
   one; the split is decided when the duration is, or is not, seen. */
%code requires {
class NLToken;
}

%code {
#include "quickentry/NLGrammarSupport.h"
#include "quickentry/NLTaskParser_en.h"

namespace {
NLParser &shared() { return *NLTaskParser_en::parser(); }
}

static int yytask_en_lex(YYTASK_EN_STYPE *value)
{
    return NLGrammarSupport::nextTokenKind(shared(), value);
}

static void yytask_en_error(const char *message)
{
    NLGrammarSupport::reportError(shared(), "NLTaskGrammar_en", message);
}

#define LOG_PROGRESS(format, ...) NLGrammarSupport::progress(shared(), "yytask_en_parse()", format, __VA_ARGS__)
}

%glr-parser
%define api.pure
%define api.prefix {yytask_en_}
%define api.value.type {NLToken *}
%expect 0
%expect-rr 6

%token WORD 258
%token DATETIME 259
%token UNASSIGNED_260 260
%token UNASSIGNED_261 261
%token DURATION 262
%token REMIND_ME 263
%token TO 264
%token OF 265
%token ABOUT 266
%token AT 267
%token ON 268
%token BY 269
%token BEFORE 270
%token FROM 271
%token STARTING 272
%token THRU 273
%token THROUGH 274
%token UNTIL 275
%token DUE 276
%token MARKER 277

%start task

%%

task
    : lead_in description_part
    | lead_in description_part AT location_part
    | lead_in description_part opt_due_word due_part
    | lead_in description_part AT location_part opt_due_word due_part
    | lead_in description_part opt_due_word due_part AT location_part
    | lead_in description_part opt_start_word start_part duration_part
    | lead_in description_part AT location_part opt_start_word start_part duration_part
    | lead_in description_part opt_start_word start_part duration_part AT location_part
    | lead_in description_part opt_start_word start_part AT location_part duration_part
    | lead_in description_part duration_part opt_start_word start_part
    | lead_in description_part AT location_part duration_part opt_start_word start_part
    | lead_in description_part duration_part AT location_part opt_start_word start_part
    | lead_in description_part duration_part opt_start_word start_part AT location_part
    | REMIND_ME opt_due_word due_part remind_link description_part
    | REMIND_ME opt_due_word due_part remind_link description_part AT location_part
    | REMIND_ME opt_start_word start_part remind_link description_part duration_part
    | REMIND_ME opt_start_word start_part remind_link description_part duration_part AT location_part
    | REMIND_ME opt_start_word start_part remind_link description_part AT location_part duration_part
    ;

lead_in
    : %empty { $$ = nullptr; }
    | REMIND_ME remind_link
    ;

remind_link
    : %empty { $$ = nullptr; }
    | TO
    | OF
    | ABOUT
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

due_part
    : DATETIME
      {
          NLGrammarSupport::storeDate(shared(), "dueDate", "dueDateHasTime", $1);
          LOG_PROGRESS("Implied Due date/time: %1", $1);
      }
    ;

due_word
    : AT
    | ON
    | BY
    | BEFORE
    | DUE
    ;

opt_due_word
    : %empty { $$ = nullptr; }
    | due_word
    ;

start_part
    : DATETIME
      {
          NLGrammarSupport::storeDate(shared(), "startDate", "startDateHasTime", $1);
          LOG_PROGRESS("Implied Start date/time: %1", $1);
      }
    ;

opt_start_word
    : %empty { $$ = nullptr; }
    | AT
    | ON
    | FROM
    | STARTING
    | STARTING AT
    | STARTING ON
    | STARTING FROM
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
