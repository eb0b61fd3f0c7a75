// A temperature in both units, with whether the reply gave one. Both values are stored as the
// reader made them; nothing converts between them on display.
//
// Stored form (a 24-byte block, the layout of the platform's little-endian 64-bit build):
//   0..7 fahrenheit (binary64, little-endian), 8..15 celsius (likewise), 16 initialized (0 or 1),
//   17..23 padding, written as zeros and ignored on reading.
#pragma once

#include <QByteArray>
#include <QString>

struct NimbraTemperature {
    double fahrenheit = 0;
    double celsius = 0;
    quint8 initialized = 0;

    static constexpr int kBlockSize = 24;

    QByteArray block() const;
    // The leading fields the block covers (at most 24 bytes); the rest stays 0.
    static NimbraTemperature fromBlock(const QByteArray &block);

    // "--" when not initialized, else "%.0fº" of the value (halves to even, U+00BA, no unit; a
    // value that rounds to zero from below is "0º").
    static QString text(const NimbraTemperature &t, double value);
    QString celsiusText() const { return text(*this, celsius); }
    QString fahrenheitText() const { return text(*this, fahrenheit); }

    friend bool operator==(const NimbraTemperature &, const NimbraTemperature &) = default;
};
