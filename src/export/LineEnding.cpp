/*
 * Maps each line ending to its text and back, with rawValue() as the one table for both
 * directions.
 */
#include "export/LineEnding.h"

QString rawValue(LineEnding ending)
{
    switch (ending) {
    case LineEnding::newLine:
        return QStringLiteral("\n");
    case LineEnding::carriageReturn:
        return QStringLiteral("\r");
    case LineEnding::carriageReturnLineFeed:
        return QStringLiteral("\r\n");
    case LineEnding::unknown:
        break;
    }
    return QString(QLatin1String(""));
}

std::optional<LineEnding> lineEndingFromRawValue(const QString &raw)
{
    // A new ending must be added to this list too, or its text finds no match.
    for (LineEnding e : {LineEnding::newLine, LineEnding::carriageReturn, LineEnding::carriageReturnLineFeed,
                         LineEnding::unknown})
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}
