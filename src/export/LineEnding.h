// The line ending a CSV export writes after every line.
#pragma once

#include <QString>
#include <optional>

enum class LineEnding { newLine, carriageReturn, carriageReturnLineFeed, unknown };

QString rawValue(LineEnding ending);
// One of the four raw values exactly; nothing for any other text.
std::optional<LineEnding> lineEndingFromRawValue(const QString &raw);
