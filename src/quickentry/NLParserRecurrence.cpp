// NLParser: labelled values ("project: Home") and repetition phrases ("every other week").
#include "quickentry/NLParser.h"

#include "foundation/dates/KMDateFormatter.h"
#include "foundation/text/Regex.h"
#include "foundation/text/WordEnumerator.h"
#include "platform/base/Log.h"

#include <QHash>
#include <memory>

using km::text::Regex;

namespace {

// The leading integer of a word ("3", "2nd"), 0 when it starts with none.
long leadingInteger(const QString &word)
{
    qsizetype i = 0;
    while (i < word.size() && word.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < word.size() && (word.at(i) == QLatin1Char('-') || word.at(i) == QLatin1Char('+')))
        ++i;
    // The limit of ten characters includes the sign. "2nd" stops at the "n" and gives 2; a lone
    // "-" fails toLong() and gives 0.
    while (i < word.size() && word.at(i) >= QLatin1Char('0') && word.at(i) <= QLatin1Char('9') && i - start < 10)
        ++i;
    return word.mid(start, i - start).toLong();
}

} // namespace

// Takes one labelled value out of m_text and stores it under key. In "Buy milk project: Home tag:
// x" with the label "project", Home is stored and "Buy milk tag: x" remains. An empty value stores
// nothing, but its label is still cut. labels goes into the patterns as regex source and must not
// add a capturing group, since groups 1, 4 and 6 are read by number.
void NLParser::extractTextWithLabelObjectKey(const QString &labels, const QString &key)
{
    if (labels.isEmpty())
        return;
    struct Compiled {
        Regex quick;
        Regex full;
    };
    static QHash<QString, std::shared_ptr<Compiled>> compiled;
    std::shared_ptr<Compiled> &re = compiled[labels];
    // The greedy first group picks the last occurrence of the label. The lazy value ends before
    // the next word with a colon, or at the end, so "project: Home 10:30" stores Home and leaves
    // the time in the text.
    if (!re)
        re.reset(new Compiled{Regex(QStringLiteral("(%1)( *: *)").arg(labels), Regex::CaseInsensitive),
                     Regex(QStringLiteral("(.* *)(%1)( *: *)(.*?)( *)(([^ ]* *:.*)|$)").arg(labels), Regex::CaseInsensitive)});
    // The leading groups make a failing search cubic: look for the label and its colon first.
    if (!re->quick.hasMatch(m_text))
        return;
    const auto m = re->full.firstMatch(m_text);
    if (!m)
        return;
    const QString value = m->captured(m_text, 4);
    if (!value.isEmpty() && m_parsedObjects)
        m_parsedObjects->insert(key, value);
    m_text = m_text.left(m->location) + m->captured(m_text, 1) + m->captured(m_text, 6) + m_text.mid(m->end());
}

// Scans for the first repetition phrase: start marks an open phrase, and a unit word closes it
// through finish(). "Water plants every other week" stores frequency 1 and interval 2 and, without
// a preferred date, becomes "Water plants today ". An unfinished phrase leaves the text and both
// keys alone.
void NLParser::handleRecurrenceWithFrequencyKeyIntervalKey(const QString &frequencyKey, const QString &intervalKey)
{
    // "today " is a placeholder: swapCommonDates(), which rewriteWithLabels() runs afterwards,
    // turns it into a date.
    const QString dayText = m_preferredDate ? sharedDateFormatter().stringFromDate(*m_preferredDate) + QLatin1Char(' ')
                                            : QStringLiteral("today ");
    qsizetype start = -1;
    qsizetype end = -1;
    long interval = 1;
    bool haveReplacement = false;
    m_replacementString.clear();
    m_repeatDayAt = -1;
    m_repeatDayLength = 0;

    const km::text::WordEnumerator enumerator;
    for (const km::text::WordSegment &w : enumerator.words(m_text)) {
        const QString word = m_text.mid(w.location, w.length).toLower();
        const qsizetype from = w.enclosingLocation;
        const qsizetype to = w.enclosingLocation + w.enclosingLength;
        bool finished = false;
        const auto finish = [&](long frequency, const QString &replacement) {
            if (m_parsedObjects)
                m_parsedObjects->insert(frequencyKey, qlonglong(frequency));
            m_replacementString = replacement;
            haveReplacement = true;
            if (start < 0)
                start = from;
            end = to;
            finished = true;
        };
        const auto reset = [&] {
            start = end = -1;
            m_replacementString.clear();
            haveReplacement = false;
            interval = 1;
        };
        const bool open = start >= 0;

        if (word.startsWith(QLatin1String("repeat"))) {
            start = from;
            continue;
        }
        if (word == QLatin1String("daily") || word == QLatin1String("weekly") || word == QLatin1String("monthly") ||
            word == QLatin1String("yearly")) {
            const long frequency = word == QLatin1String("daily") ? 0 : word == QLatin1String("weekly") ? 1
                                 : word == QLatin1String("monthly") ? 2 : 3;
            finish(frequency, dayText);
            break;
        }
        if (word == QLatin1String("every")) {
            if (start < 0)
                start = from;
            continue;
        }
        if (open) {
            if (word == QLatin1String("other")) {
                interval = 2;
                continue;
            }
            // Zero also stands for "no number", so a word such as "0" never becomes the interval.
            if (const long n = leadingInteger(word); n != 0) {
                interval = n;
                continue;
            }
        }
        // Weekday and weekend come before the plain "week" test, which their words would also
        // pass. Their negative frequencies stay apart from the 0 to 3 of daily to yearly. The
        // plural counts without "every", a lone "weekday" does not.
        if (word.startsWith(QLatin1String("weekday"))) {
            if (open || word.endsWith(QLatin1String("days")))
                finish(-57, nextWeekday());
            else
                reset();
        } else if (word.startsWith(QLatin1String("weekend"))) {
            if (open || word.endsWith(QLatin1String("ends")))
                finish(-27, nextWeekendDay());
            else
                reset();
        } else if (open && word.startsWith(QLatin1String("day"))) {
            finish(0, QStringLiteral(" "));
        } else if (open && word.startsWith(QLatin1String("morning"))) {
            finish(0, dayText);
            // swapNumbersForTimes() later appends this to a bare hour, so "every morning at 7"
            // gets "7 am".
            m_amPmAffinity = QStringLiteral("am");
        } else if (open && (word.startsWith(QLatin1String("afternoon")) || word.startsWith(QLatin1String("evening")) ||
                            word.startsWith(QLatin1String("night")))) {
            finish(0, QStringLiteral(" "));
            m_amPmAffinity = QStringLiteral("pm");
        } else if (open && word.startsWith(QLatin1String("week"))) {
            finish(1, dayText);
        } else if (open && word.startsWith(QLatin1String("month"))) {
            finish(2, dayText);
        } else if (open && word.startsWith(QLatin1String("year"))) {
            finish(3, dayText);
        } else if (const QString day = weekdayForString(word);
                   !day.isEmpty() && (open || word.endsWith(QLatin1String("days")) ||
                                      word.endsWith(QLatin1String("day's")))) {
            finish(1, QStringLiteral("next %1 ").arg(day));
        } else {
            // Another word closes an open phrase, so "every" before an ordinary noun is not taken
            // for a repetition.
            reset();
        }
        if (finished)
            break;
    }

    if (start >= 0 && end >= 0) {
        if (m_parsedObjects)
            m_parsedObjects->insert(intervalKey, qlonglong(interval));
        m_text = m_text.left(start) + (haveReplacement ? m_replacementString : QString()) + m_text.mid(end);
        // rewriteWithLabels() uses this span to cut the day text out again when the rest names a
        // date, so it must fit m_text as it is left here. A blank replacement, as for "every day",
        // has no day to remove and leaves -1.
        if (haveReplacement && !m_replacementString.trimmed().isEmpty()) {
            m_repeatDayAt = start;
            m_repeatDayLength = m_replacementString.size();
        }
        if (typedTextIsLogged())
            KM_LOG_VERBOSE(QStringLiteral("[%1 handleRecurrence]  Text: %2").arg(logName(), m_text));
    }
}
