/*
 * Converts attribute values between SQLite columns and QVariants, and destroys rows of such values
 * cheaply. Reading builds each value directly in its slot, chosen by the attribute's type. Binding
 * comes here only for what the inline bindAttribute did not handle, such as nil, UUID, binary and
 * transformable values. Transformable values pass through a transformer looked up by name in both
 * directions; a missing one reads as nil with a log entry but fails a bind.
 */
#include "platform/objectstore/AttributeColumn.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QUuid>
#include <new>
#include <type_traits>


namespace km::ostore {

namespace {

std::shared_ptr<ValueTransformer> transformerFor(const AttributeDesc *a)
{
    // Without a name the registry's default is used; a name the registry does not know can give
    // null, which both callers test for.
    if (a->transformerName.isEmpty())
        return ValueTransformerRegistry::defaultTransformer();
    return ValueTransformerRegistry::get(a->transformerName);
}

// The value made in place, as QVariant(value) or QVariant::fromValue(value) makes it for a type kept
// inside the variant, without the copy through the metatype's interface and the temporary's
// release.
template<class T> void emplaceInline(QVariant *slot, T &&value)
{
    using U = std::decay_t<T>;
    // A type too large for the variant's internal space would be written past it by the placement
    // new below.
    static_assert(QVariant::Private::CanUseInternalSpace<U>);
    QVariant::Private &d = slot->data_ptr();
    // The header is replaced first, as this assignment overwrites the data area too. Nothing the
    // slot held is destroyed, so it must own nothing.
    d = QVariant::Private(QMetaType::fromType<U>());
    new (&d.data.data) U(std::forward<T>(value));
}

QVariant decodeTransformable(sqlite3_value *v, const AttributeDesc *a)
{
    const auto t = transformerFor(a);
    if (!t) {
        KM_LOG_ERROR(QStringLiteral("%1.%2: no value transformer named %3")
                         .arg(a->entity->name(), a->name, a->transformerName));
        return QVariant();
    }
    // SQLite gives a null pointer for a zero-length blob, so null here means no bytes, not a
    // missing value.
    const void *p = sqlite3_value_blob(v);
    const QByteArray bytes = p ? QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v)) : QByteArray("");
    QVariant decoded = t->reverseTransform(bytes, a->allowedClasses);
    if (!decoded.isValid())
        KM_LOG_WARN(QStringLiteral("%1.%2: stored value could not be decoded").arg(a->entity->name(), a->name));
    return decoded;
}

// Stored text as a string: ASCII (most titles and keys) widened in one pass, other text decoded by Qt.
QString textFromUtf8(const unsigned char *p, qsizetype n)
{
    if (!p)
        return QString(QLatin1String(""));
    // One UTF-16 unit per byte is the right length only for ASCII; for other text this string is
    // dropped.
    QString text(n, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    unsigned char bits = 0;
    for (qsizetype k = 0; k < n; ++k) {
        // Collects the high bit of every byte, so one test after the loop replaces a branch per
        // byte. "é" is C3 A9: bits ends at EB, and the text is decoded again as UTF-8.
        bits |= p[k];
        out[k] = p[k];
    }
    if (bits >= 0x80)
        return QString::fromUtf8(reinterpret_cast<const char *>(p), n);
    return text;
}

// ~QVariant does nothing for a value that is not shared and whose type has no destructor.
bool needsDestructor(const QVariant &v)
{
    // A shared value has a counted block to release, whatever its type. An invalid variant has no
    // type interface and needs nothing.
    const QVariant::Private &d = v.data_ptr();
    if (d.is_shared)
        return true;
    const QtPrivate::QMetaTypeInterface *type = d.typeInterface();
    return type && type->dtor;
}

} // namespace

void destroyRowValues(QVariant *values, qsizetype n)
{
    const QtPrivate::QMetaTypeInterface *string = QMetaType::fromType<QString>().iface();
    for (qsizetype i = 0; i < n; ++i) {
        QVariant::Private &v = values[i].data_ptr();
        // A string, the most frequent value that owns memory, is kept inside the variant (see
        // emplaceInline): its destructor is called there, not through its metatype.
        if (!v.is_shared && v.typeInterface() == string)
            std::launder(reinterpret_cast<QString *>(&v.data.data))->~QString();
        else if (needsDestructor(values[i]))
            values[i].~QVariant();
    }
}

void clearRowValues(QVariantList &values)
{
    RowPointer &d = rowPointer(values);
    // A shared block still serves other lists, so its values must stay; the list is then left as
    // it is, for its own destructor to release.
    if (!d.d || d.d->isShared())
        return;
    destroyRowValues(d.ptr, d.size);
    // With the old size the list's destructor would destroy the values a second time.
    d.size = 0;   // the list's destructor frees the block
}

void readAttributeInto(QVariant *slot, sqlite3_value *v, const AttributeDesc *a)
{
    switch (a->type) {
    case AttrType::String:
    case AttrType::UUID: {
        // The text is asked for before its length: this call may convert the value to UTF-8, and
        // sqlite3_value_bytes then counts the converted bytes.
        const unsigned char *p = sqlite3_value_text(v);
        QString text = textFromUtf8(p, p ? sqlite3_value_bytes(v) : 0);
        if (a->type == AttrType::String)
            emplaceInline(slot, std::move(text));
        else
            emplaceInline(slot, QUuid(text));
        return;
    }
    case AttrType::Bool:
        new (slot) QVariant(sqlite3_value_int64(v) != 0);
        return;
    case AttrType::Int16:
    case AttrType::Int32:
        // Both widths become int, the type bindAttribute looks for, so a value read here can be
        // bound again on its short path.
        new (slot) QVariant(int(sqlite3_value_int64(v)));
        return;
    case AttrType::Int64:
        new (slot) QVariant(qlonglong(sqlite3_value_int64(v)));
        return;
    case AttrType::Float:
        new (slot) QVariant(float(sqlite3_value_double(v)));
        return;
    case AttrType::Double:
        new (slot) QVariant(sqlite3_value_double(v));
        return;
    case AttrType::Date:
        // The column holds the number that bindAttribute takes from Date::seconds().
        emplaceInline(slot, km::Date(sqlite3_value_double(v)));
        return;
    case AttrType::Binary: {
        const void *p = sqlite3_value_blob(v);
        new (slot) QVariant(p ? QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v)) : QByteArray(""));
        return;
    }
    case AttrType::Transformable:
        new (slot) QVariant(decodeTransformable(v, a));
        return;
    }
}

QVariant readAttribute(const Statement &s, int i, const AttributeDesc *a)
{
    // A new QVariant is null and owns nothing, as readAttributeInto requires of its slot.
    QVariant out;
    sqlite3_value *v = s.columnValue(i);
    // NULL has to be caught here: SQLite's accessors would turn it into 0 or a null pointer, and
    // it would read as a number or an empty string instead of nil.
    if (sqlite3_value_type(v) != SQLITE_NULL)
        readAttributeInto(&out, v, a);
    return out;
}

bool bindOtherAttribute(Statement &s, int i, const AttributeDesc *a, const QVariant &v, km::Error *error)
{
    // Tested before the transformer is looked up, so nil is stored as NULL even for a
    // transformable attribute whose transformer is missing.
    if (!v.isValid()) {
        s.bindNull(i);
        return true;
    }
    if (a->type == AttrType::Transformable) {
        const auto t = transformerFor(a);
        if (!t) {
            // The error pointer is optional; the false result reports the failure without it, and
            // nothing has been bound to the parameter.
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
