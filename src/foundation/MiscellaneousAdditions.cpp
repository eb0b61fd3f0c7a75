#include "foundation/MiscellaneousAdditions.h"

#include "platform/base/KMLocalizedString.h"

#include <QRegularExpression>

QString uniqueCopyOfString(const QString &title)
{
    if (title.isEmpty())
        return QString(QLatin1String(""));
    const QString copy = KMLocalizedString(QStringLiteral("Copy"));
    if (title.endsWith(copy))
        return title + QStringLiteral(" 2");
    const QRegularExpression re(QRegularExpression::escape(copy) + QStringLiteral(" ([0-9]+)$"));
    const QRegularExpressionMatch m = re.match(title);
    if (m.hasMatch()) {
        bool ok = false;
        const qlonglong n = m.captured(1).toLongLong(&ok);
        if (ok) {
            QString s = title;
            s.replace(m.capturedStart(1), m.capturedLength(1), QString::number(n + 1));
            return s;
        }
    }
    return QStringLiteral("%1 %2").arg(title, copy);
}
