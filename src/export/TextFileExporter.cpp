/*
 * Writes text as plain UTF-8, as RTF or as an RTFD package folder. The RTF exporter builds on the
 * plain one and the RTFD exporter on the RTF one; each supplies its own writeToPath(), which the
 * shared exportFile() runs on a copy of the exporter. Single files go through one helper that
 * creates and fills them. A package is assembled in a side folder, with pictures copied while the
 * RTF is generated, and is renamed into place only when every step has succeeded.
 */
#include "export/TextFileExporter.h"

#include "export/CSVExporter.h"
#include "foundation/FileManagerExpanded.h"
#include "foundation/RTFWriter.h"
#include "richtext/LVAttachments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextBlock>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace km::exporting {
km::Error textFileExportError(TextFileExportErrors code)
{
    return km::Error(kTextFileExportErrorsDomain, int(code));
}
} // namespace km::exporting

using km::exporting::textFileExportError;

namespace {

// Writes the bytes as a new 0600 file at path.
bool writeNewFile(const QString &path, const QByteArray &bytes, km::Error *error)
{
    const int fd = createPrivateExportFile(path);
    if (fd < 0) {
        if (error)
            *error = textFileExportError(TextFileExportErrors::couldNotCreateFile);
        return false;
    }
    const int err = km::files::writeAll(fd, bytes);
    // Closed even after a failed write, so the descriptor is not leaked. The result matters
    // because a write error may surface only at close.
    const bool closed = ::close(fd) == 0;
    if (err != 0 || !closed) {
        // errno belongs to close() and is used only when the write itself reported nothing.
        if (error)
            *error = km::files::errorFromErrno(err ? err : errno, path, true);
        return false;
    }
    return true;
}

// Gives the RTF for an embedded object. Checkboxes and rules become ordinary characters; a picture
// is left to the callback.
QByteArray objectRTF(const QTextCharFormat &format, const std::function<QByteArray(const QTextCharFormat &)> &picture)
{
    switch (attachmentKind(format)) {
    case LVAttachmentKind::Checkbox:
        return RTFWriter::escapedText(format.boolProperty(LVTextProperty::Checked) ? QStringLiteral("\u2611 ")
                                                                                    : QStringLiteral("\u2610 "));
    case LVAttachmentKind::Rule:
        return RTFWriter::escapedText(QString(24, QChar(0x2500)));
    case LVAttachmentKind::Picture:
        // Plain RTF passes no callback, so its pictures are dropped; only the package has a place
        // for their files.
        return picture ? picture(format) : QByteArray();
    case LVAttachmentKind::None:
        break;
    }
    return {};
}

} // namespace

// Checkboxes and rules do not count, since objectRTF() can write them as text without a package.
bool documentHasAttachments(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (attachmentKind(it.fragment().charFormat()) == LVAttachmentKind::Picture)
                return true;
    return false;
}

// ---- plain text ----

TextFileExporter::TextFileExporter(QString text) : textToExport(std::move(text)) {}

std::optional<QByteArray> TextFileExporter::exportData(km::Error *error)
{
    QByteArray bytes;
    if (!km::exporting::encodeUTF8(textToExport, &bytes)) {
        if (error)
            *error = textFileExportError(TextFileExportErrors::stringEncodingError);
        return std::nullopt;
    }
    return bytes;
}

bool TextFileExporter::writeToPath(const QString &path, km::Error *error) const
{
    QByteArray bytes;
    // Encoding comes before the file is created, so text that cannot be encoded leaves no file.
    if (!km::exporting::encodeUTF8(textToExport, &bytes)) {
        if (error)
            *error = textFileExportError(TextFileExportErrors::stringEncodingError);
        return false;
    }
    return writeNewFile(path, bytes, error);
}

void TextFileExporter::exportFile(Completion completion)
{
    const QUrl url = temporaryExportFileURL(fileExtension());
    // The work has its own copy (the document is shared read-only; QTextDocument is reentrant).
    std::shared_ptr<const TextFileExporter> self = copy();
    // The lambda shares ownership of the copy, so this exporter may be destroyed while the work is
    // pending. The completion is called from within the work, once: with the URL on success or
    // with the error.
    runExportWork([self, url, completion = std::move(completion)] {
        km::Error error;
        if (self->writeToPath(url.toLocalFile(), &error))
            completion(url, km::Error());
        else
            completion({}, error);
    });
}

// ---- RTF ----

RTFExporter::RTFExporter(const QTextDocument &document) : TextFileExporter(QString(QLatin1String("")))
{
    extension = QStringLiteral("rtf");
    // Cloned, so the caller may change or delete its document afterwards.
    m_document.reset(document.clone());
}

std::optional<QByteArray> RTFExporter::exportData(km::Error *)
{
    return RTFWriter::dataFromDocument(*m_document, [](const QTextCharFormat &f) { return objectRTF(f, {}); });
}

bool RTFExporter::writeToPath(const QString &path, km::Error *error) const
{
    return writeNewFile(path, RTFWriter::dataFromDocument(*m_document, [](const QTextCharFormat &f) { return objectRTF(f, {}); }),
                        error);
}

// ---- RTFD ----

RTFDExporter::RTFDExporter(const QTextDocument &document, QString attachmentFolder)
    : RTFExporter(document), m_attachmentFolder(std::move(attachmentFolder))
{
    // Runs after the base constructor and so replaces the "rtf" set there.
    extension = QStringLiteral("rtfd");
}

// A package is a folder and has no single run of bytes, so this always fails; writeToPath() is the
// way to export it.
std::optional<QByteArray> RTFDExporter::exportData(km::Error *error)
{
    if (error)
        *error = textFileExportError(TextFileExportErrors::stringEncodingError);
    return std::nullopt;
}

// Turns an attachment's name into a single file name of at most 200 UTF-8 bytes: separators become
// dashes, control characters go, and dots are neither doubled nor leading. "../x.png" becomes
// "..-x.png", then ".-x.png", then "-x.png".
QString RTFDExporter::packageFileName(const QString &name)
{
    QString out;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\')
            out += u'-';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Control)
            out += c;
    }
    // One pass is not enough: "...." first becomes ".." and only then ".".
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("."));
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    // Keep the extension when the name is cut.
    const QString suffix = out.contains(u'.') ? out.mid(out.lastIndexOf(u'.')) : QString();
    QString stem = suffix.isEmpty() ? out : out.left(out.size() - suffix.size());
    // The limit counts bytes, not characters: 100 times "é" plus ".png" is 204 bytes, so two
    // letters are cut to reach 200.
    while ((stem + suffix).toUtf8().size() > 200 && !stem.isEmpty()) {
        stem.chop(1);
        // When the low half of a surrogate pair was cut, its high half must go too, or the name
        // would hold a broken character.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    out = stem + suffix;
    // Reached when nothing usable is left, or when the suffix alone uses up the limit.
    if (stem.isEmpty() || (stem + suffix).toUtf8().size() > 200)
        out = QStringLiteral("attachment");
    return out;
}

bool RTFDExporter::writeToPath(const QString &path, km::Error *error) const
{
    // Built in a private side folder, then renamed into place.
    const QString side = path + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    // mkdir() fails if the folder exists, so the side folder is always a new one.
    if (::mkdir(QFile::encodeName(side).constData(), 0700) != 0) {
        if (error)
            *error = km::files::errorFromErrno(errno, side, true);
        return false;
    }
    // Empty when the attachment folder does not exist; no picture is then packaged.
    const QString root = QFileInfo(m_attachmentFolder).canonicalFilePath();
    // Reserves the name of the main text: an attachment called TXT.rtf is stored as "TXT 2.rtf".
    QSet<QString> used{QStringLiteral("TXT.rtf")};
    bool ok = true;
    km::Error failure;
    auto picture = [&](const QTextCharFormat &format) -> QByteArray {
        QString source;
        // A local file URL wins; otherwise the last component of the stored name is looked up in
        // the attachment folder.
        const QUrl url = format.property(LVTextProperty::FileURL).toUrl();
        if (url.isLocalFile())
            source = url.toLocalFile();
        else if (const QString name = format.stringProperty(LVTextProperty::FileName); !name.isEmpty() && !root.isEmpty())
            source = QDir(root).filePath(QFileInfo(name).fileName());
        // Both paths have symbolic links resolved, so the prefix test compares real locations. The
        // added slash keeps a folder "notes2" from matching "notes". A picture that fails the test
        // is left out without failing the export.
        const QString canonical = QFileInfo(source).canonicalFilePath();
        // Only files of the note's own attachment folder go into the package.
        if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/'))
            || !QFileInfo(canonical).isFile())
            return {};
        QString name = packageFileName(QFileInfo(canonical).fileName());
        if (used.contains(name)) {
            const QFileInfo info(name);
            const QString base = info.completeBaseName(), ext = info.suffix();
            for (int n = 2; used.contains(name); ++n)
                name = ext.isEmpty() ? QStringLiteral("%1 %2").arg(base).arg(n) : QStringLiteral("%1 %2.%3").arg(base).arg(n).arg(ext);
        }
        QFile in(canonical);
        if (!in.open(QIODevice::ReadOnly) || !writeNewFile(QDir(side).filePath(name), in.readAll(), &failure)) {
            // The RTF pass still runs to its end, but the package is then discarded instead of
            // renamed.
            ok = false;
            return {};
        }
        used.insert(name);
        const QImage image = cellImage(format);
        // Sizes are in twips, 20 to a point, with a pixel taken as a point: a width of 100 is
        // written as 2000.
        return "{{\\NeXTGraphic " + RTFWriter::escapedText(name) + " \\width" + QByteArray::number(image.width() * 20)
               + " \\height" + QByteArray::number(image.height() * 20) + "}\\'ac}";
    };
    // Generating the RTF also copies the pictures, so `ok` has its meaning only after this call.
    const QByteArray rtf = RTFWriter::dataFromDocument(*m_document, [&](const QTextCharFormat &f) { return objectRTF(f, picture); });
    if (ok)
        ok = writeNewFile(QDir(side).filePath(QStringLiteral("TXT.rtf")), rtf, &failure);
    // Tested first because rename() would silently replace an empty folder at the target.
    if (ok && QFileInfo::exists(path)) {
        failure = km::Error(km::files::kCocoaErrorDomain, km::files::WriteFileExistsError);
        ok = false;
    }
    // The side folder is next to the target, so this is a rename within one parent folder and the
    // package appears whole.
    if (ok && ::rename(QFile::encodeName(side).constData(), QFile::encodeName(path).constData()) != 0) {
        failure = km::files::errorFromErrno(errno, path, true);
        ok = false;
    }
    if (!ok) {
        QDir(side).removeRecursively();
        if (error)
            *error = failure;
    }
    return ok;
}
