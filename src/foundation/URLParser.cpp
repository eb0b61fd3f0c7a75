/*
 * Splits a URL text into its query pieces once, at construction, and answers lookups by a linear
 * search over them. A local scanner walks the text: one read discards the part before "?", the
 * next ones collect the pieces between "&".
 */
#include "foundation/URLParser.h"

namespace {

// A scanner that skips "&" and "?" before each read, reading up to a stop character.
class Scanner {
public:
    explicit Scanner(const QString &text) : m_text(text) {}

    // False when nothing was read.
    bool scanUpTo(QChar stop, QString *out)
    {
        // Skipping runs of separators drops empty pieces: "a?x=1&&y=2" gives "x=1" and "y=2".
        while (m_pos < m_text.size() && (m_text.at(m_pos) == QLatin1Char('&') || m_text.at(m_pos) == QLatin1Char('?')))
            ++m_pos;
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos) != stop)
            ++m_pos;
        if (m_pos == start)
            return false;
        *out = m_text.mid(start, m_pos - start);
        return true;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    // A reference, so the text must outlive the scanner.
    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

URLParser::URLParser(const QString &urlString)
{
    Scanner scanner(urlString);
    QString piece;
    if (!scanner.scanUpTo(QLatin1Char('?'), &piece))
        return;
    while (!scanner.atEnd()) {
        if (!scanner.scanUpTo(QLatin1Char('&'), &piece))
            break;
        m_variables << piece;
    }
}

QString URLParser::valueForVariable(const QString &name) const
{
    // The "=" in the key keeps "id" from matching "idx=5".
    const QString key = name + QLatin1Char('=');
    for (const QString &piece : m_variables)
        if (piece.startsWith(key) && piece.size() > key.size())
            return piece.mid(key.size());
    return QString();
}
