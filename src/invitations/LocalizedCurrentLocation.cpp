/*
 * Returns the phrase for the current location from a built-in table keyed by language code, with
 * English as the fallback; the current-language variant passes in the system's first UI language.
 */
#include "invitations/LocalizedCurrentLocation.h"

#include <QHash>
#include <QLocale>

QString LocalizedCurrentLocation::currentLocationStringForLanguage(const QString &code)
{
    // Filled once, on the first call, and then shared by later calls.
    static const QHash<QString, QString> words = [] {
        const char *const table[][2] = {
            {"nl", "Huidige locatie"},     {"en", "Current Location"},       {"fr", "Lieu actuel"},
            {"de", "Aktueller Ort"},       {"it", "Posizione attuale"},      {"ja", "現在地"},
            {"es", "Ubicación actual"},    {"ar", "الموقع الحالي"},          {"ca", "Ubicació actual"},
            {"cs", "Současná poloha"},     {"da", "Aktuel lokalitet"},       {"el", "Τρέχουσα τοποθεσία"},
            {"en-GB", "Current Location"}, {"fi", "Nykyinen sijainti"},      {"he", "מיקום נוכחי"},
            {"hr", "Trenutna lokacija"},   {"hu", "Jelenlegi helyszín"},     {"id", "Lokasi Sekarang"},
            {"ko", "현재 위치"},            {"ms", "Lokasi Semasa"},          {"no", "Nåværende plassering"},
            {"pl", "Bieżące położenie"},   {"pt", "Localização Atual"},      {"pt-PT", "Localização actual"},
            {"ro", "Loc actual"},          {"ru", "Текущее размещение"},     {"sk", "Aktuálna poloha"},
            {"sv", "Nuvarande plats"},     {"th", "ที่ตั้งปัจจุบัน"},             {"tr", "Şu Anki Yer"},
            {"uk", "Поточне місце"},       {"vi", "Vị trí Hiện tại"},        {"zh-CN", "当前位置"},
            {"zh-TW", "目前位置"},
        };
        QHash<QString, QString> h;
        for (const auto &row : table)
            h.insert(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]));
        return h;
    }();
    // The whole code has to match a row: "pt" and "pt-PT" give different texts, and a code without
    // its own row gets the English one.
    return words.value(code, words.value(QStringLiteral("en")));
}

QString LocalizedCurrentLocation::currentLocationStringForCurrentLanguage()
{
    // value(0) gives an empty string when the list is empty, where indexing would be invalid; that
    // string has no row, so the result is English.
    return currentLocationStringForLanguage(QLocale::system().uiLanguages().value(0));
}
