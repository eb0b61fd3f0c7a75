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
    if (s.columnType(i) == SQLITE_NULL)
        return QVariant();
    switch (a->type) {
    case AttrType::String:
        return s.columnText(i);
    case AttrType::Bool:
        return s.columnInt(i) != 0;
    case AttrType::Int16:
    case AttrType::Int32:
        return int(s.columnInt(i));
    case AttrType::Int64:
        return qlonglong(s.columnInt(i));
    case AttrType::Float:
        return float(s.columnDouble(i));
    case AttrType::Double:
        return s.columnDouble(i);
    case AttrType::Date:
        return QVariant::fromValue(km::Date(s.columnDouble(i)));
    case AttrType::Binary:
        return s.columnBlob(i);
    case AttrType::UUID:
        return QUuid(s.columnText(i));
    case AttrType::Transformable: {
        const auto t = transformerFor(a);
        if (!t) {
            KM_LOG_ERROR(QStringLiteral("%1.%2: no value transformer named %3")
                             .arg(a->entity->name(), a->name, a->transformerName));
            return QVariant();
        }
        const QVariant v = t->reverseTransform(s.columnBlob(i), a->allowedClasses);
        if (!v.isValid())
            KM_LOG_WARN(QStringLiteral("%1.%2: stored value could not be decoded").arg(a->entity->name(), a->name));
        return v;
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
