/*
 * Finds an address by testing the rest of the text from each possible starting point, then sorts
 * its parts into street, city, state, code and country. firstAddressComponents relies on
 * firstMatch for the range and splits it at the same separators as the test did. Both hold no
 * state between calls apart from the compiled patterns.
 */
#include "model/PostalAddressDetector.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Judges the candidate as a whole up to its end, so text after an address counts as part of it.
bool looksLikeAddress(const QString &candidate)
{
    static const QRegularExpression separators(QStringLiteral("[,\\n]"));
    static const QRegularExpression numberFirst(QStringLiteral("^\\s*\\d{1,5}[a-zA-Z]?\\s+\\p{L}{2,}"));
    static const QRegularExpression streetFirst(
        QStringLiteral("^\\s*\\p{L}[\\p{L}.\\- ]+\\s\\d{1,5}[a-zA-Z]?\\s*$"));
    static const QRegularExpression postalCode(QStringLiteral("(^|\\s)\\d{4,5}(\\s|$)"));
    static const QRegularExpression letters(QStringLiteral("\\p{L}{2,}"));
    // The last part needs two letters in a row: "Main 5, 10115" fails because it ends in a bare
    // number.
    const QStringList parts = candidate.split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 2 || !letters.match(parts.last()).hasMatch())
        return false;
    if (numberFirst.match(parts.first()).hasMatch())
        return true;
    // A name followed by a number is weak evidence, as "Room 5" has the same shape as "Hauptstraße
    // 5", so a later part must also hold a postal code.
    if (!streetFirst.match(parts.first()).hasMatch())
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (postalCode.match(parts.at(i)).hasMatch())
            return true;
    return false;
}

} // namespace

std::optional<PostalAddressDetector::Match> PostalAddressDetector::firstMatch(const QString &text)
{
    // Going from left to right makes the earliest start win. In "Lunch, Hauptstraße 5, 10115
    // Berlin" start 0 fails because "Lunch" is no street, and start 7 succeeds, giving Match{7,
    // 27}. Empty text never enters the loop.
    for (qsizetype start = 0; start < text.size(); ++start) {
        const bool atBoundary = start == 0 || text.at(start - 1) == u'\n' ||
                                (start >= 2 && text.at(start - 1) == u' ' && text.at(start - 2) == u',');
        if (atBoundary && looksLikeAddress(text.mid(start)))
            return Match{start, text.size() - start};
    }
    return std::nullopt;
}

std::optional<PostalAddressDetector::Components> PostalAddressDetector::firstAddressComponents(const QString &text)
{
    const auto match = firstMatch(text);
    if (!match)
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[,\\n]"));
    static const QRegularExpression stateZip(QStringLiteral("^(?:(.+?)\\s+)?([A-Z]{2})\\s+(\\d{5}(?:-\\d{4})?)$"));
    static const QRegularExpression codeCity(QStringLiteral("^(\\d{4,5})\\s+(\\D.*)$"));
    static const QRegularExpression cityPostcode(QStringLiteral("^(?:(.+?)\\s+)?([A-Z]{1,2}\\d[A-Z\\d]?\\s*\\d[A-Z]{2})$"));
    QStringList parts;
    // Trimming matters because the patterns below are anchored at both ends: " CA 95014" with its
    // leading space would not match.
    for (const QString &p : text.mid(match->start, match->length).split(separators, Qt::SkipEmptyParts))
        if (const QString t = p.trimmed(); !t.isEmpty())
            parts.append(t);
    Components c;
    if (parts.isEmpty())
        return std::nullopt;
    c.street = parts.first();
    // Patterns with a code go first, and only while no code is known; plain text fills what is
    // left. For "Cupertino", "CA 95014" the first part becomes the city, and the second adds state
    // and code without touching it.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (const auto m = stateZip.match(part); m.hasMatch() && c.postalCode.isEmpty()) {
            if (!m.captured(1).isEmpty() && c.city.isEmpty())
                c.city = m.captured(1);
            c.state = m.captured(2);
            c.postalCode = m.captured(3);
        } else if (const auto m = codeCity.match(part); m.hasMatch() && c.postalCode.isEmpty()) {
            c.postalCode = m.captured(1);
            // Unlike the other two code patterns, this one replaces a city already found: after
            // "Mitte", the part "10115 Berlin" makes Berlin the city.
            c.city = m.captured(2).trimmed();
        } else if (const auto m = cityPostcode.match(part); m.hasMatch() && c.postalCode.isEmpty()) {
            if (!m.captured(1).isEmpty() && c.city.isEmpty())
                c.city = m.captured(1);
            c.postalCode = m.captured(2);
        } else if (c.city.isEmpty()) {
            c.city = part;
        } else if (i == parts.size() - 1) {
            c.country = part;
        } else if (c.state.isEmpty()) {
            c.state = part;
        }
    }
    return c;
}
