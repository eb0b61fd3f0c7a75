#include "platform/objectstore/AttributeColumn.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QUuid>

namespace km::ostore {

namespace {

std::shared_ptr<ValueTransformer> transformerFor(const AttributeDesc *a)
{
    if (a->transformerName.isEmpty())
        return ValueTransformerRegistry::defaultTransformer();
    return ValueTransformerRegistry::get(a->transformerName);
}

} // namespace

QVariant readAttribute(const Statement &s, int i, const AttributeDesc *a)
{
    sqlite3_value *v = s.columnValue(i);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return QVariant();
    const auto bytes = [v] {
        const void *p = sqlite3_value_blob(v);
        return p ? QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v)) : QByteArray("");
    };
    switch (a->type) {
    case AttrType::String:
    case AttrType::UUID: {
        const unsigned char *p = sqlite3_value_text(v);
        const QString text = p ? QString::fromUtf8(reinterpret_cast<const char *>(p), sqlite3_value_bytes(v))
                               : QString(QLatin1String(""));
        return a->type == AttrType::String ? QVariant(text) : QVariant(QUuid(text));
    }
    case AttrType::Bool:
        return sqlite3_value_int64(v) != 0;
    case AttrType::Int16:
    case AttrType::Int32:
        return int(sqlite3_value_int64(v));
    case AttrType::Int64:
        return qlonglong(sqlite3_value_int64(v));
    case AttrType::Float:
        return float(sqlite3_value_double(v));
    case AttrType::Double:
        return sqlite3_value_double(v);
    case AttrType::Date:
        return QVariant::fromValue(km::Date(sqlite3_value_double(v)));
    case AttrType::Binary:
        return bytes();
    case AttrType::Transformable: {
        const auto t = transformerFor(a);
        if (!t) {
            KM_LOG_ERROR(QStringLiteral("%1.%2: no value transformer named %3")
                             .arg(a->entity->name(), a->name, a->transformerName));
            return QVariant();
        }
        const QVariant decoded = t->reverseTransform(bytes(), a->allowedClasses);
        if (!decoded.isValid())
            KM_LOG_WARN(QStringLiteral("%1.%2: stored value could not be decoded").arg(a->entity->name(), a->name));
        return decoded;
    }
    }
    return QVariant();
}

bool bindAttribute(Statement &s, int i, const AttributeDesc *a, const QVariant &v, km::Error *error)
{
    if (!v.isValid()) {
        s.bindNull(i);
        return true;
    }
    if (a->type == AttrType::Transformable) {
        const auto t = transformerFor(a);
        if (!t) {
            if (error)
                *error = makeError(SaveFailed, QStringLiteral("%1.%2: no value transformer named %3")
                                                   .arg(a->entity->name(), a->name, a->transformerName));
            return false;
        }
        const auto bytes = t->transform(v);
        if (!bytes) {
            if (error)
                *error = makeError(SaveFailed, QStringLiteral("%1.%2: the value cannot be stored").arg(a->entity->name(), a->name));
            return false;
        }
        s.bindBlob(i, *bytes);
        return true;
    }
    s.bindVariant(i, v, false);   // v is the object's own value, alive until the step
    return true;
}


} // namespace km::ostore
