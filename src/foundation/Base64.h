// Base64 decoding through OpenSSL's base64 filter, and a lenient codec with both alphabets.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Decodes through OpenSSL's base64 filter. With withNewlines the input is read as lines separated
// by line breaks; without, it is expected as one line. None when the text has no UTF-8 form; else
// whatever the filter yields (possibly empty).
std::optional<QByteArray> decodeBase64WithNewlines(const QString &text, bool withNewlines);
// decodeBase64WithNewlines(text, true).
std::optional<QByteArray> decodeBase64(const QString &text);

// Padded base64 with the standard ("+/") or URL-safe ("-_") alphabet; none when no data is given,
// the empty text for empty data.
std::optional<QString> base64EncodeData(const std::optional<QByteArray> &data);
std::optional<QString> base64URLEncodeData(const std::optional<QByteArray> &data);

// Lenient decoding: the text must be ASCII with a length that is a multiple of 4 (else none);
// trailing "=" are stripped and characters outside the alphabet count as 0.
std::optional<QByteArray> base64DecodeString(const QString &text);
std::optional<QByteArray> base64URLDecodeString(const QString &text);
