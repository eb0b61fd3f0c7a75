// The strings table "AlmanderCommon": user-visible texts by their English key.
#pragma once

#include <QLocale>
#include <QString>

// The text of key in the translation context "AlmanderCommon"; the key as it stands when there
// is no translation.
QString KMLocalizedString(const QString &key);

namespace km {

// The folder of the compiled tables built into the program (lrelease output of
// resources/translations/AlmanderCommon_<locale>.ts).
inline const QString kBuiltInTranslations = QStringLiteral(":/translations");

// Loads "AlmanderCommon_<locale>.qm" from directory for the locale, replacing the table loaded
// before. False when there is none, in which case the English keys are shown.
bool installTranslations(const QString &directory, const QLocale &locale = QLocale());
void removeTranslations();

} // namespace km
