// Words of a text by ICU's word break rules, in the text's UTF-16 units. A word is a segment whose
// rule status is not UBRK_WORD_NONE (so spaces and punctuation are no words). Each word also has an
// enclosing range that runs to the next word's start (the last one to the end of the range); the
// first one also holds the separators before the first word.
#pragma once

#include <QLocale>
#include <QString>
#include <vector>

namespace km::text {

struct WordSegment {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype enclosingLocation = 0;
    qsizetype enclosingLength = 0;
};

class WordEnumerator {
public:
    explicit WordEnumerator(const QLocale &locale = QLocale());

    // The words inside [from, from + length) of the text (length -1: to the end), in text order.
    std::vector<WordSegment> words(const QString &text, qsizetype from = 0, qsizetype length = -1) const;

private:
    QLocale m_locale;
};

} // namespace km::text
