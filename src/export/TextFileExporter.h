// Text into files: plain text (UTF-8), an attributed string (a QTextDocument) as RTF, or as an RTFD
// package (a folder holding "TXT.rtf" and one file per attachment, which the RTF references by
// NeXTGraphic groups). Check boxes are written as ballot-box characters, rules as a line.
#pragma once

#include "export/CalendarItemExporter.h"

#include <QTextDocument>
#include <memory>

enum class TextFileExportErrors : int {
    couldNotCreateFile = 0,
    stringEncodingError = 1,
};

namespace km::exporting {
inline const QString kTextFileExportErrorsDomain = QStringLiteral("Almander_Helper.TextFileExportErrors");
km::Error textFileExportError(TextFileExportErrors code);
} // namespace km::exporting

class TextFileExporter : public CalendarItemExporter {
public:
    explicit TextFileExporter(QString textToExport);

    QString textToExport;
    QString extension = QStringLiteral("txt");

    QString fileExtension() const override { return extension; }
    void setFileExtension(const QString &e) { extension = e; }
    std::optional<QByteArray> exportData(km::Error *error) override;
    void exportFile(Completion completion) override;
    // The export written to path now (a new file or package, replacing nothing): what exportFile
    // does on the pool. False with the error.
    virtual bool writeToPath(const QString &path, km::Error *error) const;
    // A copy for the pool's work.
    virtual std::shared_ptr<TextFileExporter> copy() const { return std::make_shared<TextFileExporter>(*this); }
};

class RTFExporter : public TextFileExporter {
public:
    // The document is copied.
    explicit RTFExporter(const QTextDocument &attributedStringToExport);

    const QTextDocument &attributedStringToExport() const { return *m_document; }
    std::optional<QByteArray> exportData(km::Error *error) override;
    bool writeToPath(const QString &path, km::Error *error) const override;
    std::shared_ptr<TextFileExporter> copy() const override { return std::make_shared<RTFExporter>(*this); }

protected:
    std::shared_ptr<QTextDocument> m_document;
};

class RTFDExporter : public RTFExporter {
public:
    // attachmentFolder: the only folder attachment files are copied from.
    RTFDExporter(const QTextDocument &attributedStringToExport, QString attachmentFolder);

    // Always stringEncodingError: a package has no single byte form.
    std::optional<QByteArray> exportData(km::Error *error) override;
    bool writeToPath(const QString &path, km::Error *error) const override;
    std::shared_ptr<TextFileExporter> copy() const override { return std::make_shared<RTFDExporter>(*this); }

    // An attachment's name inside the package: one file name (no "/", "..", NUL or control
    // characters, at most 200 bytes of UTF-8), "attachment" when nothing is left.
    static QString packageFileName(const QString &name);

private:
    QString m_attachmentFolder;
};

// Whether the text holds a picture or file attachment.
bool documentHasAttachments(const QTextDocument &document);
