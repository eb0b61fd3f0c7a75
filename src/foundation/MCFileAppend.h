// Appending text to a file.
#pragma once

#include <QString>
#include <QStringConverter>

// Appends the text's bytes in the encoding to the end of the file; a missing file is created
// (atomically) with them. False when the text has no form in the encoding (nothing is written),
// when the file exists but cannot be opened for writing, or when the write fails.
bool appendToFileUsingEncoding(const QString &text, const QString &path, QStringConverter::Encoding encoding);
