// The CSV writer: rows of text fields with an optional header row, every field that is not empty
// quoted (quotes doubled), fields joined by the delimiter, the line ending after every line,
// UTF-8 without a byte-order mark. Every line must have as many fields as the first row.
// Fields are written as they are: a field starting with "=", "+", "-" or "@" (a synced title, say)
// is read as a formula by spreadsheet programs; the format leaves that to the reader.
#pragma once

#include "export/CalendarItemExporter.h"
#include "export/LineEnding.h"

#include <QList>
#include <QStringList>

enum class CSVExportErrors : int {
    emptyData = 0,
    fieldCountInconsistent = 1,
    headerCountMismatch = 2,
    couldNotCreateFile = 3,
    stringEncodingError = 4,
};

namespace km::exporting {
inline const QString kCSVExportErrorsDomain = QStringLiteral("Almander_Helper.CSVExportErrors");
km::Error csvExportError(CSVExportErrors code);
// The text as UTF-8; false for a text that holds a lone surrogate (no lossless encoding).
bool encodeUTF8(const QString &text, QByteArray *out);
} // namespace km::exporting

class CSVExporter : public CalendarItemExporter, public std::enable_shared_from_this<CSVExporter> {
public:
    explicit CSVExporter(QList<QStringList> dataToExport, std::optional<QStringList> headers = std::nullopt);

    qint64 fieldCount() const { return m_fieldCount; }
    const QList<QStringList> &dataToExport() const { return m_dataToExport; }
    std::optional<QStringList> headers;
    QString fieldDelimiter = QStringLiteral(",");
    LineEnding lineEnding = LineEnding::carriageReturnLineFeed;

    QString fileExtension() const override { return QStringLiteral("csv"); }
    // The whole text, or nothing with emptyData, headerCountMismatch or fieldCountInconsistent.
    std::optional<QString> csvString(km::Error *error) const;
    std::optional<QByteArray> exportData(km::Error *error) override;
    // emptyData is reported at once on the calling thread; the rest runs on the pool, one line at a
    // time through one open file. Keep the exporter alive (make it with std::make_shared) or the
    // work holds a copy of what it needs.
    void exportFile(Completion completion) override;

    QString formattedLine(const QStringList &fields) const;

private:
    qint64 m_fieldCount;
    QList<QStringList> m_dataToExport;
};
