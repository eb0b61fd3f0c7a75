// A parser whose tokenize stage runs the tokenizers under test over one token of the whole text, with
// the clock on Friday 27 March 2026, 10:00 in Stockholm (clocks go forward on Sunday the 29th).
#pragma once

#include "quickentry/NLParser.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

namespace qe {

// Token kinds passed to the tokenizers. The tests' expected strings spell them out as 259, 262 and
// 263, so both must change together.
constexpr int DATETIME = 259;
constexpr int DURATION = 262;
constexpr int REMIND_ME = 263;

// Reads the text as wall-clock time in the given zone, whatever the machine's own zone: in
// Stockholm "2026-03-27 10:00" is 09:00 UTC, but "2026-03-30 12:00", after the change, is 10:00
// UTC.
inline km::Date local(const char *when, const char *zone = "Europe/Stockholm")
{
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(when), QStringLiteral("yyyy-MM-dd HH:mm"));
    return km::Date::fromQDateTime(QDateTime(dt.date(), dt.time(), QTimeZone(QByteArray(zone))));
}

class StagedParser : public NLParser {
public:
    std::function<void(NLParser &)> tokenizer;
    void tokenize() override
    {
        setTokenList({NLToken::tokenWithStringRangeType(text(), NLRange{0, std::uint64_t(text().size())}, 0)});
        // With no stage set, the text stays one kind 0 token.
        if (tokenizer)
            tokenizer(*this);
    }
};

// "text|kind|value" for each token.
inline QStringList describeTokens(const QList<NLTokenPtr> &tokens)
{
    QStringList out;
    for (const NLTokenPtr &t : tokens) {
        QString value;
        // A date prints as ISO text, components as name=value in the fixed order below, and other
        // values as nothing. Unset components are left out, but a zero counts as set, which is how
        // "hour=0" appears.
        if (auto d = t->dateValue())
            value = d->toIsoString();
        else if (t->value().metaType() == QMetaType::fromType<km::DateComponents>()) {
            const auto c = t->value().value<km::DateComponents>();
            QStringList set;
            auto add = [&](const char *name, long v) {
                if (km::DateComponents::isSet(v))
                    set << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(v);
            };
            add("second", c.second);
            add("minute", c.minute);
            add("hour", c.hour);
            add("day", c.day);
            add("weekOfMonth", c.weekOfMonth);
            add("month", c.month);
            add("year", c.year);
            value = set.join(QLatin1Char(','));
        }
        out << QStringLiteral("%1|%2|%3").arg(t->text()).arg(t->type()).arg(value);
    }
    return out;
}

class ParserTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the parser lives entirely
    // within the pinned zone and clock.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Stockholm")};
    km::test::TestClock clock{local("2026-03-27 10:00").seconds()};
    StagedParser parser;

    QStringList tokensOf(const QString &text, std::function<void(NLParser &)> tokenizer)
    {
        // The parser is reused by later calls in the same test; only the stage is replaced here,
        // so a test that sets a preferred date manages it itself.
        parser.tokenizer = std::move(tokenizer);
        parser.parseText(text);
        return describeTokens(parser.tokenList());
    }
    QStringList dateTokens(const QString &text)
    {
        return tokensOf(text, [](NLParser &p) { p.tokenizeDateTimeUsingTokenTypeDurationTokenType(DATETIME, DURATION); });
    }
};

// Uses the same toIsoString as describeTokens, so the tests do not depend on the details of that
// format.
inline QString iso(const char *when) { return local(when).toIsoString(); }

} // namespace qe
