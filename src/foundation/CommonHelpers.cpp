/*
 * Implements the shared helpers for delayed runs, geometry, character and emoji tests, mail
 * address checks and contacts access. The emoji functions work on Unicode scalar values obtained
 * from scalars, while the first and last character functions use grapheme boundaries, and some
 * tests typeset the text to count glyphs. The default window and contacts access come from
 * callbacks that other layers register. These are kept in globals under one mutex, and are copied
 * out before being called.
 */
#include "foundation/CommonHelpers.h"
#include "foundation/PathUtilities.h"

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"

#include <QFont>
#include <QGlyphRun>
#include <QMutex>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThreadPool>
#include <QWidget>

namespace {

// Guards both g_windowProvider and g_contacts.
QMutex g_helpersMutex;
std::function<QWidget *()> g_windowProvider;
km::ContactsAccess g_contacts;

constexpr char32_t kZWJ = 0x200D;

// The ranges are broad: arrows such as U+2190 count, and so do the variation selectors U+FE00 to
// U+FE0F, which lets a heart written as U+2764 U+FE0F pass isEmojiOnly. The zero-width joiner is
// not included, so callers test for it themselves.
bool isEmojiCodePoint(char32_t c)
{
    return c == 0x00A9 || c == 0x00AE || c == 0x3030 || (c >= 0x2100 && c <= 0x27BF) || (c >= 0xFE00 && c <= 0xFE0F)
           || (c >= 0x1D000 && c <= 0x1F77F) || (c >= 0x1F900 && c <= 0x1F9FF);
}

// Joins surrogate pairs into one value. An unpaired surrogate becomes U+FFFD, which no emoji range
// contains.
QList<char32_t> scalars(const QString &text)
{
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out << QChar::surrogateToUcs4(u, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(u)) {
            out << char32_t(0xFFFD);
        } else {
            out << char32_t(u);
        }
    }
    return out;
}

QString fromScalars(const QList<char32_t> &cps)
{
    QString out(QLatin1String(""));
    for (char32_t c : cps)
        out += QString::fromUcs4(&c, 1);
    return out;
}

// Starts with 0 and ends with the text's length: "ab" gives 0, 1, 2. Empty text gives just 0.
QList<qsizetype> graphemeBoundaryOffsets(const QString &text)
{
    QList<qsizetype> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype pos = 0; pos >= 0; pos = finder.toNextBoundary())
        out << pos;
    return out;
}

// --- Mail addresses ---

bool isAtomChar(QChar c)
{
    // The dot is left out on purpose of this set, because isLocalPart has its own rules for where
    // it may stand. Beyond ASCII, letters and digits of any script pass.
    if (c.unicode() < 128) {
        const char a = char(c.unicode());
        return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9')
               || QByteArrayView("!#$%&'*+/=?^_`{|}~-").contains(a);
    }
    return c.isLetterOrNumber();
}

bool isLocalPart(QStringView s)
{
    if (s.isEmpty() || s.size() > 64 || s.startsWith(u'.') || s.endsWith(u'.') || s.contains(u".."))
        return false;
    for (QChar c : s)
        if (c != u'.' && !isAtomChar(c))
            return false;
    return true;
}

bool isDomain(QStringView s)
{
    if (s.isEmpty() || s.size() > 253)
        return false;
    const auto labels = s.split(u'.');
    // At least one dot is required, so "localhost" is refused. The split keeps empty parts, which
    // is how "a..b" fails in the loop.
    if (labels.size() < 2)
        return false;
    for (const QStringView &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label)
            if (c != u'-' && !c.isLetterOrNumber())
                return false;
    }
    // A top-level domain of letters only, at least two of them.
    const QStringView tld = labels.back();
    if (tld.size() < 2)
        return false;
    for (QChar c : tld)
        if (!c.isLetter())
            return false;
    return true;
}

} // namespace

namespace km {

void setDefaultWindowProvider(std::function<QWidget *()> provider)
{
    QMutexLocker lock(&g_helpersMutex);
    g_windowProvider = std::move(provider);
}

void setContactsAccess(ContactsAccess access)
{
    QMutexLocker lock(&g_helpersMutex);
    g_contacts = std::move(access);
}

} // namespace km

void dispatchAfter(double seconds, km::DispatchQueue queue, std::function<void()> closure)
{
    if (!closure)
        return;
    if (queue == km::DispatchQueue::Main) {
        km::MainQueue::after(seconds, std::move(closure));
        return;
    }
    // The main queue does the waiting here too; the closure moves to a pool thread only once the
    // time is up, so it must not touch widgets.
    km::MainQueue::after(seconds, [closure = std::move(closure)] { QThreadPool::globalInstance()->start(closure); });
}

QWidget *defaultWindow()
{
    std::function<QWidget *()> provider;
    {
        // The lock covers just the copy. The mutex is not recursive, so a provider that called one
        // of the setters would deadlock if it ran under the lock.
        QMutexLocker lock(&g_helpersMutex);
        provider = g_windowProvider;
    }
    return provider ? provider() : nullptr;
}

QPointF centeredOrigin(const QSizeF &size, const QPointF &point)
{
    // A 40 by 20 size on the point (100, 50) gives the origin (80, 40).
    return QPointF(point.x() - 0.5 * size.width(), point.y() - 0.5 * size.height());
}

QString pathFromComponents(const QStringList &components)
{
    return km::path::pathWithComponents(components);
}

bool isBetween(double value, double lower, double upper)
{
    return lower <= value && value <= upper;
}

QString appendingPath(const QString &text, const QString &component)
{
    return km::path::appendingPathComponent(text, component);
}

QString firstCharacterString(const QString &text)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    const QList<qsizetype> b = graphemeBoundaryOffsets(text);
    return text.left(b.size() > 1 ? b[1] : text.size());
}

QString lastCharacterString(const QString &text)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    const QList<qsizetype> b = graphemeBoundaryOffsets(text);
    // The last boundary is the end of the text, so the one before it starts the last character:
    // for "ab" the offsets 0, 1, 2 give mid(1), "b".
    return b.size() > 1 ? text.mid(b[b.size() - 2]) : text;
}

QString trimmingTrailingWhitespace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        // The space category also covers no-break and other Unicode spaces, but not line breaks,
        // so the loop stops at a newline.
        if (c == u'\t' || c.category() == QChar::Separator_Space)
            --end;
        else
            break;
    }
    QString out = text.left(end);
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}

int lineGlyphCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e9);
    layout.endLayout();
    int count = 0;
    // A change of font starts a new run, so the runs are added up.
    for (const QGlyphRun &run : layout.glyphRuns())
        count += int(run.glyphIndexes().size());
    return count;
}

bool hasEmoji(const QString &text)
{
    for (char32_t c : scalars(text))
        if (isEmojiCodePoint(c))
            return true;
    return false;
}

// The answer depends on the installed fonts: a joined emoji sequence counts as one glyph only if
// the font has a combined one.
bool isSingleGlyphEmoji(const QString &text)
{
    return lineGlyphCount(text) == 1 && hasEmoji(text);
}

bool isEmojiOnly(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (char32_t c : scalars(text))
        if (!isEmojiCodePoint(c) && c != kZWJ)
            return false;
    return true;
}

QList<char32_t> emojiCodePoints(const QString &text)
{
    const QList<char32_t> s = scalars(text);
    QList<char32_t> out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isEmojiCodePoint(s[i]))
            out << s[i];
        else if (s[i] == kZWJ && i > 0 && i + 1 < s.size() && isEmojiCodePoint(s[i + 1]))
            out << s[i];
    }
    return out;
}

QString emojiText(const QString &text)
{
    return fromScalars(emojiCodePoints(text));
}

QStringList emojiGroups(const QString &text)
{
    const QList<char32_t> cps = emojiCodePoints(text);
    if (cps.isEmpty())
        return {QString(QLatin1String(""))};
    QStringList groups;
    QList<char32_t> current;
    for (qsizetype i = 0; i < cps.size(); ++i) {
        // Only joiners bind. Man, joiner, woman, smiley gives two groups: the woman follows a
        // joiner and stays with the man, while the smiley follows the woman and starts anew.
        const bool startsGroup = i == 0 || (cps[i] != kZWJ && cps[i - 1] != kZWJ);
        if (startsGroup && !current.isEmpty()) {
            groups << fromScalars(current);
            current.clear();
        }
        current << cps[i];
    }
    // The loop closes a group only when the next one starts, so the last is added here; it cannot
    // be empty, as cps is not.
    groups << fromScalars(current);
    return groups;
}

bool isValidEmail(const QString &text)
{
    QStringView s(text);
    if (s.startsWith(u"mailto:", Qt::CaseInsensitive))
        s = s.mid(7);
    // Measured after the "mailto:" prefix is removed, so the prefix does not use up the limit.
    if (s.size() > 254)
        return false;
    const qsizetype at = s.indexOf(u'@');
    // Refuses a missing '@' (-1), an empty local part (0) and a second '@'.
    if (at <= 0 || s.indexOf(u'@', at + 1) >= 0)
        return false;
    return isLocalPart(s.left(at)) && isDomain(s.mid(at + 1));
}

bool beginsWithEmoji(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QString first = firstCharacterString(text);
    return lineGlyphCount(first) == 1 && hasEmoji(first);
}

bool isAlmanderAuthorized(bool request, std::function<void(bool, const km::Error &)> completionHandler)
{
    km::ContactsAccess access;
    {
        QMutexLocker lock(&g_helpersMutex);
        access = g_contacts;
    }
    const bool authorized = access.isAuthorized && access.isAuthorized();
    if (authorized) {
        if (request && completionHandler)
            completionHandler(true, km::Error());
        return true;
    }
    if (!request)
        return false;
    // Holds its own copy of the handler, since the contacts layer may answer after this function
    // has returned.
    auto answer = [completionHandler](bool granted, const km::Error &error) {
        KM_LOG_INFO(QStringLiteral("Contacts Access was : %1").arg(granted ? QStringLiteral("true") : QStringLiteral("false")));
        if (completionHandler)
            completionHandler(granted, error);
    };
    if (access.requestAccess)
        access.requestAccess(answer);
    else
        answer(false, km::Error());
    // Reports the state read before the request; a later grant reaches the caller through the
    // handler alone.
    return false;
}
