// The note text and the metadata block of a Google task's notes.
#include "sync/google/GoogleTasksObjectTransformer.h"

namespace km::google {

const QString GoogleTasksObjectTransformer::kMetaDataMarkerLine =
    QStringLiteral("\u2013\u2013TavrosaMetaData\u2013\u2013\n");

QString GoogleTasksObjectTransformer::noteFromNoteString(const QString &notes) const
{
    const qsizetype at = notes.indexOf(kMetaDataMarkerLine, 0, Qt::CaseSensitive);
    return at < 0 ? notes : notes.left(at);
}

QString GoogleTasksObjectTransformer::metaDataFromNoteString(const QString &notes) const
{
    const qsizetype at = notes.indexOf(kMetaDataMarkerLine, 0, Qt::CaseSensitive);
    return at < 0 ? QString(QLatin1StringView("")) : notes.mid(at + kMetaDataMarkerLine.size());
}

} // namespace km::google
