// Strict single-line base64 of data (the form stored in the database and settings).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Decodes padded standard base64; any character outside the alphabet (line breaks included), a
// length that is not a multiple of 4 or misplaced padding gives none. The empty text gives empty data.
std::optional<QByteArray> initDataKMWithBase64String(const QString &text);

// One line of padded standard base64.
QString km_base64EncodedString(const QByteArray &data);
