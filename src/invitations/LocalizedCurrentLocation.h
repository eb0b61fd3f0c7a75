// The words "Current Location" in the user's language.
#pragma once

#include <QString>

class LocalizedCurrentLocation {
public:
    // For the first of the user's preferred languages.
    static QString currentLocationStringForCurrentLanguage();
    // For a language code as the system gives it ("pt-PT", "de"); the code must be one of the
    // table's exactly, else the English words.
    static QString currentLocationStringForLanguage(const QString &code);
};
