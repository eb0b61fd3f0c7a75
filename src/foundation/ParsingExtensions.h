// Comma-separated values.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Rows of fields. An empty field between commas is kept, an empty last field is not; white space
// after a comma is skipped, before it kept; quoted fields hold commas, line breaks and doubled
// quotes; runs of line breaks end a row (blank lines give no rows).
QList<QStringList> csvRows(const QString &text);
