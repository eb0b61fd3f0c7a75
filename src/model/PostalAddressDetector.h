// Finds a postal address at the end of a place name ("Office\n1 Main Street, Springfield",
// "Lunch, Hauptstraße 5, 10115 Berlin") and reads its parts. A heuristic, a product choice: no
// address data base is consulted.
//
// Where an address starts: at the text's start, after a line break or after ", "; it runs to the
// end. It has at least two parts (split at commas and line breaks), its last part holds a word,
// and its first part is a house number and a street ("10 Downing Street", "2 Rue Cler"), or a
// street and a house number ("Hauptstraße 5") when a later part holds a four- or five-digit
// postal code.
//
// Its parts: the first is the street. Each later part, in order, is read as
//   "CA 95014" / "Cupertino CA 95014"   state and ZIP code (city before them)   (US)
//   "10115 Berlin" / "75007 Paris"       postal code and city                    (DE, FR, ...)
//   "London SW1A 2AA" / "NW1 6XE"        city and postcode                       (UK)
//   any other text                       the city, then the state, and the last part once a
//                                        city is known is the country
//
// Fixtures (tested):
//   "1 Infinite Loop\nCupertino, CA 95014"      street, city Cupertino, state CA, ZIP 95014
//   "10 Downing Street, London SW1A 2AA"        street, city London, postcode SW1A 2AA
//   "Hauptstraße 5, 10115 Berlin, Germany"     street, postal code 10115, city Berlin, country
//   "2 Rue Cler, 75007 Paris"                   street, postal code 75007, city Paris
//   "Room 101", "Meet at 5", "Room 5, second floor"   no address
#pragma once

#include <QString>
#include <optional>

class PostalAddressDetector {
public:
    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    struct Components {
        QString street, city, state, postalCode, country;
    };
    // The earliest address in the text.
    static std::optional<Match> firstMatch(const QString &text);
    // The parts of the earliest address in the text.
    static std::optional<Components> firstAddressComponents(const QString &text);
};
