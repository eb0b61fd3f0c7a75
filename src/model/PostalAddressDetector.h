// Finds a postal address at the end of a place name ("Office\n1 Main Street, Springfield",
// "Lunch, Hauptstraße 5, 10115 Berlin"). A heuristic: the address starts at the text's start,
// after a line break or after ", " and runs to the end; it has at least two parts (split at commas
// and line breaks), and its first part is a house number and a street ("10 Downing Street"), or a
// street and a house number ("Hauptstraße 5") when a four- or five-digit postal code follows.
#pragma once

#include <QString>
#include <optional>

class PostalAddressDetector
{
public:
    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // The earliest address in the text.
    static std::optional<Match> firstMatch(const QString &text);
};
