// Base64 text back to text.
#pragma once

#include <QString>
#include <optional>

// decodeBase64WithNewlines(text, withBreaks), the bytes read as a zero-terminated UTF-8 text (a zero
// byte inside the data ends it); none when they are not valid UTF-8.
std::optional<QString> base64DecodeWithBreaks(const QString &text, bool withBreaks);
// base64DecodeWithBreaks(text, false).
std::optional<QString> base64Decode(const QString &text);
