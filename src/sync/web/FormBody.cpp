/*
 * Turns typed key and value entries into one form body. add() and the constructor collect entries
 * in order, and encoded() later runs each value through valueText() and then the percent encoder.
 * A null text from valueText() is the signal to leave the entry out.
 */
#include "sync/web/FormBody.h"

#include "platform/web/PercentEncoding.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace km::web {

FormBody::FormBody(std::initializer_list<QPair<QString, QVariant>> entries) : m_entries(entries) {}

// A key added twice stays in the body twice.
void FormBody::add(const QString &key, const QVariant &value) { m_entries.append({key, value}); }

QString FormBody::valueText(const QVariant &value)
{
    // Tested apart from the switch because a custom type gets its id at run time and cannot be a
    // case label.
    if (value.metaType() == QMetaType::fromType<km::Date>()) {
        const double unix = value.value<km::Date>().unixTime();
        // Below 9.0e15 a whole double converts to qint64 exactly, so 1700000000.0 gives
        // "1700000000". 1.5 takes the other path and gives "1.5".
        if (std::isfinite(unix) && unix == std::floor(unix) && std::fabs(unix) < 9.0e15)
            return QString::number(qint64(unix));
        return QString::number(unix, 'g', 17);
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        // 17 digits keep the exact double, so 0.1 becomes "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        // toList() also converts a string list, so both types share this branch.
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantMap:
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonObject:
        return QString::fromUtf8(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonArray:
        return QString::fromUtf8(QJsonDocument(value.toJsonArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QByteArray FormBody::encoded() const
{
    QByteArray out;
    for (const auto &[key, value] : m_entries) {
        const QString text = valueText(value);
        if (text.isNull()) {
            KM_LOG_ERROR(QStringLiteral("[FormBody encoded]  Unrecognized parameter data type (%1) for key %2")
                             .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "invalid"), key));
            continue;
        }
        // Tests the output, not the position, so a skipped entry leaves no stray '&': a=1, an
        // unsupported b and c=true give "a=1&c=1".
        if (!out.isEmpty())
            out += '&';
        out += key.toUtf8() + '=' + urlEncodeStringForToodledo(text);
    }
    return out;
}

} // namespace km::web
