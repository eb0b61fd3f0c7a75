/*
 * Wraps ICU's C regex API: the constructor compiles the pattern into m_compiled, and each search
 * or replacement clones that, binds the text to the clone and walks or rewrites it. A null
 * m_compiled marks a pattern that failed, and the searches and replacements test it before
 * cloning. Clone closes its handle on every return path, so the shared compiled pattern is never
 * given a text or a search position of its own. The two public replacement methods differ only in
 * the flag they pass to replace().
 */
#include "foundation/text/Regex.h"

#include "platform/base/Log.h"

#include <unicode/uregex.h>

namespace km::text {

namespace {

// The pointer refers to the string's own buffer, so it is good only while that string lives
// unchanged.
const UChar *units(const QString &s)
{
    // A null QString has no buffer; ICU wants a valid pointer even for length 0.
    static const UChar empty = 0;
    return s.isNull() ? &empty : reinterpret_cast<const UChar *>(s.utf16());
}

struct Clone {
    explicit Clone(URegularExpression *compiled)
    {
        UErrorCode status = U_ZERO_ERROR;
        re = uregex_clone(compiled, &status);
        // Callers test re before use, so a failed clone ends in "no match" or unchanged text.
        if (U_FAILURE(status))
            re = nullptr;
    }
    ~Clone()
    {
        if (re)
            uregex_close(re);
    }
    URegularExpression *re = nullptr;
};

// Sets the text and limits the search to [from, from + length) of it; false when the range is
// not inside the text.
bool setTextAndRegion(URegularExpression *re, const QString &text, qsizetype from, qsizetype length)
{
    // Resolved before the range check, which then covers this case too: a text of 10 units with
    // from 12 and length -1 gives -2 and is refused.
    if (length < 0)
        length = text.size() - from;
    if (from < 0 || length < 0 || from + length > text.size())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps the pointer instead of copying the text, so the text must outlive the clone's use.
    // The region is set after the text because setting a text resets the region.
    uregex_setText(re, units(text), int32_t(text.size()), &status);
    uregex_setRegion64(re, from, from + length, &status);
    return U_SUCCESS(status);
}

Regex::Match currentMatch(URegularExpression *re)
{
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match m;
    const int32_t count = uregex_groupCount(re, &status);
    // ICU's count leaves out group 0, hence the <=. For "(a)|(b)" on "b" the count is 2 and the
    // groups become (0,1), (-1,0), (0,1).
    for (int32_t g = 0; g <= count && U_SUCCESS(status); ++g) {
        const int64_t start = uregex_start64(re, g, &status);
        const int64_t end = uregex_end64(re, g, &status);
        if (start < 0)
            m.groups.emplace_back(-1, 0);
        else
            m.groups.emplace_back(qsizetype(start), qsizetype(end - start));
    }
    if (!m.groups.empty()) {
        m.location = m.groups.front().first;
        m.length = m.groups.front().second;
    }
    return m;
}

} // namespace

QString Regex::Match::captured(const QString &text, int group) const
{
    // A group number out of range gives the same null string as a group that took no part. The
    // text must be the one that was searched, since the groups hold only offsets into it.
    if (group < 0 || group >= int(groups.size()) || groups[size_t(group)].first < 0)
        return QString();
    return text.mid(groups[size_t(group)].first, groups[size_t(group)].second);
}

Regex::Regex(const QString &pattern, unsigned options) : m_pattern(pattern)
{
    // Option bits are mapped one by one to ICU's flags; a bit without a mapping here is ignored.
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & UnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    m_compiled = uregex_open(units(pattern), int32_t(pattern.size()), flags, &parseError, &status);
    if (U_FAILURE(status)) {
        if (m_compiled)
            uregex_close(m_compiled);
        m_compiled = nullptr;
        m_error = QString::fromLatin1(u_errorName(status));
        KM_LOG_ERROR(QStringLiteral("Regular expression does not compile (%1 at offset %2): %3")
                         .arg(m_error)
                         .arg(parseError.offset)
                         .arg(pattern));
    }
}

Regex::~Regex()
{
    if (m_compiled)
        uregex_close(m_compiled);
}

std::vector<Regex::Match> Regex::matches(const QString &text, qsizetype from, qsizetype length) const
{
    std::vector<Match> result;
    if (!m_compiled)
        return result;
    Clone c(m_compiled);
    if (!c.re || !setTextAndRegion(c.re, text, from, length))
        return result;
    UErrorCode status = U_ZERO_ERROR;
    // ICU moves on by itself after an empty match, so the loop ends: "a*" on "baa" gives (0,0),
    // (1,2) and (3,0).
    while (uregex_findNext(c.re, &status) && U_SUCCESS(status))
        result.push_back(currentMatch(c.re));
    return result;
}

std::optional<Regex::Match> Regex::firstMatch(const QString &text, qsizetype from, qsizetype length) const
{
    if (!m_compiled)
        return std::nullopt;
    Clone c(m_compiled);
    if (!c.re || !setTextAndRegion(c.re, text, from, length))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (uregex_findNext(c.re, &status) && U_SUCCESS(status))
        return currentMatch(c.re);
    return std::nullopt;
}

QString Regex::replaceAll(const QString &text, const QString &replacementTemplate) const
{
    return replace(text, replacementTemplate, true);
}

QString Regex::replaceFirst(const QString &text, const QString &replacementTemplate) const
{
    return replace(text, replacementTemplate, false);
}

QString Regex::replace(const QString &text, const QString &replacementTemplate, bool all) const
{
    if (!m_compiled)
        return text;
    Clone c(m_compiled);
    if (!c.re || !setTextAndRegion(c.re, text, 0, -1))
        return text;
    auto run = [&](UChar *dest, int32_t capacity, UErrorCode *status) {
        uregex_reset(c.re, 0, status);
        return all ? uregex_replaceAll(c.re, units(replacementTemplate), int32_t(replacementTemplate.size()), dest,
                                       capacity, status)
                   : uregex_replaceFirst(c.re, units(replacementTemplate), int32_t(replacementTemplate.size()), dest,
                                         capacity, status);
    };
    UErrorCode status = U_ZERO_ERROR;
    // The first run has no buffer and only measures; U_BUFFER_OVERFLOW_ERROR is its normal outcome
    // when the result is not empty. Another failure returns the text unchanged.
    const int32_t needed = run(nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text;
    QString out(needed, Qt::Uninitialized);
    // The overflow status must be cleared, because ICU functions do nothing when handed a failure
    // status.
    status = U_ZERO_ERROR;
    // The buffer holds exactly the measured length, with no room offered for a terminator. ICU
    // reports that as a warning, which is no failure.
    run(reinterpret_cast<UChar *>(out.data()), needed, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return text;
    return out;
}

} // namespace km::text
