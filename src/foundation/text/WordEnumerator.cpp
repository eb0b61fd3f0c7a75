/*
 * Splits a range of text with an ICU word break iterator in two passes. The first collects the
 * segments that count as words; the second sets their enclosing ranges, which needs the next
 * word's start and so has to wait until the list is complete.
 */
#include "foundation/text/WordEnumerator.h"

#include "foundation/dates/IcuSupport.h"
#include "platform/base/Log.h"

#include <unicode/ubrk.h>

namespace km::text {

WordEnumerator::WordEnumerator(const QLocale &locale) : m_locale(locale) {}

std::vector<WordSegment> WordEnumerator::words(const QString &text, qsizetype from, qsizetype length) const
{
    std::vector<WordSegment> result;
    if (length < 0)
        length = text.size() - from;
    // An empty range returns early, before an iterator is opened.
    if (from < 0 || length <= 0 || from + length > text.size())
        return result;
    const icu::Locale locale = km::icu_support::icuLocale(m_locale);
    UErrorCode status = U_ZERO_ERROR;
    // The iterator sees only the range, so its boundaries count from 0 at from; from is added back
    // when a word is stored.
    UBreakIterator *it = ubrk_open(UBRK_WORD, locale.getName(), reinterpret_cast<const UChar *>(text.utf16()) + from,
                                   int32_t(length), &status);
    if (U_FAILURE(status)) {
        if (it)
            ubrk_close(it);
        KM_LOG_ERROR(QStringLiteral("Word break iterator unavailable: %1").arg(QString::fromLatin1(u_errorName(status))));
        return result;
    }
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        // The status of a boundary describes the segment that ends there.
        const int32_t rule = ubrk_getRuleStatus(it);
        // Skipping still runs the loop's step, so start moves past the separator.
        if (rule >= UBRK_WORD_NONE && rule < UBRK_WORD_NONE_LIMIT)
            continue;
        result.push_back(WordSegment{from + start, end - start, from + start, 0});
    }
    ubrk_close(it);
    // The enclosing ranges cover the whole range without gaps. For "Hi, you" the words (0,2) and
    // (4,3) get (0,4) and (4,3).
    for (size_t i = 0; i < result.size(); ++i) {
        const qsizetype encStart = i == 0 ? from : result[i].location;
        const qsizetype encEnd = i + 1 < result.size() ? result[i + 1].location : from + length;
        result[i].enclosingLocation = encStart;
        result[i].enclosingLength = encEnd - encStart;
    }
    return result;
}

} // namespace km::text
