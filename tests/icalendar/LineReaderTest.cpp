// Our content-line reader in front of libical's parser gives what libical's own reader gives.
#include "IcTestSupport.h"

#include "icalendar/ICCalendar.h"
#include "icalendar/ICDescription.h"

#include <QDir>

using namespace ictest;

namespace {
// The reference side of each comparison: libical parses the bytes itself, and the component it
// builds is printed by the same ic::componentText that ours uses, so a difference can only come
// from the reading. A text libical refuses becomes "(none)", which makes refusals comparable as
// strings too.
QByteArray libicalsOwn(const QByteArray &text)
{
    ic::ComponentPtr c(icalcomponent_new_from_string(text.constData()));
    return c ? ic::componentText(c.get()) : QByteArray("(none)");
}

QByteArray ours(const QByteArray &text)
{
    ic::ComponentPtr c = ic::componentWithText(text);
    return c ? ic::componentText(c.get()) : QByteArray("(none)");
}

// kHead leaves both the calendar and the event open and kTail closes them, so a case only adds
// property lines in between.
const QByteArray kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:u\r\n";
const QByteArray kTail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
} // namespace

TEST(ICLineReaderTest, SameComponentsAsLibicalsOwnReader)
{
    struct Case {
        const char *name;
        QByteArray text;
    };
    // The NUL case passes an explicit length, because a QByteArray built from the bare literal
    // would end at the NUL and never carry the "b" behind it.
    const Case cases[] = {
        {"folded with a space", kHead + "SUMMARY:one\r\n  two\r\n three\r\n" + kTail},
        {"folded with a tab", kHead + "SUMMARY:one\r\n\ttwo\r\n" + kTail},
        {"bare LF line ends and folds", QByteArray(kHead + "SUMMARY:a\n b\n" + kTail).replace("\r\n", "\n")},
        {"blank lines", kHead + "\r\nSUMMARY:a\r\n\r\n" + kTail},
        {"no final line end", kHead + "SUMMARY:a\r\nEND:VEVENT\r\nEND:VCALENDAR"},
        {"two calendars", kHead + kTail + kHead + kTail},
        {"unterminated", kHead + "SUMMARY:a\r\n"},
        {"a NUL ends the text", kHead + QByteArray("SUMMARY:a\0b\r\n", 14) + kTail},
        {"garbage", "not a calendar"},
        {"empty", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString::fromUtf8(ours(c.text)), QString::fromUtf8(libicalsOwn(c.text))) << c.name;
    for (const QString &name : QDir(dataPath(QString())).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
        const QByteArray text = readData(name);
        EXPECT_EQ(QString::fromUtf8(ours(text)), QString::fromUtf8(libicalsOwn(text))) << name.toStdString();
    }
}

TEST(ICLineReaderTest, LongFoldedLineIsReadWhole)
{
    // 20 MB of text in one DESCRIPTION, folded every 74 octets as writers do.
    const qsizetype n = 20 * 1000 * 1000;
    QByteArray line = "DESCRIPTION:";
    QByteArray value(n, 'a');
    // 997 and 74 share no factor, so the marks fall at shifting places within the folded pieces,
    // and a lost or swapped piece changes the text.
    for (qsizetype i = 0; i < n; i += 997)
        value[i] = 'b';
    line += value;
    QByteArray folded;
    // Each piece gains at most three bytes, a leading space and CR LF.
    folded.reserve(line.size() + line.size() / 74 * 3 + 8);
    for (qsizetype i = 0; i < line.size(); i += 74)
        folded += (i ? " " : "") + line.mid(i, 74) + "\r\n";
    auto cal = ICCalendar::calendarWithUTF8(kHead + folded + kTail);
    ASSERT_TRUE(cal);
    ASSERT_EQ(cal->events.size(), 1);
    ASSERT_TRUE(cal->events[0]->descriptioniCal);
    // EXPECT_TRUE on the comparison keeps a failure from printing both 20 MB strings, as EXPECT_EQ
    // would.
    EXPECT_TRUE(cal->events[0]->descriptioniCal->text() == QString::fromLatin1(value));
}
