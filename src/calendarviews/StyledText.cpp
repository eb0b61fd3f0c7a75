/*
 * Builds a text together with a list of runs that describe its stretches. Every append adds its
 * runs at the current end of the text, so runs stay in order, without gaps or overlaps, and runAt
 * finds at most one for a position.
 */
#include "calendarviews/StyledText.h"

namespace km {

StyledText::StyledText(const QString &text, std::optional<FontSpec> font, std::optional<Color> color)
{
    append(text, font, color);
}

void StyledText::append(const QString &text, std::optional<FontSpec> font, std::optional<Color> color)
{
    if (text.isEmpty())
        return;
    // The run is added before the text grows, because its start is the old length.
    m_runs.append(Run{m_text.size(), text.size(), font, color, {}, {}, 0});
    m_text += text;
}

void StyledText::append(const StyledText &other)
{
    const qsizetype offset = m_text.size();
    for (Run run : other.m_runs) {
        run.start += offset;
        m_runs.append(run);
    }
    m_text += other.m_text;
}

void StyledText::appendImage(const QString &imageName, QSizeF size, double baselineOffset)
{
    // Length 1 matches the single attachment character added to the text for the picture.
    m_runs.append(Run{m_text.size(), 1, std::nullopt, std::nullopt, imageName, size, baselineOffset});
    m_text += QChar(kAttachmentCharacter);
}

const StyledText::Run *StyledText::runAt(qsizetype position) const
{
    for (const Run &run : m_runs)
        if (position >= run.start && position < run.start + run.length)
            return &run;
    return nullptr;
}

void StyledText::setParagraphStyle(Alignment alignment, bool truncatesTail)
{
    m_paragraphStyle = true;
    m_alignment = alignment;
    m_truncatesTail = truncatesTail;
}

} // namespace km
