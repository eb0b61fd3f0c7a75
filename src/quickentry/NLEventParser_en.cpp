/*
 * Turns an English sentence into event values in four overridden steps. preProcess unifies the
 * labels, tokenize cuts the text into the token kinds of the grammar, parse runs the grammar, and
 * postProcess completes the parsed objects. The steps build on each other through the text, token
 * list and parsed objects held by the base class.
 */
#include "quickentry/NLEventParser_en.h"

#include "model/KMCalCalendar.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QStringList>

void NLEventParser_en::preProcess()
{
    // All spellings of a label end up as one name, so "cal", "calendar" and "/" all lead to the
    // "calendar" entry that postProcess reads.
    rewriteWithLabels({{QStringLiteral("cal|calendar|/"), QStringLiteral("calendar")},
                       {QStringLiteral("tag|tags"), QStringLiteral("tags")}});
}

void NLEventParser_en::tokenize()
{
    // Starts with a single token of type 0 covering the whole text, which the passes below work
    // on: dates and times, then durations, then words.
    setTokenList({NLToken::tokenWithStringRangeType(text(), NLRange{0, std::uint64_t(text().size())}, 0)});
    tokenizeDateTimeUsingTokenTypeDurationTokenType(DATETIME, DURATION);
    tokenizeDurationUsingTokenType(DURATION);
    tokenizeText();
}

void NLEventParser_en::tokenizeText()
{
    constexpr unsigned both = Keyword::PlainWordFollows | Keyword::AfterWord;
    static const std::vector<Keyword> keywords{
        {"at", AT, Keyword::Never},
        {"@", AT, Keyword::Never},
        {"on", ON, Keyword::PlainWordFollows},
        {"from", FROM, Keyword::PlainWordFollows},
        {"starting", STARTING, Keyword::PlainWordFollows},
        {"to", TO, both},
        {"thru", THRU, both},
        {"through", THROUGH, both},
        {"until", UNTIL, both},
    };
    classifyWords(keywords, MARKER);
}

void NLEventParser_en::parse()
{
    if (typedTextIsLogged())
        KM_LOG_VERBOSE(QStringLiteral("[NLEventParser_en parse]  About to parse, tokenList: %1").arg(NLToken::describeTokens(tokenList())));
    yyevent_en_parse();
}

QString NLEventParser_en::storedCalendarTitle(const QString &typed)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // With no open store the result is empty, and postProcess keeps the name as typed.
    if (!store || !KMCalCalendarStore::persistentStoreIsOpen())
        return QString();
    std::optional<KMFetchRequest> request =
        KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(QStringLiteral("KMCalCalendar"), true);
    if (!request)
        return QString();
    km::Error error;
    // The typed name is an argument of the predicate, never part of its format.
    request->predicate =
        km::pred::Predicate::parse(u"title ==[c] %@ OR title BEGINSWITH[cd] %@", {typed, typed}, &error);
    if (!error.isNull()) {
        KM_LOG_ERROR(QStringLiteral("NLEventParser_en: calendar predicate: %1").arg(error.toString()));
        return QString();
    }
    request->fetchLimit = 1;
    const km::ostore::ObjectList found = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &*request);
    for (const auto &object : found) {
        if (dynamic_cast<const KMInternalCalendar *>(object.get()))
            continue;
        return object->value(u"title").toString();
    }
    return QString();
}

void NLEventParser_en::postProcess()
{
    // The base step runs first; if there are no parsed objects after it, there is nothing to
    // complete.
    NLParser::postProcess();
    QVariantMap &objects = *parsedObjects();
    if (objects.isEmpty())
        return;
    const QString typed = objects.value(QStringLiteral("calendar")).toString();
    // A single letter is not looked up, as it would match the beginning of too many titles. From
    // two on, "wo" can become "Work"; without a match the typed text stays.
    if (typed.size() >= 2) {
        if (const QString title = storedCalendarTitle(typed); !title.isEmpty())
            objects.insert(QStringLiteral("calendar"), title);
    }
    finishDescriptionAndLocation();
    addDurationToStartForKeys(QStringLiteral("endDate"), QStringLiteral("endDateHasTime"));
}
