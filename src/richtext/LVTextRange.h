// A range of the text: location and length in UTF-16 units of the document's text, where a
// paragraph break counts as one unit (QTextDocument positions).
#pragma once

#include <QtGlobal>

struct LVTextRange {
    qint64 location = 0;
    qint64 length = 0;

    qint64 end() const { return location + length; }
    bool operator==(const LVTextRange &) const = default;
};
