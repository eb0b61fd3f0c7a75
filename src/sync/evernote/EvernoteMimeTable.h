// MIME types of note attachments and their file-name extensions, both ways.
#pragma once

#include <QString>

namespace km::evernote {

class EvernoteMimeTable {
public:
    // True when the text has the service's MIME form (type "/" subtype).
    static bool hasMimeForm(const QString &mimeType);
    // The preferred extension of a known type; empty when the table does not hold it.
    static QString preferredExtension(const QString &mimeType);
    // The type of an extension (any case); "application/octet-stream" when unknown.
    static QString mimeTypeForExtension(const QString &extension);
};

} // namespace km::evernote
