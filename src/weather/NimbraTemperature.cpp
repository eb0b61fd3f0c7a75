#include "weather/NimbraTemperature.h"

#include "weather/NSStringNimbraSubstring.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

QByteArray NimbraTemperature::block() const
{
    QByteArray bytes(kBlockSize, '\0');
    qToLittleEndian(fahrenheit, bytes.data());
    qToLittleEndian(celsius, bytes.data() + 8);
    bytes[16] = char(initialized);
    return bytes;
}

NimbraTemperature NimbraTemperature::fromBlock(const QByteArray &block)
{
    unsigned char bytes[kBlockSize] = {};
    std::memcpy(bytes, block.constData(), std::min<qsizetype>(block.size(), kBlockSize));
    NimbraTemperature t;
    t.fahrenheit = qFromLittleEndian<double>(bytes);
    t.celsius = qFromLittleEndian<double>(bytes + 8);
    t.initialized = bytes[16];
    return t;
}

QString NimbraTemperature::text(const NimbraTemperature &t, double value)
{
    if (t.initialized == 0)
        return QStringLiteral("--");
    // snprintf rounds an exact half to even (22.5 gives 22), which QString::number does not.
    QString number = nimbra_format("%.0f", value);
    // A value just below zero (273.15 K read as a 32-bit float is -0.000006 °C) is 0, not -0.
    if (number == QLatin1String("-0"))
        number = QStringLiteral("0");
    return number + QChar(0x00BA);
}
