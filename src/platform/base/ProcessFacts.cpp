#include "platform/base/ProcessFacts.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace km {

namespace {
QString withoutBlanks(QString s)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return s.remove(blanks);
}
} // namespace

QString ProcessFacts::firmwareModel(const QString &dmiProductNamePath)
{
    QFile f(dmiProductNamePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Up to the first zero byte, as firmware strings may carry one.
    QByteArray raw = f.read(256);
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    return withoutBlanks(QString::fromUtf8(raw));
}

QString ProcessFacts::hardwareModel(const QString &dmiProductNamePath)
{
    const QString model = firmwareModel(dmiProductNamePath);
    return model.isEmpty() ? withoutBlanks(hostName()) : model;
}

QString ProcessFacts::hostName()
{
    return QSysInfo::machineHostName();
}

QString ProcessFacts::systemVersion()
{
    return QSysInfo::prettyProductName();
}

} // namespace km
