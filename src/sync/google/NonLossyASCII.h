// Non-lossy 7-bit ASCII text: every UTF-16 unit outside 7-bit ASCII as "\uXXXX" (lower-case hex),
// a backslash as two backslashes; everything else as it stands.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace km::google {

inline QByteArray nonLossyASCIIFromString(const QString &text)
{
    static const char kHex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += "\\\\";
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(u >> shift) & 0xF];
        }
    }
    return out;
}

// Nothing for bytes outside 7-bit ASCII, a stray backslash or a malformed "\u" escape. Besides
// the two escapes written above, "\ooo" (three octal digits, up to 0377) reads as that unit.
inline std::optional<QString> stringFromNonLossyASCII(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    auto hexValue = [](char h) -> int {
        if (h >= '0' && h <= '9')
            return h - '0';
        if (h >= 'a' && h <= 'f')
            return h - 'a' + 10;
        if (h >= 'A' && h <= 'F')
            return h - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80)
            return std::nullopt;
        if (b != '\\') {
            out += QChar(char16_t(b));
            continue;
        }
        if (i + 1 >= bytes.size())
            return std::nullopt;
        const char next = bytes[i + 1];
        if (next == '\\') {
            out += QLatin1Char('\\');
            ++i;
        } else if (next == 'u' || next == 'U') {
            if (i + 5 >= bytes.size())
                return std::nullopt;
            int unit = 0;
            for (int k = 2; k <= 5; ++k) {
                const int v = hexValue(bytes[i + k]);
                if (v < 0)
                    return std::nullopt;
                unit = unit * 16 + v;
            }
            out += QChar(char16_t(unit));
            i += 5;
        } else if (next >= '0' && next <= '3') {
            if (i + 3 >= bytes.size())
                return std::nullopt;
            int unit = 0;
            for (int k = 1; k <= 3; ++k) {
                const char o = bytes[i + k];
                if (o < '0' || o > '7')
                    return std::nullopt;
                unit = unit * 8 + (o - '0');
            }
            out += QChar(char16_t(unit));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace km::google
