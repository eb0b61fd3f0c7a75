// Two dumps of lines, for a readable failure: the lines only one side has ("- " a, "+ " b).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace km::test {

inline std::string lineDifference(const QStringList &a, const QStringList &b)
{
    QStringList out;
    for (const QString &l : a)
        if (!b.contains(l))
            out << QStringLiteral("- ") + l;
    for (const QString &l : b)
        if (!a.contains(l))
            out << QStringLiteral("+ ") + l;
    return out.join(u'\n').toStdString();
}

} // namespace km::test
