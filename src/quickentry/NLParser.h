// The base of the quick-entry parsers: the state of one parse, the pipeline (preProcess, tokenize,
// parse, postProcess, overridden by the language classes) and the shared operations the language
// classes combine: tokens (nextToken), logging, the date, duration and expression tokenizers, the
// word tables and the shared date formatters.
//
// A parser is not re-entrant: one shared instance per language class carries the state of one parse,
// so parse on the main thread only (asserted in debug builds).
#pragma once

#include "quickentry/NLToken.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

class KMDateFormatter;

// The parsed-objects dictionary: one per parse, returned by parseText; an earlier parse's stays as
// it was.
using NLParsedObjects = std::shared_ptr<QVariantMap>;

class NLParser {
public:
    NLParser();
    virtual ~NLParser();
    NLParser(const NLParser &) = delete;
    NLParser &operator=(const NLParser &) = delete;

    // --- State of one parse ---
    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    const QList<NLTokenPtr> &tokenList() const { return m_tokenList; }
    void setTokenList(const QList<NLTokenPtr> &list) { m_tokenList = list; }
    std::int32_t currentTokenIndex() const { return m_currentTokenIndex; }
    void setCurrentTokenIndex(std::int32_t index) { m_currentTokenIndex = index; }
    const NLParsedObjects &parsedObjects() const { return m_parsedObjects; }
    void setParsedObjects(const NLParsedObjects &objects) { m_parsedObjects = objects; }
    // The day that times without a date refer to; set by the caller before parseText.
    const std::optional<km::Date> &preferredDate() const { return m_preferredDate; }
    void setPreferredDate(const std::optional<km::Date> &date) { m_preferredDate = date; }
    const QString &amPmAffinity() const { return m_amPmAffinity; }
    void setAmPmAffinity(const QString &affinity) { m_amPmAffinity = affinity; }
    const QString &replacementString() const { return m_replacementString; }
    void setReplacementString(const QString &s) { m_replacementString = s; }
    QVariantMap &ignoreTextDict() { return m_ignoreTextDict; }
    void setIgnoreTextDict(const QVariantMap &dict) { m_ignoreTextDict = dict; }

    // --- Pipeline ---
    // Runs the four stages on the text and returns the new parsed-objects dictionary.
    NLParsedObjects parseText(const QString &text);
    virtual void preProcess();
    virtual void tokenize();
    virtual void parse();
    // Creates an empty parsed-objects dictionary when there is none.
    virtual void postProcess();

    // The next token of the list, or null at the end (the index then stays).
    NLTokenPtr nextToken();

    // The string as the whole message: info and warning through the queue, errors at once.
    void logInfo(const QString &message) const;
    // Lines that hold typed text (the text, its tokens, the parsed values) go out only at the
    // verbose level, never at the default one.
    static bool typedTextIsLogged();
    void logVerbose(const QString &message) const;
    void logWarn(const QString &message) const;
    void logError(const QString &message) const;

    // --- Tokenizers: each replaces tokenList, splitting only tokens of kind 0 ---
    // Dates, times and ranges of the date detector become tokens of kind dateTimeType (value: the
    // date) and, for a range, one of kind durationType over the same span (value: components with
    // `second`). A time-only match (at most 8 characters, with a time) earlier than now moves one day on.
    void tokenizeDateTimeUsingTokenTypeDurationTokenType(int dateTimeType, int durationType);
    // The first phrase such as " for 2 hours" of the whole parse becomes a token of the kind, valued
    // with one component (minute, hour, day, weekOfMonth, month or year).
    void tokenizeDurationUsingTokenType(int durationType);
    // Matches of the pattern (case-insensitive) become tokens of the kind; with stopAfterFirstMatch,
    // only the first match of the whole list does.
    void tokenizeExprUsingTokenTypeWithPatternStopAfterFirstMatch(int type, const QString &pattern,
                                                                  bool stopAfterFirstMatch);

    // The date, or, when a preferred date is set and the matched text names no day (no numeric
    // date, month name or "...day" word), the preferred date with the date's time of day.
    std::optional<km::Date> preferredDateForStringAndDate(const QString &matchedText,
                                                          const std::optional<km::Date> &date) const;

    // --- Word tables ---
    static std::int32_t digitFromWord(const QString &word);
    static float floatFromText(const QString &text);
    // The count of a duration or offset phrase ("for N hours", "in N days"): none when the text's
    // number is not finite or above kMaximumDurationCount, which no calendar unit takes.
    static constexpr float kMaximumDurationCount = 1e6f;
    static std::optional<float> durationCountFromText(const QString &text);
    static QString weekdayForAbbreviation(const QString &s);
    static QString weekdayForString(const QString &s);
    static QString monthNameForAbbreviation(const QString &s);
    static QString monthNameForString(const QString &s);
    // Today's weekday in English ("Saturday").
    static QString thisDayName();
    // "next Monday " on Saturday and Sunday, else "today ".
    static QString nextWeekday();
    // "today " on Saturday and Sunday, else "next Saturday ".
    static QString nextWeekendDay();

    // --- Text rewrites before tokenizing (each rewrites text) ---
    // Bracketed remarks ("(...)", else "[...]") become markers "__0__", "__1__"... (the last remark
    // gets __0__), kept in ignoreTextDict.
    void swapIgnoreTextForMarker();
    // The last whole-word occurrence of the expression (pattern text) in the line becomes the string.
    void swapExprForString(const QString &expression, const QString &replacement);
    // now, midnight, noon, today, tomorrow; abbreviated weekdays; " in 2 days" and the like.
    void swapCommonDates();
    // "1530 hrs", "at 15:30 hours" -> " at 15:30 ".
    void fix24HourTimes();
    // A bare hour at the end after "at", or before a dash or "to": the hour and amPmAffinity.
    void swapNumbersForTimes();
    void swapAtSign();
    void swapInLocation();
    // The last "d/d" after a space gets a zero-padded second number.
    void swapSingleDigitDates();
    // "lunch" -> "_lunch" (breakfast, lunch, dinner; case kept).
    void obfuscateMeals();
    // Takes the meal underscore out of the value under the key; the first meal word, lower-cased,
    // or a null string when the value holds none.
    QString unobfuscateMealsForKey(const QString &key);
    // Markers with a non-empty entry in ignoreTextDict go back to their bracketed texts.
    void replaceIgnoreTextAndRemoveMarkersForKeys(const QStringList &keys);

    // --- Labels and repetition ---
    // "label: value" (the last occurrence; alternatives separated by "|") is cut from the text and
    // the value stored under the key.
    void extractTextWithLabelObjectKey(const QString &labels, const QString &key);
    // A repetition phrase becomes the frequency and interval under the keys and is replaced by a
    // start day the date detector reads.
    void handleRecurrenceWithFrequencyKeyIntervalKey(const QString &frequencyKey, const QString &intervalKey);

    // en_US_POSIX formatters in the default zone: "MMM dd, yyyy" and "MMM dd, yyyy hh:mma".
    static const KMDateFormatter &sharedDateFormatter();
    static const KMDateFormatter &sharedDateTimeFormatter();

protected:
    // Debug builds stop when a parse runs off the main thread.
    static void assertMainThread();
    // The class name in log lines ("NLTaskParser_en").
    virtual QString logName() const { return QStringLiteral("NLParser"); }

    // The word classifier of the language classes over the still unclassified tokens.
    struct Keyword {
        enum Stay : unsigned {
            Never = 0,
            // Turned back into WORD when a plain word follows it.
            PlainWordFollows = 1u << 0,
            // Kept WORD when the token before it is a WORD.
            AfterWord = 1u << 1,
        };
        const char *word;
        int kind;
        unsigned stay;
    };
    static constexpr int kWordKind = 258;
    void classifyWords(const std::vector<Keyword> &keywords, int markerKind);

    // The post-processing both language classes share: meal flags from the description, the
    // description and location unobfuscated, trimmed and upper-cased on their first character, the
    // ignored texts appended to the description, the markers restored.
    void finishDescriptionAndLocation();
    // "endKey" = "startDate" + "duration" (Gregorian, default zone) with the start's has-time flag,
    // when both exist and endKey does not.
    void addDurationToStartForKeys(const QString &endKey, const QString &endHasTimeKey);
    // The labels and rewrites in their order, then the log line.
    void rewriteWithLabels(const QList<std::pair<QString, QString>> &labels);

private:
    QString m_text;
    QList<NLTokenPtr> m_tokenList;
    std::int32_t m_currentTokenIndex = 0;
    NLParsedObjects m_parsedObjects;
    std::optional<km::Date> m_preferredDate;
    QString m_amPmAffinity;
    QString m_replacementString;
    QVariantMap m_ignoreTextDict;
    // Where the recurrence step put a day text into m_text, -1 when it put none.
    qsizetype m_repeatDayAt = -1;
    qsizetype m_repeatDayLength = 0;

    void rewriteDatesTimesAndWords();
    qsizetype dateTimeCount();
};

// The text of a parsed-objects dictionary in log lines.
QString NLDescribeParsedObjects(const QVariantMap &objects);
