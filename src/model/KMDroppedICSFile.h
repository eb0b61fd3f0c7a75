// The ".ics" file that a dragged item leaves in the folder it is dropped on.
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QString>

namespace km::model {

// The file name made from a title: one name (separators, NUL and control characters dropped, no
// leading dot), short enough that a "-N" suffix still fits; fallback when nothing is left.
QString droppedICSFileNameForTitle(const QString &title, const QString &fallback);
// data as a new file named after the title inside folder; an existing file is never replaced (a
// "-N" suffix picks a free name). The path written, or null with error.
QString writeDroppedICSFile(const QString &folder, const QString &title, const QString &fallback,
                            const QByteArray &data, km::Error *error);
// data written atomically to path; false with error when nothing was written.
bool writeICSFileAtPath(const QString &path, const QByteArray &data, km::Error *error);

} // namespace km::model
