/*
 * Cuts a long title and replaces slashes and null characters before adding the extension.
 */
#include "calendarviews/PromisedFileName.h"

QString promisedFileNameForTitle(const QString &title, const QString &extension)
{
    QString name = title.size() > 250 ? title.left(249) : title;
    name.replace(u'/', u'-').replace(QChar(0), u'-');
    return name + u'.' + extension;
}
