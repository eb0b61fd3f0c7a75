// RFC 4648 base32 with "=" padding. Lengths are int counts, valid for inputs below 2^28 bytes.
#pragma once

#include <QByteArray>
#include <QString>

// Base32 of the data; the empty text for empty data.
QString base32(const QByteArray &data);

// ceil(8n / 5) plus the padding: always a multiple of 8.
int base32EncodedLength(int n);
// ceil(8n / 5).
int base32UnpaddedLength(int n);
// 0, 6, 4, 3, 1 for n mod 5 = 0, 1, 2, 3, 4.
int base32PaddingLength(int n);
// Writes the symbols of the n bytes into out, then "=" up to outLength (no terminating zero).
// Writes at most outLength characters.
void base32EncodeBytes(char *out, int outLength, const unsigned char *bytes, int n);
