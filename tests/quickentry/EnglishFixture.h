// Fixtures of the English parsers: a fixed clock and zone, dates written as local wall-clock times.
#pragma once

#include "quickentry/NLParser.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

namespace qe_en {

inline km::Date at(const char *when, const char *zone = "Europe/Paris")
{
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(when), QStringLiteral("yyyy-MM-dd HH:mm"));
    return km::Date::fromQDateTime(QDateTime(dt.date(), dt.time(), QTimeZone(QByteArray(zone))));
}

// Tuesday 22 December 2026, 10:00 in Paris.
class EnglishTest : public ::testing::Test {
protected:
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    km::test::TestClock clock{at("2026-12-22 10:00").seconds()};
};

// A bare parser whose state the rewrite steps work on.
struct Rewriter {
    NLParser parser;
    explicit Rewriter(const QString &text)
    {
        parser.setText(text);
        parser.setParsedObjects(std::make_shared<QVariantMap>());
        parser.setAmPmAffinity(QStringLiteral("o'clock"));
    }
    QVariantMap &objects() { return *parser.parsedObjects(); }
};

} // namespace qe_en
