// Our date tokens against chrono-node 2.10.3 (an independent reader, pinned by the package-lock in
// tests/peers/chrono) over a phrase corpus, on Friday 18 December 2026, 10:00 in Stockholm. Start
// and end instants must agree, except for the listed differences, where our reading is checked.
// Skips when node or the installed peer is missing.
#include "../ParserFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using namespace qe;

namespace {

// Reads every phrase of a JSON corpus twice, once with a node process and once with the parser
// here, and compares the results as Reading values. The whole corpus goes to node in a single run,
// and the answers are matched to the phrases by index. Phrases listed in kAccepted are checked
// against the table instead, and the peer must still disagree with them. Both sides are brought to
// the same ISO spelling first, because readings are compared as text.
struct Reading {
    QString start, end; // ISO instants; empty when none
    bool operator==(const Reading &) const = default;
};

// Lets GoogleTest print both instants when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Reading &r)
{
    return os << "{" << r.start.toStdString() << " .. " << r.end.toStdString() << "}";
}

// Goes through km::Date and back so that the peer's instants are spelled like ours; an empty
// string stays empty and means no reading.
QString isoOf(const QString &jsIso)
{
    return jsIso.isEmpty() ? QString() : km::Date::fromQDateTime(QDateTime::fromString(jsIso, Qt::ISODateWithMs)).toIsoString();
}

// Where we and the peer part, with our reading (local Stockholm times; "" = no match).
struct Accepted {
    const char *phrase;
    const char *start, *end;
    // Printed when the entry's check fails.
    const char *why;
};
// Entries are found by the exact phrase, so one that the corpus does not contain is never checked.
const Accepted kAccepted[] = {
    {"next saturday", "2026-12-19 12:00", "", "the peer skips the coming Saturday"},
    {"call at 5 o'clock", "2026-12-18 17:00", "", "bare hours 1-6 are pm here; the peer takes 05:00 tomorrow"},
    {"between 2 and 4pm", "2026-12-18 14:00", "2026-12-18 16:00", "the peer reads only \"4pm\""},
    {"today", "2026-12-18 12:00", "", "a day without a time is noon here; the peer keeps the time of now"},
    {"nap for 2 hours", "", "", "durations belong to the duration tokenizer; the peer reads \"in 2 hours\""},
    {"march on", "", "", "a month word without a day is no date here"},
    {"Class 11-1pm", "2026-12-18 11:00", "2026-12-18 13:00", "the peer starts at 23:00"},
    {"last friday", "2026-12-11 12:00", "", "the peer's forward dating moves \"last\" into next week"},
};

} // namespace

TEST_F(ParserTest, AgreesWithChronoNode)
{
    const QString dir = qEnvironmentVariable("KM_CHRONO_DIR");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // GTEST_SKIP also returns, so nothing below runs without the peer.
    if (dir.isEmpty() || node.isEmpty() || !QFile::exists(dir + QStringLiteral("/node_modules/chrono-node/package.json")))
        GTEST_SKIP() << "chrono-node peer not installed (node missing?)";

    QFile corpusFile(QStringLiteral(KM_CHRONO_CORPUS));
    ASSERT_TRUE(corpusFile.open(QIODevice::ReadOnly));
    const QByteArray corpus = corpusFile.readAll();
    const QJsonObject input = QJsonDocument::fromJson(corpus).object();
    const QJsonArray phrases = input.value(QStringLiteral("phrases")).toArray();
    // Unreadable JSON gives an empty array and is caught here.
    ASSERT_GT(phrases.size(), 20);

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The peer works in the corpus's zone, whatever zone the machine is set to.
    env.insert(QStringLiteral("TZ"), input.value(QStringLiteral("zone")).toString());
    peer.setProcessEnvironment(env);
    peer.start(node, {dir + QStringLiteral("/read-dates.js"), dir});
    ASSERT_TRUE(peer.waitForStarted());
    peer.write(corpus);
    // Tells the peer that its input is complete; a script reading up to the end would otherwise
    // wait until the time limit.
    peer.closeWriteChannel();
    ASSERT_TRUE(peer.waitForFinished(60000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    const QJsonArray theirs = QJsonDocument::fromJson(peer.readAllStandardOutput()).array();
    // Answers carry no phrase, so a missing one would shift all that follow.
    ASSERT_EQ(theirs.size(), phrases.size());

    clock.set(local("2026-12-18 10:00").seconds());
    int compared = 0;
    for (qsizetype i = 0; i < phrases.size(); ++i) {
        const QString phrase = phrases.at(i).toString();
        SCOPED_TRACE(phrase.toStdString());
        Reading peerReading;
        // Only the peer's first result counts; no result leaves both instants empty.
        if (const QJsonArray results = theirs.at(i).toArray(); !results.isEmpty()) {
            const QJsonObject r = results.first().toObject();
            peerReading = {isoOf(r.value(QStringLiteral("start")).toString()), isoOf(r.value(QStringLiteral("end")).toString())};
        }
        // Runs just the date and duration step, without the rest of the parsing.
        parser.tokenizer = [](NLParser &p) { p.tokenizeDateTimeUsingTokenTypeDurationTokenType(DATETIME, DURATION); };
        parser.parseText(phrase);
        Reading ours;
        std::optional<km::Date> start;
        for (const NLTokenPtr &t : parser.tokenList()) {
            // The first date is the start, and the first duration after it gives the end: "between
            // 2 and 4pm" is 14:00 plus 7200 seconds, so 16:00. A duration with no date before it
            // is ignored, which leaves "nap for 2 hours" empty.
            if (t->type() == DATETIME && !start) {
                start = t->dateValue();
                ours.start = start->toIsoString();
            } else if (t->type() == DURATION && start && ours.end.isEmpty()) {
                ours.end = start->addingTimeInterval(double(t->value().value<km::DateComponents>().second)).toIsoString();
            }
        }
        const auto accepted = std::find_if(std::begin(kAccepted), std::end(kAccepted),
                                           [&](const Accepted &a) { return phrase == QLatin1String(a.phrase); });
        if (accepted != std::end(kAccepted)) {
            // An empty text in the table becomes an empty instant, that is, no match.
            const Reading expected{*accepted->start ? iso(accepted->start) : QString(),
                                   *accepted->end ? iso(accepted->end) : QString()};
            EXPECT_EQ(ours, expected) << accepted->why;
            // Fails once the peer comes to agree, so that stale entries are removed from the
            // table.
            EXPECT_NE(peerReading, expected) << "no longer a difference: " << accepted->why;
            continue;
        }
        EXPECT_EQ(ours, peerReading);
        ++compared;
    }
    // Accepted differences are not counted, so enough phrases must really have been compared.
    EXPECT_GE(compared, 20);
}
