// String folding and matching shared by in-memory evaluation and the SQLite functions, so that both
// paths give the same answer.
#pragma once

#include <QString>

namespace km::pred {

// [c]: canonical decomposition + case fold; [d]: canonical decomposition + combining marks removed;
// [n] (or no option): unchanged.
QString foldString(const QString &s, int options);

// LIKE: '*' any run, '?' one character (code point), '\' escapes the next character; whole string.
bool likeMatch(const QString &text, const QString &pattern, int options);

// MATCHES: the whole string against a regular expression (Unicode properties, [c] case-insensitive,
// [d] marks removed from both). An invalid pattern matches nothing. Compiled patterns are cached per
// thread.
bool regexMatch(const QString &text, const QString &pattern, int options);

// Orderings for sort descriptors; the same orderings back the SQLite collations KM_CI and
// KM_LOCALIZED_CI.
int caseInsensitiveCompare(const QString &a, const QString &b);          // case-folded code points
int localizedCaseInsensitiveCompare(const QString &a, const QString &b); // QCollator, current locale
int codePointCompare(const QString &a, const QString &b);                // BINARY order of UTF-8 text

} // namespace km::pred
