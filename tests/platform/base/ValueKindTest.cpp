/*
 * Pins down how a QVariant is sorted into Bool, Integer, Real or Other, and which integers fit a
 * signed 64-bit value. Both tests build variants from exact C++ types, since the stored type
 * matters as well as the number.
 */
#include "platform/base/Date.h"
#include "platform/base/ValueKind.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

namespace {

using km::ValueKind;

TEST(ValueKind, EveryBuiltInNumberTypeHasItsKind)
{
    // The stored type decides, not what the value could convert to: the string "3" is Other, the
    // char 'a' is Integer, and true is Bool and not Integer. An invalid QVariant is Other too.
    const struct {
        QVariant value;
        ValueKind kind;
    } cases[] = {
        {QVariant(true), ValueKind::Bool},
        {QVariant::fromValue(char('a')), ValueKind::Integer},
        {QVariant::fromValue(qint8(-3)), ValueKind::Integer},
        {QVariant::fromValue(quint8(3)), ValueKind::Integer},
        {QVariant::fromValue(short(-3)), ValueKind::Integer},
        {QVariant::fromValue(ushort(3)), ValueKind::Integer},
        {QVariant(-3), ValueKind::Integer},
        {QVariant(3u), ValueKind::Integer},
        {QVariant::fromValue(long(-3)), ValueKind::Integer},
        {QVariant::fromValue(ulong(3)), ValueKind::Integer},
        {QVariant(qlonglong(-3)), ValueKind::Integer},
        {QVariant(qulonglong(3)), ValueKind::Integer},
        {QVariant(1.5f), ValueKind::Real},
        {QVariant(1.5), ValueKind::Real},
        {QVariant(QStringLiteral("3")), ValueKind::Other},
        {QVariant(QByteArray("3")), ValueKind::Other},
        {QVariant::fromValue(km::Date(3)), ValueKind::Other},
        {QVariant(QDateTime::currentDateTimeUtc()), ValueKind::Other},
        {QVariant(), ValueKind::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(km::classify(c.value), c.kind) << c.value.typeName();
}

TEST(ValueKind, OnlyLargeUnsignedValuesDoNotFitInt64)
{
    // This is 2^63 - 1. Held as unsigned, max + 1 is a plain 2^63 and doesn't overflow.
    const qulonglong max = qulonglong(std::numeric_limits<qint64>::max());
    EXPECT_TRUE(km::fitsInt64(QVariant(qulonglong(max))));
    EXPECT_FALSE(km::fitsInt64(QVariant(qulonglong(max + 1))));
    // Relies on a 64-bit long; with 32 bits the cast would cut 2^63 to 0, which fits.
    EXPECT_FALSE(km::fitsInt64(QVariant::fromValue(ulong(max + 1))));
    EXPECT_TRUE(km::fitsInt64(QVariant(qlonglong(std::numeric_limits<qint64>::min()))));
    // Being unsigned isn't enough to be rejected: 4294967295 is far below the limit.
    EXPECT_TRUE(km::fitsInt64(QVariant(std::numeric_limits<uint>::max())));
}

} // namespace
