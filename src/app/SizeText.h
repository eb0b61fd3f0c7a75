// Sizes as the text form the settings keep: "{400, 700}".
#pragma once

#include <QSizeF>
#include <QString>

namespace km::app {

QString NSStringFromSize(const QSizeF &size);
// The size of "{w, h}" (blanks around the numbers allowed); the zero size for anything else.
QSizeF NSSizeFromString(const QString &text);

} // namespace km::app
