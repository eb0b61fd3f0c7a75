/*
 * Turns rows of text into CSV, either as one block in memory or line by line into a private
 * temporary file. Both ways quote through formattedLine, encode through encodeUTF8 and hold the
 * rows to the field count taken from the first row at construction. exportData has csvString check
 * and join the whole text before it encodes any of it, while exportFile checks, encodes and writes
 * one line at a time on the pool. A failure ends the export with a CSVExportErrors code and hands
 * over no text, bytes or URL.
 */
#include "export/CSVExporter.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace km::exporting {

km::Error csvExportError(CSVExportErrors code)
{
    return km::Error(kCSVExportErrorsDomain, int(code));
}

// The check comes first because toUtf8 replaces a lone surrogate instead of failing. The pair D83D
// DE00 passes and becomes four bytes; D83D followed by "a" returns false and leaves out untouched.
bool encodeUTF8(const QString &text, QByteArray *out)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !text.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half, which the next pass would otherwise take for a lone one.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    *out = text.toUtf8();
    return true;
}

} // namespace km::exporting

using km::exporting::csvExportError;

// Members are initialised in declaration order, so m_fieldCount must stay declared before
// m_dataToExport: it reads the parameter before the move empties it.
CSVExporter::CSVExporter(QList<QStringList> dataToExport, std::optional<QStringList> headersRow)
    : headers(std::move(headersRow)),
      m_fieldCount(dataToExport.isEmpty() ? 0 : dataToExport.first().size()),
      m_dataToExport(std::move(dataToExport))
{
}

// With the default delimiter the fields a, an empty one and say "hi" give "a",,"say ""hi""". As
// each non-empty field is quoted, delimiters and line breaks inside it need no check of their own.
QString CSVExporter::formattedLine(const QStringList &fields) const
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &field : fields) {
        if (field.isEmpty()) {
            out << QString();
            continue;
        }
        QString quoted = field;
        // Doubling must come before the outer quotes are added, or those would be doubled too.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return out.join(fieldDelimiter);
}

std::optional<QString> CSVExporter::csvString(km::Error *error) const
{
    auto fail = [&](CSVExportErrors code) {
        if (error)
            *error = csvExportError(code);
        return std::nullopt;
    };
    // A first row without fields counts as empty data as well, and so do headers without rows.
    if (m_fieldCount < 1)
        return fail(CSVExportErrors::emptyData);
    const QString ending = rawValue(lineEnding);
    QString text;
    if (headers) {
        if (headers->size() != m_fieldCount)
            return fail(CSVExportErrors::headerCountMismatch);
        text += formattedLine(*headers) + ending;
    }
    for (const QStringList &row : m_dataToExport) {
        if (row.size() != m_fieldCount)
            return fail(CSVExportErrors::fieldCountInconsistent);
        text += formattedLine(row) + ending;
    }
    return text;
}

std::optional<QByteArray> CSVExporter::exportData(km::Error *error)
{
    const std::optional<QString> text = csvString(error);
    if (!text)
        return std::nullopt;
    QByteArray bytes;
    if (!km::exporting::encodeUTF8(*text, &bytes)) {
        if (error)
            *error = csvExportError(CSVExportErrors::stringEncodingError);
        return std::nullopt;
    }
    return bytes;
}

void CSVExporter::exportFile(Completion completion)
{
    if (m_fieldCount < 1) {
        completion({}, csvExportError(CSVExportErrors::emptyData));
        return;
    }
    // The work keeps its own copy of the exporter's state as it is now.
    auto self = std::make_shared<CSVExporter>(*this);
    runExportWork([self, completion = std::move(completion)] {
        const QUrl url = temporaryExportFileURL(self->fileExtension());
        const int fd = createPrivateExportFile(url.toLocalFile());
        if (fd < 0) {
            completion({}, csvExportError(CSVExportErrors::couldNotCreateFile));
            return;
        }
        const QString ending = rawValue(self->lineEnding);
        // Returns an empty optional on success. Encoding goes line by line, so a bad character in
        // a late row is found only after the earlier lines are written.
        auto writeLine = [&](const QStringList &fields) -> std::optional<CSVExportErrors> {
            QByteArray bytes;
            if (!km::exporting::encodeUTF8(self->formattedLine(fields) + ending, &bytes))
                return CSVExportErrors::stringEncodingError;
            qsizetype done = 0;
            // write may take fewer bytes than asked: if it takes 6 of 10, done is 6 and the next
            // call offers the last 4. An interrupted call is repeated with done unchanged.
            while (done < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return CSVExportErrors::couldNotCreateFile; // a failed write: nothing usable
                done += n;
            }
            return std::nullopt;
        };
        std::optional<CSVExportErrors> failure;
        if (self->headers) {
            if (self->headers->size() != self->m_fieldCount)
                failure = CSVExportErrors::headerCountMismatch;
            else
                failure = writeLine(*self->headers);
        }
        for (qsizetype i = 0; !failure && i < self->m_dataToExport.size(); ++i) {
            const QStringList &row = self->m_dataToExport[i];
            // The explicit std::optional gives both branches of the conditional the same type.
            failure = row.size() != self->m_fieldCount ? std::optional(CSVExportErrors::fieldCountInconsistent) : writeLine(row);
        }
        // Closes after a failed line too, so the descriptor is not leaked. The result matters
        // because some file systems report a write error only on close.
        const bool closed = ::close(fd) == 0;
        if (failure) {
            completion({}, csvExportError(*failure));
            return;
        }
        if (!closed) {
            completion({}, csvExportError(CSVExportErrors::couldNotCreateFile));
            return;
        }
        completion(url, km::Error());
    });
}
