/*
 * Checks the shared text, emoji, geometry, list, dispatch and contacts helpers by comparing their
 * results with literal values. Most of the cases are plain calls, but three lean on their
 * surroundings: the glyph case on an installed font, the dispatch case on an event loop it pumps
 * itself, and the contacts case on process-wide access functions. The contacts case sets those
 * functions and clears them at its end, because they capture its locals.
 */
#include "foundation/CommonHelpers.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CommonHelpers, EmailRecogniser)
{
    for (const char *yes : {"anna@example.org", "a.b+tag@mail.example.co.uk", "x_y-z@sub-domain.example.com",
                            "mailto:anna@example.org", "j\u00f6rg@m\u00fcller.de", "o'neil@example.ie"})
        EXPECT_TRUE(isValidEmail(QString::fromUtf8(yes))) << yes;
    // The text as a whole has to be one address, so leading words, a trailing space, a second
    // address or a query after it make it fail. Other entries break a part of it: an empty side,
    // doubled or leading dots, a label starting with a hyphen, a one-letter last label.
    for (const char *no : {"", "Write anna@example.org", "anna@example.org ", "https://example.org", "anna@",
                           "@example.org", "anna@example", "anna@@example.org", "an..na@example.org",
                           ".anna@example.org", "anna@-example.org", "anna@example.c", "anna@exa_mple.org",
                           "anna@example.org, bob@example.org", "anna@127.0.0.1", "\"quoted\"@example.org",
                           "anna@example.org?subject=x"})
        EXPECT_FALSE(isValidEmail(QString::fromUtf8(no))) << no;
    // The part before the @ is 65 characters long, one over the 64 that the mail standard allows.
    EXPECT_FALSE(isValidEmail(QString(65, u'a') + u"@example.org"_s));
}

TEST(CommonHelpers, EmojiCodePointsAndGroups)
{
    const QString face = u"\U0001F600"_s;
    // Three emojis held together by two zero-width joiners: five code points that are drawn as one
    // picture and have to stay one group.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    EXPECT_TRUE(hasEmoji(u"\u00a9"_s));
    EXPECT_FALSE(hasEmoji(u"plain 123"_s));
    // Empty text has no character that fails the test, yet counts as not emoji-only.
    EXPECT_FALSE(isEmojiOnly(u""_s));
    EXPECT_TRUE(isEmojiOnly(family));
    EXPECT_FALSE(isEmojiOnly(face + u"a"_s));
    EXPECT_EQ(emojiGroups(face + face), (QStringList{face, face}));
    EXPECT_EQ(emojiGroups(family), QStringList{family});
    // Text without emojis gives a list holding one empty string, not an empty list, so a caller
    // can't test for emptiness by size.
    EXPECT_EQ(emojiGroups(u"letters"_s), QStringList{u""_s});
    // Letters and spaces drop out, but the joiner is kept because an emoji was taken before it,
    // even though " b" stood between them.
    EXPECT_EQ(emojiText(u"a"_s + face + u" b\u200D"_s + face), face + u"\u200D"_s + face);
    // A joiner first in the text is dropped.
    EXPECT_EQ(emojiCodePoints(u"\u200D"_s + face), QList<char32_t>{0x1F600});
}

TEST(CommonHelpers, GlyphsAndEmojiStart)
{
    // Needs an emoji font (fonts-noto-color-emoji).
    EXPECT_EQ(lineGlyphCount(u"\U0001F600"_s), 1);
    EXPECT_EQ(lineGlyphCount(u"abc"_s), 3);
    EXPECT_TRUE(beginsWithEmoji(u"\U0001F600 lunch"_s));
    EXPECT_TRUE(beginsWithEmoji(u"\u2122 mark"_s));
    EXPECT_FALSE(beginsWithEmoji(u"lunch"_s));
    // Unicode gives plain digits the Emoji property too, so a test by that property alone would
    // accept this text.
    EXPECT_FALSE(beginsWithEmoji(u"1 lunch"_s));
    EXPECT_FALSE(beginsWithEmoji(u""_s));
    EXPECT_TRUE(isSingleGlyphEmoji(u"\U0001F600"_s));
    EXPECT_FALSE(isSingleGlyphEmoji(u"\U0001F600\U0001F600"_s));
}

TEST(CommonHelpers, TextAndGeometry)
{
    // The first character is a whole grapheme, here "e" with its combining accent, and not a
    // single QChar. Likewise the emoji below comes back as its full surrogate pair.
    EXPECT_EQ(firstCharacterString(u"e\u0301x"_s), u"e\u0301"_s);
    EXPECT_EQ(lastCharacterString(u"x\U0001F600"_s), u"\U0001F600"_s);
    EXPECT_EQ(firstCharacterString(u""_s), u""_s);
    EXPECT_EQ(trimmingTrailingWhitespace(u"a \t \t"_s), u"a"_s);
    // Only spaces and tabs are trimmed; the newline at the end stops it, so the space before it
    // stays as well.
    EXPECT_EQ(trimmingTrailingWhitespace(u"a \n"_s), u"a \n"_s);
    EXPECT_EQ(pathFromComponents({}), u""_s);
    EXPECT_EQ(pathFromComponents({u"/"_s, u"a/"_s, u"b"_s}), u"/a/b"_s);
    EXPECT_EQ(appendingPath(u"/tmp/"_s, u"x"_s), u"/tmp/x"_s);
    // Half the size is taken from the centre: 5 - 10/2 = 0 and 5 - 4/2 = 3.
    EXPECT_EQ(centeredOrigin(QSizeF(10, 4), QPointF(5, 5)), QPointF(0, 3));
    EXPECT_TRUE(isBetween(1, 1, 2));
    EXPECT_TRUE(isBetween(2, 1, 2));
    EXPECT_FALSE(isBetween(2.0001, 1, 2));
    // Comparisons with NaN are false, so it lies in no range.
    EXPECT_FALSE(isBetween(std::nan(""), 1, 2));
}

TEST(CommonHelpers, ListAdditions)
{
    const QList<int> l{1, 2, 3};
    // No match gives nullopt, not an empty list.
    EXPECT_EQ(indexes(l, [](int x) { return x > 5; }), std::nullopt);
    EXPECT_EQ(indexes(l, [](int x) { return x != 2; }), (QList<qsizetype>{0, 2}));

    QStringList a;
    // The list grows while it is checked, so the second "A" of the argument is seen as present.
    // addUniqueObjectsFromArray differs here and would keep both.
    appendIfAbsent(a, QStringList{"A", "B", "A"});
    EXPECT_EQ(a, (QStringList{"A", "B"}));
    appendIfAbsent(a, u"A"_s);
    appendIfAbsent(a, u"C"_s);
    EXPECT_EQ(a, (QStringList{"A", "B", "C"}));
    auto sameCase = [](const QString &x, const QString &y) { return x.compare(y, Qt::CaseInsensitive) == 0; };
    appendIfAbsent(a, u"b"_s, sameCase);
    // Under this test "c" equals the "C" already there and is skipped, while "d" is new and keeps
    // its own case.
    appendIfAbsent(a, QStringList{"c", "d"}, sameCase);
    EXPECT_EQ(a, (QStringList{"A", "B", "C", "d"}));

    QStringList r{"A", "B", "A"};
    removeElements(r, QStringList{"A", "A"});
    EXPECT_EQ(r, QStringList{"B"});
    removeElement(r, u"Z"_s);
    EXPECT_EQ(r, QStringList{"B"});
    EXPECT_TRUE(containsAny(a, QSet<QString>{"x", "d"}));
    EXPECT_FALSE(containsAny(a, QStringList{}));
    replaceAll(r, QStringList{"x", "y"});
    EXPECT_EQ(r, (QStringList{"x", "y"}));

    // Shows that filtered also takes an object with evaluateWithObject in place of a callable.
    struct EvenPredicate {
        bool evaluateWithObject(int x) const { return x % 2 == 0; }
    };
    EXPECT_EQ(filtered(QList<int>{1, 2, 4}, EvenPredicate{}), (QList<int>{2, 4}));
}

TEST(CommonHelpers, DispatchAfterRunsOnTheQueue)
{
    // Bit 1 means the Main block ran, 2 that the Background block ran off this thread, and 4 that
    // it ran on it. The wanted end state is therefore 1 | 2 = 3.
    std::atomic<int> state = 0;
    Qt::HANDLE mainThread = QThread::currentThreadId();
    Qt::HANDLE ranOn = nullptr;
    dispatchAfter(0.01, km::DispatchQueue::Main, [&] { ranOn = QThread::currentThreadId(); state |= 1; });
    dispatchAfter(0.01, km::DispatchQueue::Background, [&] { state |= QThread::currentThreadId() != mainThread ? 2 : 4; });
    EXPECT_EQ(state.load(), 0); // never inline
    QElapsedTimer t;
    t.start();
    while ((state & 3) != 3 && t.elapsed() < 60000) {
        // The Main block runs only when this thread's event loop gets a turn, so the wait has to
        // pump events; sleeping alone would end in the timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    EXPECT_EQ(state.load(), 3);
    EXPECT_EQ(ranOn, mainThread);
}

TEST(CommonHelpers, ContactsAccess)
{
    int calls = 0;
    bool lastGranted = false;
    auto handler = [&](bool granted, const km::Error &) { ++calls; lastGranted = granted; };

    km::setContactsAccess({});
    // With false as first argument no access is requested, so the handler stays silent; with true
    // it is told of the refusal.
    EXPECT_FALSE(isAlmanderAuthorized(false, handler));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(isAlmanderAuthorized(true, handler));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lastGranted);

    bool allowed = true;
    // The first function reports the current state, the second answers a request, here at once and
    // with a grant.
    km::setContactsAccess({[&] { return allowed; }, [&](auto answer) { answer(true, km::Error()); }});
    EXPECT_TRUE(isAlmanderAuthorized(false, handler));
    EXPECT_EQ(calls, 1); // no request: the handler is never called
    EXPECT_TRUE(isAlmanderAuthorized(true, handler));
    EXPECT_EQ(calls, 2);
    allowed = false;
    // The return value comes from the state function, which now says false, while the handler
    // hears the request's answer, which is still true.
    EXPECT_FALSE(isAlmanderAuthorized(true, handler));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(lastGranted);
    km::setContactsAccess({});
}
