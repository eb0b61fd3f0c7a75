// NLParser: the pre- and post-processing steps the language classes share.
#include "quickentry/NLParser.h"

#include "foundation/dates/DateState.h"
#include "platform/base/Log.h"

#include <algorithm>

namespace {

// Trimmed, with the first code point upper-cased (a letter outside the BMP included; "ß" becomes
// "SS").
QString trimmedCapitalised(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const qsizetype width = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 && trimmed.at(1).isLowSurrogate() ? 2 : 1;
    return trimmed.left(width).toUpper() + trimmed.mid(width);
}

} // namespace

void NLParser::rewriteDatesTimesAndWords()
{
    swapCommonDates();
    fix24HourTimes();
    swapNumbersForTimes();
    swapAtSign();
    swapInLocation();
    swapSingleDigitDates();
    obfuscateMeals();
}

// Dates and times the date tokenizer finds in the whole text; the token list is left as it was.
qsizetype NLParser::dateTimeCount()
{
    const QList<NLTokenPtr> kept = m_tokenList;
    m_tokenList = {NLToken::tokenWithStringRangeType(m_text, NLRange{0, std::uint64_t(m_text.size())}, 0)};
    constexpr int dateTime = 1;
    constexpr int duration = 2;
    tokenizeDateTimeUsingTokenTypeDurationTokenType(dateTime, duration);
    const qsizetype count = std::count_if(m_tokenList.cbegin(), m_tokenList.cend(),
                                          [](const NLTokenPtr &t) { return t && t->type() == dateTime; });
    m_tokenList = kept;
    return count;
}

void NLParser::rewriteWithLabels(const QList<std::pair<QString, QString>> &labels)
{
    for (const auto &[label, key] : labels)
        extractTextWithLabelObjectKey(label, key);
    swapIgnoreTextForMarker();
    handleRecurrenceWithFrequencyKeyIntervalKey(QStringLiteral("repeatFrequency"), QStringLiteral("repeatInterval"));
    const QString repeated = m_text;
    rewriteDatesTimesAndWords();
    // The day text of a repetition is its start day. When the rest of the text already names a
    // date, that day text would stand as a second date (an end before the start, or a syntax
    // error), so the phrase then gives way to one space.
    if (m_repeatDayAt >= 0) {
        const QString withDay = m_text;
        const qsizetype datesWithDay = dateTimeCount();
        m_text = repeated.left(m_repeatDayAt) + QLatin1Char(' ') + repeated.mid(m_repeatDayAt + m_repeatDayLength);
        rewriteDatesTimesAndWords();
        const qsizetype datesWithoutDay = dateTimeCount();
        if (datesWithoutDay == 0 || datesWithoutDay >= datesWithDay)
            m_text = withDay;
    }
    if (typedTextIsLogged())
        KM_LOG_VERBOSE(QStringLiteral("[%1 preProcess]  Pre-processing complete: %2").arg(logName(), m_text));
}

void NLParser::finishDescriptionAndLocation()
{
    QVariantMap &objects = *m_parsedObjects;
    const QString description = QStringLiteral("description");
    const QString location = QStringLiteral("location");
    if (!objects.value(description).toString().isEmpty()) {
        const QString meal = unobfuscateMealsForKey(description);
        if (meal.startsWith(QLatin1Char('b')))
            objects.insert(QStringLiteral("breakfast"), true);
        else if (meal.startsWith(QLatin1Char('l')))
            objects.insert(QStringLiteral("lunch"), true);
        else if (meal.startsWith(QLatin1Char('d')))
            objects.insert(QStringLiteral("dinner"), true);
        objects.insert(description, trimmedCapitalised(objects.value(description).toString()));
    }
    if (!objects.value(location).toString().isEmpty()) {
        unobfuscateMealsForKey(location);
        objects.insert(location, trimmedCapitalised(objects.value(location).toString()));
    }
    const QString ignored = objects.value(QStringLiteral("ignoreTexts")).toString();
    if (!ignored.isEmpty()) {
        const QString before = objects.value(description).toString();
        objects.insert(description, before.isEmpty() ? ignored : QStringLiteral("%1 %2").arg(before, ignored));
    }
    replaceIgnoreTextAndRemoveMarkersForKeys({description, location});
}

void NLParser::addDurationToStartForKeys(const QString &endKey, const QString &endHasTimeKey)
{
    QVariantMap &objects = *m_parsedObjects;
    const QVariant start = objects.value(QStringLiteral("startDate"));
    const QVariant duration = objects.value(QStringLiteral("duration"));
    if (objects.contains(endKey) || start.metaType() != QMetaType::fromType<km::Date>() ||
        duration.metaType() != QMetaType::fromType<km::DateComponents>())
        return;
    const km::Calendar calendar(cachedDefaultTimeZone());
    const auto end = calendar.dateByAddingComponents(duration.value<km::DateComponents>(), start.value<km::Date>().seconds());
    if (!end)
        return;
    objects.insert(endKey, QVariant::fromValue(km::Date(*end)));
    objects.insert(endHasTimeKey, objects.value(QStringLiteral("startDateHasTime")));
}
