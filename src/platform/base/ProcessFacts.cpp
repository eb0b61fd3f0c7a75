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

QString ProcessFacts::hardwareModel(const QString &dmiProductNamePath)
{
    QFile f(dmiProductNamePath);
    if (f.open(QIODevice::ReadOnly)) {
        // Up to the first zero byte, as firmware strings may carry one.
        QByteArray raw = f.read(256);
        const qsizetype nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        const QString model = withoutBlanks(QString::fromUtf8(raw));
        if (!model.isEmpty())
            return model;
    }
    return withoutBlanks(hostName());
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
