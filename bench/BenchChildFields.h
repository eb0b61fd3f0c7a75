// A benchmark that measures itself in a child process: the child is this program run again with
// its own arguments, and it prints one line of "key=value" fields.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QStringList>

namespace km::bench {

// The integer fields of one line of "key=value" fields by key; a word with no value counts as 1.
inline QHash<QByteArray, qint64> lineFields(const QByteArray &line)
{
    QHash<QByteArray, qint64> fields;
    for (const QByteArray &field : line.trimmed().split(' ')) {
        const qsizetype eq = field.indexOf('=');
        if (eq > 0)
            fields.insert(field.left(eq), field.mid(eq + 1).toLongLong());
        else if (!field.isEmpty())
            fields.insert(field, 1);
    }
    return fields;
}

// The child's integer fields by key; empty when it could not run or did not end with status 0.
inline QHash<QByteArray, qint64> childFields(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {};
    return lineFields(p.readAllStandardOutput());
}

} // namespace km::bench
