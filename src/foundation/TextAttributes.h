// Header only. The text attributes that string measuring and drawing take: a font and a paragraph
// style (alignment and line-break mode), each possibly absent.
#pragma once

#include <QFont>
#include <optional>

namespace km {

// Values as the stored settings and callers give them.
enum class LineBreakMode : int {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

enum class TextAlignment : int {
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4,
};

// The defaults are those of the default paragraph style.
struct ParagraphStyle {
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    TextAlignment alignment = TextAlignment::Natural;
    friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
};

struct TextAttributes {
    std::optional<QFont> font;
    std::optional<ParagraphStyle> paragraphStyle;
    bool isEmpty() const { return !font && !paragraphStyle; }
};

} // namespace km
