// The task-note metadata block: where the block sits in the notes, and the non-lossy ASCII form of
// its icon.
#include "sync/google/GoogleTasksObjectTransformer.h"
#include "sync/google/NonLossyASCII.h"

#include <gtest/gtest.h>

using km::google::GoogleTasksObjectTransformer;

namespace {

// Tests the split of task notes into the note text and the metadata block, and the ASCII form with
// backslash escapes. The separator has two en dashes on either side of its name and must be
// followed by a newline; noteFromNoteString takes the text before it and metaDataFromNoteString
// the text after. The escape codec is tested on its own, in both directions and with malformed
// input.
const QString kMarker = QStringLiteral("\u2013\u2013TavrosaMetaData\u2013\u2013");

// The newline before the marker stays with the note; the one after it belongs to neither part.
TEST(GoogleTaskMetaData, NoteAndBlockAreSplitAtTheFirstMarkerLine)
{
    struct Case {
        const char *name;
        QString notes, note, block;
    } cases[] = {
        {"note, newline, marker, block", QStringLiteral("abc\n") + kMarker + QStringLiteral("\n{\"P\":\"3\"}"),
         QStringLiteral("abc\n"), QStringLiteral("{\"P\":\"3\"}")},
        {"block only", kMarker + QStringLiteral("\n{}"), QString(), QStringLiteral("{}")},
        {"marker without its newline is note text", QStringLiteral("abc ") + kMarker + QStringLiteral(" {}"),
         QStringLiteral("abc ") + kMarker + QStringLiteral(" {}"), QString()},
        {"the first of two markers", QStringLiteral("x\n") + kMarker + QStringLiteral("\n{\"U\":\"") + kMarker +
                                         QStringLiteral("\n\"}"),
         QStringLiteral("x\n"), QStringLiteral("{\"U\":\"") + kMarker + QStringLiteral("\n\"}")},
        {"plain hyphens are no marker", QStringLiteral("--TavrosaMetaData--\n{}"),
         QStringLiteral("--TavrosaMetaData--\n{}"), QString()},
        {"no notes", QString(), QString(), QString()},
    };
    const GoogleTasksObjectTransformer t;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.noteFromNoteString(c.notes), c.note);
        const QString block = t.metaDataFromNoteString(c.notes);
        EXPECT_EQ(block, c.block);
        // QString compares null and empty as equal, so this separate check is what requires an
        // empty, non-null block.
        EXPECT_FALSE(block.isNull());
    }
}

// Units are UTF-16: a character beyond U+FFFF becomes two escapes, its surrogate pair.
TEST(GoogleTaskMetaData, NonLossyASCIIRoundTripsEveryUnit)
{
    struct Case {
        QString text;
        QByteArray ascii;
    } cases[] = {
        {QStringLiteral("\u2605"), "\\u2605"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "\\ud83d\\ude00"},
        {QStringLiteral("a"), "a"},
        {QStringLiteral("\\u"), "\\\\u"},
        {QStringLiteral("\u00e9!"), "\\u00e9!"},
        {QString(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ascii.toStdString());
        EXPECT_EQ(km::google::nonLossyASCIIFromString(c.text), c.ascii);
        EXPECT_EQ(km::google::stringFromNonLossyASCII(c.ascii), std::optional<QString>(c.text));
    }
    // Octal escapes read as the unit they give; malformed text decodes to nothing.
    EXPECT_EQ(km::google::stringFromNonLossyASCII("\\351"), std::optional<QString>(QStringLiteral("\u00e9")));
    // \400 is octal for 256, one more than a byte holds; the last entry has raw bytes outside
    // ASCII.
    for (const QByteArray &bad : {QByteArray("\\"), QByteArray("\\u12"), QByteArray("\\uzzzz"), QByteArray("\\x41"),
                                 QByteArray("\\400"), QByteArray("\xC3\xA9")})
        EXPECT_FALSE(km::google::stringFromNonLossyASCII(bad)) << bad.toStdString();
}

} // namespace
