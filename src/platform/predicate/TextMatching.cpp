/*
 * Compares and matches strings for predicates in memory: wildcard patterns, regular expressions
 * and three-way ordering. Wildcard matching first brings text and pattern to a common folded form
 * chosen by the options, so the matcher itself compares plain code points. Regular expressions
 * fold only diacritics that way and leave case to the regex engine. The plain comparison orders
 * case-folded strings by code point, while the localized one asks a collator. Compiled expressions
 * and the collator are cached per thread, so no locking is needed.
 */
#include "platform/predicate/TextMatching.h"

#include "platform/predicate/Predicate.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace km::pred {

namespace {

// Full Unicode case folding ("ß" -> "ss"), locale-independent.
QString fullCaseFold(const QString &s)
{
    if (s.isEmpty())
        return s;
    QString out(s.size() + 8, Qt::Uninitialized);
    // Folding can lengthen the text. Twenty "ß" need 40 units but the buffer has 28, so the first
    // call overflows and reports 40, and the second fits. Any other failure falls back to Qt's
    // simpler folding.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                        reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()), U_FOLD_CASE_DEFAULT, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(n);
            continue;
        }
        if (U_FAILURE(err))
            return s.toCaseFolded();
        out.resize(n);
        return out;
    }
    return s.toCaseFolded();
}

} // namespace

QString foldString(const QString &s, int options)
{
    // Without either option the text is not even normalized, so composed and decomposed forms of
    // "é" stay different.
    if (!(options & (CaseInsensitive | DiacriticInsensitive)))
        return s;
    // Decomposition splits "é" into "e" and a combining accent, which the loop can then drop by
    // its category.
    QString t = s.normalized(QString::NormalizationForm_D);
    if (options & DiacriticInsensitive) {
        QString out;
        out.reserve(t.size());
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t[i];
            // Characters outside the BMP take two units and must be classified as a pair, since
            // half a pair has no useful category.
            if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
                const char32_t u = QChar::surrogateToUcs4(c, t[i + 1]);
                const auto cat = QChar::category(u);
                if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_Enclosing) {
                    out += c;
                    out += t[i + 1];
                }
                ++i;
                continue;
            }
            const auto cat = c.category();
            if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_Enclosing)
                out += c;
        }
        t = out;
    }
    // Folding may leave text that is no longer decomposed, so it is normalized again to make equal
    // strings identical.
    if (options & CaseInsensitive)
        t = fullCaseFold(t).normalized(QString::NormalizationForm_D);
    return t;
}

namespace {

// Star takes any run of code points, One exactly one, and Lit the code point in c.
struct GlobItem {
    enum Kind { Star, One, Lit } kind;
    char32_t c = 0;
};

} // namespace

bool likeMatch(const QString &textIn, const QString &patternIn, int options)
{
    // Working on whole code points lets "?" consume a character outside the BMP in one step.
    const QList<uint> text = foldString(textIn, options).toUcs4();
    const QList<uint> pat = foldString(patternIn, options).toUcs4();
    QList<GlobItem> items;
    items.reserve(pat.size());
    for (qsizetype i = 0; i < pat.size(); ++i) {
        const char32_t c = pat[i];
        // A backslash makes the next character literal, so "\*" matches a star. At the very end of
        // the pattern it stands for itself.
        if (c == '\\' && i + 1 < pat.size()) {
            items.append({GlobItem::Lit, char32_t(pat[++i])});
        } else if (c == '*') {
            // Neighbouring stars mean the same as one.
            if (items.isEmpty() || items.last().kind != GlobItem::Star)
                items.append({GlobItem::Star, 0});
        } else if (c == '?') {
            items.append({GlobItem::One, 0});
        } else {
            items.append({GlobItem::Lit, c});
        }
    }
    // Greedy match with backtracking to the last star: O(n*m) at worst.
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    while (ti < text.size()) {
        if (pi < items.size() && items[pi].kind != GlobItem::Star &&
            (items[pi].kind == GlobItem::One || items[pi].c == char32_t(text[ti]))) {
            ++ti;
            ++pi;
        } else if (pi < items.size() && items[pi].kind == GlobItem::Star) {
            starP = pi++;
            starT = ti;
        } else if (starP >= 0) {
            // Lets the last star swallow one more character and retries behind it. For "*ab" on
            // "aab" the first try fails at the second "a"; the star then takes the first "a" and
            // "ab" matches.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so "a*" matches "a".
    while (pi < items.size() && items[pi].kind == GlobItem::Star)
        ++pi;
    return pi == items.size();
}

namespace {

struct RegexCache {
    QHash<QString, std::shared_ptr<QRegularExpression>> map[2];
};

std::shared_ptr<QRegularExpression> compiled(const QString &pattern, bool caseInsensitive)
{
    thread_local RegexCache cache;
    auto &m = cache.map[caseInsensitive ? 1 : 0];
    auto it = m.constFind(pattern);
    if (it != m.constEnd())
        return it.value();
    // The map is emptied as a whole at 128 patterns, which bounds memory without tracking use.
    if (m.size() >= 128)
        m.clear();
    QRegularExpression::PatternOptions opts = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        opts |= QRegularExpression::CaseInsensitiveOption;
    // Anchoring requires the pattern to match the entire text, not a part of it.
    auto re = std::make_shared<QRegularExpression>(QRegularExpression::anchoredPattern(pattern), opts);
    if (!re->isValid())
        re.reset();
    // An invalid pattern is stored as null, so it is not compiled again; regexMatch() then reports
    // no match.
    m.insert(pattern, re);
    return re;
}

} // namespace

bool regexMatch(const QString &text, const QString &pattern, int options)
{
    const bool d = options & DiacriticInsensitive;
    const QString p = d ? foldString(pattern, DiacriticInsensitive) : pattern;
    auto re = compiled(p, options & CaseInsensitive);
    if (!re)
        return false;
    const QString t = d ? foldString(text, DiacriticInsensitive) : text;
    return re->match(t).hasMatch();
}

int codePointCompare(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates (astral code points) order after every BMP character, as in UTF-8.
        const bool sx = x >= 0xD800 && x <= 0xDFFF, sy = y >= 0xD800 && y <= 0xDFFF;
        // U+1F600 starts with the unit D83D, which is below FF5E, yet its code point is the larger
        // one. A surrogate therefore wins over any other unit.
        if (sx != sy)
            return sx ? 1 : -1;
        return x < y ? -1 : 1;
    }
    // If one string is a prefix of the other, the shorter one comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int caseInsensitiveCompare(const QString &a, const QString &b)
{
    // With full folding "Straße" and "STRASSE" compare as equal.
    return codePointCompare(fullCaseFold(a), fullCaseFold(b));
}

int localizedCaseInsensitiveCompare(const QString &a, const QString &b)
{
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QString collatorLocale;
    const QLocale locale;
    // The collator is reused until the default locale changes, which is noticed by its name.
    if (!collator || collatorLocale != locale.name()) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collatorLocale = locale.name();
    }
    const int r = collator->compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace km::pred
