// Small shared helpers: delayed runs, geometry, path joining, text tests (e-mail address, emoji),
// list operations that keep elements unique, and the contacts access question.
#pragma once

#include "platform/base/Error.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <concepts>
#include <functional>
#include <optional>
#include <ranges>

class QWidget;

namespace km {
// Where a delayed block runs.
enum class DispatchQueue { Main, Background };
// The application state registers where the default window comes from.
void setDefaultWindowProvider(std::function<QWidget *()> provider);

// The contacts layer registers how access is read and requested; with nothing registered there is
// no access and a request answers "not granted" with no error.
struct ContactsAccess {
    std::function<bool()> isAuthorized;
    std::function<void(std::function<void(bool granted, const km::Error &error)>)> requestAccess;
};
void setContactsAccess(ContactsAccess access);
} // namespace km

// Runs the closure on the queue once the seconds have passed; cannot be cancelled.
void dispatchAfter(double seconds, km::DispatchQueue queue, std::function<void()> closure);
// The window kept by the application state; null when there is none.
QWidget *defaultWindow();
// The origin that centres a rectangle of the size on the point.
QPointF centeredOrigin(const QSizeF &size, const QPointF &point);
// The components joined by path-component rules; empty list: the empty text.
QString pathFromComponents(const QStringList &components);
// lower <= value <= upper (false for NaN).
bool isBetween(double value, double lower, double upper);

// Text additions.
QString appendingPath(const QString &text, const QString &component);
// The first (last) user-perceived character; empty for empty text.
QString firstCharacterString(const QString &text);
QString lastCharacterString(const QString &text);
// Trailing spaces and tabs removed (line breaks stay, and so does what stands before them).
QString trimmingTrailingWhitespace(const QString &text);
// Glyphs of the text typeset as one line in the default font (font fallback included).
int lineGlyphCount(const QString &text);
bool hasEmoji(const QString &text);
bool isSingleGlyphEmoji(const QString &text);
// Not empty, and every scalar value an emoji code point or a zero-width joiner.
bool isEmojiOnly(const QString &text);
// The emoji code points in order, with a joiner kept before an emoji code point it precedes.
QList<char32_t> emojiCodePoints(const QString &text);
QString emojiText(const QString &text);
// The code points cut into groups (a group goes on across joiners); no emoji: one empty text.
QStringList emojiGroups(const QString &text);
// Whether the whole text is one mail address (optionally written as a "mailto:" link).
bool isValidEmail(const QString &text);
// Whether the first user-perceived character is an emoji typeset as one glyph.
bool beginsWithEmoji(const QString &text);

// Whether the program may read the user's contacts. With request and a handler: when authorised
// the handler is called at once with (true, no error); when not, access is requested and the
// handler is called, on a thread of the contacts layer's choosing, with its answer. Returns the
// current state.
bool isAlmanderAuthorized(bool request, std::function<void(bool granted, const km::Error &error)> completionHandler);

// List additions over QList.

// The offsets of the elements that pass; none (not an empty list) when none passes.
template <class T, class Test>
std::optional<QList<qsizetype>> indexes(const QList<T> &list, Test matching)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (matching(list[i]))
            out << i;
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// The elements for which predicate.evaluateWithObject(element) is true.
template <class T, class P>
QList<T> filtered(const QList<T> &list, const P &predicate)
{
    QList<T> out;
    for (const T &e : list)
        if (predicate.evaluateWithObject(e))
            out << e;
    return out;
}

template <class T, class R>
void replaceAll(QList<T> &list, const R &with)
{
    list.clear();
    list.squeeze();
    for (const auto &e : with)
        list << e;
}

template <class T, class E>
    requires std::convertible_to<const E &, const T &>
void appendIfAbsent(QList<T> &list, const E &element)
{
    if (!list.contains(element))
        list << element;
}

template <class T, std::ranges::range R>
    requires(!std::convertible_to<const R &, const T &>)
void appendIfAbsent(QList<T> &list, const R &contentsOf)
{
    for (const auto &e : contentsOf)
        appendIfAbsent(list, e);
}

template <class T, class E, class Test>
    requires std::convertible_to<const E &, const T &> && std::predicate<Test &, const E &, const T &>
void appendIfAbsent(QList<T> &list, const E &candidate, Test matching)
{
    for (const T &e : list)
        if (matching(candidate, e))
            return;
    list << candidate;
}

template <class T, std::ranges::range R, class Test>
    requires(!std::convertible_to<const R &, const T &>)
void appendIfAbsent(QList<T> &list, const R &contentsOf, Test matching)
{
    for (const auto &e : contentsOf)
        appendIfAbsent(list, e, matching);
}

template <class T, class E>
    requires std::convertible_to<const E &, const T &>
void removeElement(QList<T> &list, const E &element)
{
    list.removeOne(element);
}

template <class T, std::ranges::range R>
void removeElements(QList<T> &list, const R &elements)
{
    for (const auto &e : elements)
        removeElement(list, e);
}

template <class T, std::ranges::range R>
bool containsAny(const QList<T> &list, const R &of)
{
    for (const auto &e : of)
        if (list.contains(e))
            return true;
    return false;
}
