/*
 * Two static hash tables, filled once from a single list of pairs, answer lookups from MIME type
 * to extension and back. Text is lower-cased before a lookup, so the list itself must stay in
 * lower case. The form check is separate and does not consult the tables.
 */
#include "sync/evernote/EvernoteMimeTable.h"

#include <QHash>
#include <QRegularExpression>

namespace km::evernote {

namespace {

struct Entry {
    const char *mime;
    const char *extension;
};

// The first entry of a type gives its preferred extension.
constexpr Entry kEntries[] = {
    {"image/jpeg", "jpeg"},
    {"image/jpeg", "jpg"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"image/tiff", "tiff"},
    {"image/tiff", "tif"},
    {"image/bmp", "bmp"},
    {"application/pdf", "pdf"},
    {"audio/mp4", "m4a"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"audio/aac", "aac"},
    {"text/plain", "txt"},
    {"application/msword", "doc"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
};

struct Tables {
    QHash<QString, QString> extensionOfMime;
    QHash<QString, QString> mimeOfExtension;
    Tables()
    {
        for (const Entry &e : kEntries) {
            const QString mime = QString::fromLatin1(e.mime);
            const QString ext = QString::fromLatin1(e.extension);
            // The first pair wins: "image/jpeg" gives "jpeg" and the later "jpg" is skipped here.
            // In the other direction both extensions are stored, so "jpg" still finds
            // "image/jpeg".
            if (!extensionOfMime.contains(mime))
                extensionOfMime.insert(mime, ext);
            mimeOfExtension.insert(ext, mime);
        }
    }
};

const Tables &tables()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static const Tables t;
    return t;
}

} // namespace

bool EvernoteMimeTable::hasMimeForm(const QString &mimeType)
{
    // Parameters do not fit the form: "text/plain; charset=utf-8" fails at the semicolon.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z]+/[A-Za-z0-9._+\\-]+$"));
    return form.match(mimeType).hasMatch();
}

QString EvernoteMimeTable::preferredExtension(const QString &mimeType)
{
    return tables().extensionOfMime.value(mimeType.toLower());
}

QString EvernoteMimeTable::mimeTypeForExtension(const QString &extension)
{
    return tables().mimeOfExtension.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

} // namespace km::evernote
