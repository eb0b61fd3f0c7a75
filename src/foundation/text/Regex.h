// A regular expression over ICU's uregex, matched on a QString's UTF-16 buffer, so every location and
// length is in the text's own UTF-16 units. The pattern is compiled once, at construction; each search
// runs on its own clone of it, so one Regex can be shared (a function-local static for fixed patterns)
// and used from several threads.
//
// A pattern that does not compile finds nothing: matches are empty and the replacements return the
// text unchanged. The error is logged once, when the Regex is made.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct URegularExpression;

namespace km::text {

class Regex {
public:
    enum Option : unsigned {
        NoOptions = 0,
        CaseInsensitive = 1u << 0, // UREGEX_CASE_INSENSITIVE
        UnicodeWordBoundaries = 1u << 1, // UREGEX_UWORD: \b after the Unicode word rules
    };

    struct Match {
        qsizetype location = 0;
        qsizetype length = 0;
        // Location and length of each group, group 0 (the whole match) first; a group that took no
        // part has location -1.
        std::vector<std::pair<qsizetype, qsizetype>> groups;

        qsizetype end() const { return location + length; }
        int groupCount() const { return int(groups.size()) - 1; }
        // The group's text in the searched text (null when the group took no part).
        QString captured(const QString &text, int group = 0) const;
    };

    explicit Regex(const QString &pattern, unsigned options = NoOptions);
    ~Regex();
    Regex(const Regex &) = delete;
    Regex &operator=(const Regex &) = delete;

    bool isValid() const { return m_compiled != nullptr; }
    const QString &pattern() const { return m_pattern; }
    // ICU's error name when the pattern did not compile, else empty.
    const QString &errorString() const { return m_error; }

    // The matches inside [from, from + length) of the text, in text order (length -1: to the end).
    // The range bounds anchor "^" and "$"; look-around does not see past them.
    std::vector<Match> matches(const QString &text, qsizetype from = 0, qsizetype length = -1) const;
    std::optional<Match> firstMatch(const QString &text, qsizetype from = 0, qsizetype length = -1) const;
    bool hasMatch(const QString &text) const { return firstMatch(text).has_value(); }

    // Replaces every (or the first) match of the whole text by the template, where "$n" stands for
    // group n and "\$" for a dollar sign.
    QString replaceAll(const QString &text, const QString &replacementTemplate) const;
    QString replaceFirst(const QString &text, const QString &replacementTemplate) const;

private:
    QString replace(const QString &text, const QString &replacementTemplate, bool all) const;

    QString m_pattern;
    QString m_error;
    URegularExpression *m_compiled = nullptr;
};

} // namespace km::text
