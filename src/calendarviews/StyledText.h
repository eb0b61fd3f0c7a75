// Styled text of rows and cells: a plain value (built on any thread, compared in tests) of text runs,
// each with a font description and an optional colour, inline pictures named by image, and one
// paragraph style (alignment, tail truncation) over the whole text. Cells turn it into painted text.
#pragma once

#include "settings/Color.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace km {

// A font as rows describe it; the cell resolves the face.
struct FontSpec {
    enum class Face { System, BoldSystem, KMFont };
    Face face = Face::System;
    double pointSize = 13;
    bool dynamic = false; // follows the user's font-size setting
    friend bool operator==(const FontSpec &, const FontSpec &) = default;
};

class StyledText {
public:
    // The system font sizes of the mini and small control sizes.
    static constexpr double kMiniControlFontSize = 9;
    static constexpr double kSmallControlFontSize = 11;
    // The character standing for an inline picture.
    static constexpr char16_t kAttachmentCharacter = u'\uFFFC';

    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        std::optional<FontSpec> font;
        std::optional<Color> color;
        // An inline picture: its image name, size in points and baseline offset.
        QString imageName;
        QSizeF imageSize;
        double baselineOffset = 0;
        friend bool operator==(const Run &, const Run &) = default;
    };
    enum class Alignment { Natural, Right };

    StyledText() = default;
    StyledText(const QString &text, std::optional<FontSpec> font, std::optional<Color> color = std::nullopt);

    // Appends the text as one run (nothing for an empty text).
    void append(const QString &text, std::optional<FontSpec> font = std::nullopt,
                std::optional<Color> color = std::nullopt);
    void append(const StyledText &other);
    void appendImage(const QString &imageName, QSizeF size, double baselineOffset);

    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QList<Run> &runs() const { return m_runs; }
    // The run that covers the position, or null.
    const Run *runAt(qsizetype position) const;

    // Sets a paragraph style over the whole text.
    void setParagraphStyle(Alignment alignment, bool truncatesTail);
    void setRightAlignedTruncatingTail() { setParagraphStyle(Alignment::Right, true); }
    bool hasParagraphStyle() const { return m_paragraphStyle; }
    Alignment alignment() const { return m_alignment; }
    bool truncatesTail() const { return m_truncatesTail; }

    friend bool operator==(const StyledText &, const StyledText &) = default;

private:
    QString m_text;
    QList<Run> m_runs;
    bool m_paragraphStyle = false;
    Alignment m_alignment = Alignment::Natural;
    bool m_truncatesTail = false;
};

} // namespace km
