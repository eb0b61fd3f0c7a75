// Text helpers of the weather readers and records.
#pragma once

#include <QString>

// True when part occurs in text, compared code unit by code unit with case; an empty part gives false.
bool nimbra_contains(const QString &text, const QString &part);

// The leading decimal number of a text, as the platform reads a text's number: leading white space,
// an optional sign, digits with an optional fraction and exponent; 0 when the text starts with none.
double nimbra_leadingNumber(const QString &text);

// A number's standard text: up to 16 significant digits, trailing zeros and point dropped
// ("%.16g": 0.3 gives 0.3, 7.000000000000001 stays as it is).
QString nimbra_standardText(double value);

// One double through a printf format that takes exactly one double ("%.0f km/h").
QString nimbra_format(const char *format, double value);

// A double as a 32-bit or 64-bit integer the way a number's integer value reads it: the fraction
// dropped, NaN 0, out-of-range values clamped (never undefined behaviour).
qint64 nimbra_int64(double value);
qint32 nimbra_int32(double value);
