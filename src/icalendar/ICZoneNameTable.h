// Windows zone display names and city names to platform zones.
#pragma once

#include <QString>
#include <QTimeZone>

// The zone of the first table key contained in text (case ignored); invalid when none matches.
QTimeZone timeZoneByCity(const QString &text);
