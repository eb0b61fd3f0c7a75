/*
 * Keeps the in-memory row of one object: attribute values by entity order, relationships as slots,
 * and the committed copy that changes are measured against. Reads and writes first fire the fault,
 * then work on the value lists or on a slot that is loaded on demand. Attribute writes pass
 * through type conversion to setAttributeFrom, which separates the committed list from the current
 * one before the first stored change. Relationship writes change this object's side, then the
 * inverse side, then notify. An object may share one allocation with its row's values, so the
 * allocation functions, the row block helpers and the lists keep one reference count between them.
 */
#include "platform/objectstore/ManagedObject.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/AttributeColumn.h"
#include "platform/objectstore/MembershipIndex.h"

#include <QHash>
#include <QUuid>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>


namespace km::ostore {

namespace {

// Brings a value to the attribute's type; nullopt when it cannot be.
std::optional<QVariant> coerce(const AttributeDesc *a, const QVariant &v)
{
    const int t = v.metaType().id();
    // Nil fits every attribute type and comes back as an invalid QVariant inside an engaged
    // optional. Callers tell that apart from nullopt, which means the value is refused.
    if (!v.isValid() || t == QMetaType::Nullptr || v.isNull())
        return QVariant();
    switch (a->type) {
    case AttrType::String:
        // In Qt 6 QVariant::isNull() does not look into a QString, so a null string gets past the
        // test above and is turned into nil here. An empty string that is not null stays a string.
        if (t == QMetaType::QString)
            return static_cast<const QString *>(v.constData())->isNull() ? QVariant() : v;
        if (v.canConvert<QString>() && t != QMetaType::QVariantList && t != QMetaType::QVariantMap)
            return v.toString();
        return std::nullopt;
    case AttrType::Bool:
        if (t == QMetaType::Bool)
            return v;
        // Numbers collapse to true or false, so 3 is stored as true. Text is refused rather than
        // parsed.
        if (v.canConvert<qlonglong>() && t != QMetaType::QString)
            return v.toLongLong() != 0;
        return std::nullopt;
    case AttrType::Int16:
    case AttrType::Int32:
    case AttrType::Int64: {
        bool ok = false;
        if (t == QMetaType::QString || t == QMetaType::QVariantList || t == QMetaType::QVariantMap)
            return std::nullopt;
        qlonglong n = v.toLongLong(&ok);
        if (!ok && (t == QMetaType::Double || t == QMetaType::Float)) {
            n = qlonglong(v.toDouble());
            ok = true;
        }
        if (!ok)
            return std::nullopt;
        if (a->type == AttrType::Int64)
            return QVariant(n);
        // Int16 and Int32 both live in the variant as int, the type hasAttributeType expects for
        // either of them.
        return QVariant(int(n));
    }
    case AttrType::Float:
    case AttrType::Double: {
        bool ok = false;
        if (t == QMetaType::QString)
            return std::nullopt;
        const double d = v.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return a->type == AttrType::Float ? QVariant(float(d)) : QVariant(d);
    }
    case AttrType::Date:
        if (v.metaType() == QMetaType::fromType<km::Date>())
            return v;
        // A bare number is handed to the Date constructor as a double; text is refused.
        if (t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int || t == QMetaType::LongLong)
            return QVariant::fromValue(km::Date(v.toDouble()));
        return std::nullopt;
    case AttrType::Binary:
        if (t == QMetaType::QByteArray)
            return v;
        return std::nullopt;
    case AttrType::UUID:
        if (t == QMetaType::QUuid)
            return v;
        if (t == QMetaType::QString) {
            const QUuid u(v.toString());
            // QUuid yields a null id for text it cannot parse, which is how bad input is noticed.
            if (u.isNull())
                return std::nullopt;
            return QVariant(u);
        }
        return std::nullopt;
    case AttrType::Transformable:
        return v;
    }
    return std::nullopt;
}

// True when coerce would hand back the value as it is: a value of the attribute's own type.
inline bool hasAttributeType(const AttributeDesc *a, const QVariant &v)
{
    // The types below are no pointer types: for them isNull() is the variant's null flag.
    const QVariant::Private &d = v.data_ptr();
    // The flag is also set in a default-constructed variant, so this covers invalid values as well
    // as typed nulls. Both then go through coerce and are stored as nil.
    if (d.is_null)
        return false;
    const QMetaType type = d.type();
    const int t = type.id();
    switch (a->type) {
    case AttrType::String:
        // A null string must not count as a match, or it would be stored as a string instead of
        // the nil that coerce makes of it.
        return t == QMetaType::QString && !static_cast<const QString *>(v.constData())->isNull();
    case AttrType::Bool:
        return t == QMetaType::Bool;
    case AttrType::Int16:
    case AttrType::Int32:
        return t == QMetaType::Int;
    case AttrType::Int64:
        return t == QMetaType::LongLong;
    case AttrType::Float:
        return t == QMetaType::Float;
    case AttrType::Double:
        return t == QMetaType::Double;
    case AttrType::Date:
        return type == QMetaType::fromType<km::Date>();
    case AttrType::Binary:
        return t == QMetaType::QByteArray;
    case AttrType::UUID:
        return t == QMetaType::QUuid;
    case AttrType::Transformable:
        // Transformable has no type of its own to test, so its values take the way through coerce,
        // which passes non-null ones on unchanged.
        return false;
    }
    return false;
}

// slot = v, for a slot that holds nothing to let go of (an inserted object's first writes, a number
// written over): a string or a number, kept inside the variant, is copied there directly instead of
// the slot being cleared and the value copied through its metatype's interface.
void assignValue(QVariant &slot, const QVariant &v)
{
    // The shortcuts below write straight into the variant's internal storage, which is right only
    // while these types fit there and a Date can be copied bit by bit.
    static_assert(std::is_trivially_copyable_v<km::Date> && QVariant::Private::CanUseInternalSpace<km::Date>);
    static_assert(QVariant::Private::CanUseInternalSpace<QString>);
    QVariant::Private &s = slot.data_ptr();
    const QVariant::Private &d = v.data_ptr();
    const QtPrivate::QMetaTypeInterface *held = s.typeInterface();
    // A slot whose present value has a destructor or a shared heap block must release it, and a
    // shared source needs its count raised. Ordinary assignment does both. An empty slot or one
    // holding a number passes on to the shortcuts.
    if (s.is_shared || (held && held->dtor) || d.is_shared) {
        slot = v;
        return;
    }
    const QtPrivate::QMetaTypeInterface *t = d.typeInterface();
    if (t == QMetaType::fromType<QString>().iface()) {
        // The type and flags come over with the bits, then a real QString is constructed over the
        // copied bits so that the text buffer's reference count goes up. With the bit copy alone,
        // two strings would release one reference.
        s = d;
        new (&s.data.data) QString(*static_cast<const QString *>(v.constData()));
        return;
    }
    if (t == QMetaType::fromType<km::Date>().iface() || t == QMetaType::fromType<bool>().iface()
        || t == QMetaType::fromType<qlonglong>().iface() || t == QMetaType::fromType<int>().iface()
        || t == QMetaType::fromType<double>().iface() || t == QMetaType::fromType<float>().iface()) {
        s = d;   // trivially copyable: the bits are the copy
        return;
    }
    slot = v;
}

struct ClassRegistry {
    std::mutex mutex;
    QHash<QString, EntityClassRegistry::Factory> factories;
};
// A function-local static is built on first use, so classes can be registered during static
// initialisation in whatever order that runs.
ClassRegistry &classes()
{
    static ClassRegistry r;
    return r;
}

} // namespace

void EntityClassRegistry::set(const QString &entityName, Factory factory)
{
    std::lock_guard lock(classes().mutex);
    classes().factories.insert(entityName, std::move(factory));
}

EntityClassRegistry::Factory EntityClassRegistry::factoryFor(const EntityDesc *entity)
{
    Factory f;
    std::lock_guard lock(classes().mutex);
    // Walks from the entity towards its root and stops at the first non-empty factory. If only the
    // super-entity is registered, its factory also serves the sub-entity. A null entity gives an
    // empty factory.
    for (const EntityDesc *e = entity; e && !f; e = e->superEntity())
        f = classes().factories.value(e->name());
    return f;
}

ManagedObject *EntityClassRegistry::create(const EntityDesc *entity)
{
    // The factory is copied out and the lock released before it is called, so a constructor that
    // uses the registry does not block on the mutex.
    const Factory f = factoryFor(entity);
    const qsizetype n = entity ? entity->attributes().size() : 0;
    return f ? f(n) : ManagedObject::withRowRoom<ManagedObject>(n);
}

void EntityClassRegistry::reset()
{
    std::lock_guard lock(classes().mutex);
    classes().factories.clear();
}

namespace {

// What lies just before each object on the heap: the row block made with it (null for none), and
// whether the block's values are made.
struct alignas(16) ObjectPrefix {
    QArrayData *block = nullptr;
    bool made = false;
};

using RowData = QTypedArrayData<QVariant>;
// A list's values start right after its header (QTypedArrayData::dataStart for QVariant's alignment).
static_assert(alignof(QVariant) <= alignof(QArrayData));

size_t prefixOffset(qsizetype n)
{
    // Rounds the end of the values up to the prefix's alignment of 16: an end of 120 gives (120 +
    // 15) & ~15 = 128, and an end of 112 stays 112.
    const size_t end = sizeof(QArrayData) + size_t(n) * sizeof(QVariant);
    return (end + alignof(ObjectPrefix) - 1) & ~(alignof(ObjectPrefix) - 1);
}

QVariant *blockValues(QArrayData *d)
{
    return reinterpret_cast<QVariant *>(reinterpret_cast<char *>(d) + sizeof(QArrayData));
}

ObjectPrefix *blockPrefix(QArrayData *d)
{
    // The prefix is found from alloc alone, so alloc must keep the count the block was allocated
    // with.
    return reinterpret_cast<ObjectPrefix *>(reinterpret_cast<char *>(d) + prefixOffset(d->alloc));
}

} // namespace

void *ManagedObject::operator new(size_t size)
{
    void *p = std::malloc(sizeof(ObjectPrefix) + size);
    if (!p)
        throw std::bad_alloc();
    // The prefix is built with a null block, and the address just past it is returned. operator
    // delete steps back by one prefix to find the start of the allocation.
    return new (p) ObjectPrefix() + 1;
}

// The memory runs: list header, n values, padding, prefix, object. The values are only raw room at
// this point; takeRowBlock constructs them. With n of zero or less there is no block, and *block
// stays null.
void *ManagedObject::allocateWithRowRoom(size_t size, qsizetype n, QArrayData **block)
{
    *block = nullptr;
    if (n <= 0)
        return operator new(size);
    // Laid out as QArrayData::allocate lays out a list's block (freed with free() by whichever list
    // lets go of it last), with the object after the values.
    const size_t at = prefixOffset(n);
    // The header stands at the very start of the allocation, so freeing the header's address
    // releases the object's memory along with the values.
    void *p = std::malloc(at + sizeof(ObjectPrefix) + size);
    if (!p)
        throw std::bad_alloc();
    auto *d = static_cast<QArrayData *>(p);
    d->ref_.storeRelaxed(1);   // the object's own reference
    d->flags = {};
    d->alloc = n;
    *block = d;
    auto *prefix = new (static_cast<char *>(p) + at) ObjectPrefix();
    prefix->block = d;
    return prefix + 1;
}

// Runs after the destructor, when the object's own lists have already given up their references.
// What remains is the object's reference and those of lists copied elsewhere.
void ManagedObject::operator delete(void *p)
{
    if (!p)
        return;
    ObjectPrefix *prefix = static_cast<ObjectPrefix *>(p) - 1;
    QArrayData *d = prefix->block;
    if (!d) {
        std::free(prefix);
        return;
    }
    // A list still sharing the values destroys them and frees the block when it goes.
    if (d->deref())
        return;
    // A list that goes while the object still holds the block leaves its values constructed, so
    // they are destroyed here. If made is false there is only raw room, and running destructors on
    // it would be undefined.
    if (prefix->made)
        destroyRowValues(blockValues(d), d->alloc);
    std::free(d);
}

bool ManagedObject::rowBlockIsFree(qsizetype n) const
{
    // A count of 1 is the object's own reference, so no list sees the values. The size must match
    // exactly, because a list takes its capacity from alloc. The acquire load pairs with the
    // release made when a list dropped its reference.
    return m_rowBlock && m_rowBlock->alloc == n && m_rowBlock->ref_.loadAcquire() == 1;
}

QVariant *ManagedObject::takeRowBlock(qsizetype n)
{
    Q_ASSERT(rowBlockIsFree(n));
    QVariant *values = blockValues(m_rowBlock);
    ObjectPrefix *prefix = blockPrefix(m_rowBlock);
    // Values left by an earlier list are destroyed before new ones are constructed in their place;
    // otherwise whatever they own would leak.
    if (prefix->made)
        destroyRowValues(values, n);
    for (qsizetype i = 0; i < n; ++i)
        new (values + i) QVariant();
    prefix->made = true;
    return values;
}

// Does nothing while a list still refers to the block. Clearing made afterwards keeps takeRowBlock
// and operator delete from destroying the same values twice.
void ManagedObject::dropUnheldRowValues()
{
    if (!m_rowBlock || m_rowBlock->ref_.loadAcquire() != 1)
        return;
    ObjectPrefix *prefix = blockPrefix(m_rowBlock);
    if (!prefix->made)
        return;
    destroyRowValues(blockValues(m_rowBlock), m_rowBlock->alloc);
    prefix->made = false;
}

void ManagedObject::adoptRowBlock(QVariantList &into, qsizetype n)
{
    // QArrayDataPointer takes over a reference without adding one, so it is added here first. The
    // count goes from 1 to 2: the object and this list.
    m_rowBlock->ref();
    into = QVariantList(QArrayDataPointer<QVariant>(static_cast<RowData *>(m_rowBlock), blockValues(m_rowBlock), n));
}

QVariant *ManagedObject::writable(QVariantList &l)
{
    // At a count of 2 only the object and l hold the block, yet QList would see it as shared and
    // copy the whole row on each write, hence the const_cast. With a third holder, such as
    // m_committed just after splitCommitted, data() detaches l into a block of its own, and the
    // row block is left to the other list.
    if (m_rowBlock && rowPointer(l).d_ptr() == m_rowBlock && m_rowBlock->ref_.loadAcquire() == 2)
        return const_cast<QVariant *>(std::as_const(l).constData());
    return l.data();
}

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject()
{
    // Indexing m_rels makes the block if there is none, so an object whose relationships were
    // never touched skips the loop instead of allocating at its end.
    if (m_rels.hasSlots())
        for (size_t i = 0; i < m_rels.size(); ++i)
            membership::dropped(m_rels[i].many);
    clearRowValues(m_values);
    clearRowValues(m_committed);
}

void ManagedObject::markRelationshipsKnown()
{
    // states() requires at least one relationship. Past this test it makes the block, so it is
    // paid for even if the relationships are never read.
    if (m_rels.size() == 0)
        return;
    RelState *states = m_rels.states();
    for (size_t i = 0; i < m_rels.size(); ++i) {
        states[i].slot.loaded = true;
        states[i].committed.loaded = true;
    }
}

const ManagedObject::RelSlot &ManagedObject::slot(const RelationshipDesc *r) const
{
    // The fault comes first, then the relationship's own load, so even a const read may fetch. r
    // must belong to this object's entity, since its index picks the slot. The reference stays
    // usable until the object goes, because the block is not replaced once made.
    fire();
    RelSlot &s = m_rels[size_t(r->index)];
    if (!s.loaded)
        loadRelationship(r);
    return s;
}

ManagedObject::RelSlot &ManagedObject::slotMut(const RelationshipDesc *r)
{
    return const_cast<RelSlot &>(slot(r));
}

QVariant ManagedObject::value(QStringView key) const
{
    if (!m_entity)
        return {};
    // An attribute, the most frequent read, without the optional of modelledValue.
    if (const AttributeDesc *a = m_entity->attribute(key))
        return attributeValue(a);
    // Only relationships are left to find here. An empty to-one comes back as an engaged optional
    // holding an invalid variant, so the search ends and derivedValue is not asked.
    if (auto v = modelledValue(key))
        return std::move(*v);
    // Reached only for keys the entity does not model, so a derived value cannot hide an attribute
    // or relationship of the same name.
    if (auto d = derivedValue(key))
        return std::move(*d);
    return {};
}

std::optional<QVariant> ManagedObject::modelledValue(QStringView key) const
{
    if (const AttributeDesc *a = m_entity->attribute(key))
        return attributeValue(a);
    if (const RelationshipDesc *r = m_entity->relationship(key)) {
        const RelSlot &s = slot(r);
        if (r->toMany)
            return QVariant::fromValue(s.many);
        return s.one ? QVariant::fromValue(s.one) : QVariant();
    }
    return std::nullopt;
}

void ManagedObject::setValue(QStringView key, const QVariant &value)
{
    if (!m_entity)
        return;
    if (const AttributeDesc *a = m_entity->attribute(key)) {
        // A value of the attribute's type, what callers mostly set, is stored without the calls
        // of setAttributeValue in between.
        if (hasAttributeType(a, value))
            setAttributeFrom(a, value, true);
        else
            setAttributeValue(a, value);
        return;
    }
    if (const RelationshipDesc *r = m_entity->relationship(key)) {
        if (r->toMany) {
            // A list replaces the members and an invalid value empties the relationship. A valid
            // value that is no list is logged and leaves the members as they were.
            if (value.canConvert<ObjectList>())
                setToMany(key, value.value<ObjectList>());
            else if (!value.isValid())
                setToMany(key, {});
            else
                KM_LOG_WARN(QStringLiteral("%1.%2: not a list of objects").arg(m_entity->name(), r->name));
        } else {
            setToOneImpl(r, value.isValid() ? value.value<ObjectRef<>>().get() : nullptr, false);
        }
        return;
    }
    KM_LOG_WARN(QStringLiteral("%1 has no key %2").arg(m_entity->name(), key.toString()));
}

QVariant ManagedObject::attributeValue(const AttributeDesc *a) const
{
    // The descriptor's index is used directly on this object's values, so a descriptor from
    // another entity would read a different attribute.
    Q_ASSERT(m_entity && m_entity->attribute(a->name) == a);
    fire();
    // Not QList::value(i), which makes and drops a default value on every call.
    const qsizetype i = a->index;
    return i >= 0 && i < m_values.size() ? m_values.at(i) : QVariant();
}

void ManagedObject::setAttributeValue(const AttributeDesc *a, const QVariant &value)
{
    Q_ASSERT(m_entity && m_entity->attribute(a->name) == a);
    if (hasAttributeType(a, value)) {
        setAttributeFrom(a, value, true);
        return;
    }
    // A refused value is logged and the old one stays. An engaged but invalid result is a nil and
    // is stored.
    auto v = coerce(a, value);
    if (!v) {
        KM_LOG_WARN(QStringLiteral("%1.%2: a %3 value does not fit a %4 attribute")
                        .arg(m_entity->name(), a->name, QString::fromLatin1(value.typeName()), attrTypeName(a->type)));
        return;
    }
    setAttribute(a, std::move(*v), true);
}

void ManagedObject::copyAttributeValue(const AttributeDesc *a, const ManagedObject &source)
{
    Q_ASSERT(m_entity && m_entity->attribute(a->name) == a);
    Q_ASSERT(source.m_entity && source.m_entity->attribute(a->name) == a);
    // The source's list is read directly below, so its fault has to fire here. The fault of this
    // object is fired by setAttribute.
    source.fire();
    const qsizetype i = a->index;
    setAttribute(a, i >= 0 && i < source.m_values.size() ? source.m_values.at(i) : QVariant(), true);
}

std::optional<QVariant> ManagedObject::derivedValue(QStringView) const
{
    return std::nullopt;
}

// Splits at the first dot and recurses: "a.b.c" reads "a" here and asks the result for "b.c". A
// step through an empty to-one or a plain attribute gives an invalid value.
QVariant ManagedObject::valueForKeyPath(QStringView path) const
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    const QStringView head = dot < 0 ? path : path.left(dot);
    const QVariant v = value(head);
    if (dot < 0)
        return v;
    const QStringView rest = path.mid(dot + 1);
    if (v.canConvert<ObjectList>() && v.metaType() == QMetaType::fromType<ObjectList>()) {
        const ObjectList l = v.value<ObjectList>();
        // The count is answered only directly behind a to-many step; elsewhere the text is looked
        // up as a key like any other.
        if (rest == QLatin1String("@count"))
            return qlonglong(l.size());
        QVariantList out;
        for (const auto &o : l) {
            const QVariant x = o->valueForKeyPath(rest);
            // Lists from deeper to-many steps are flattened: two members that each yield two
            // values give four entries, not two lists. Nil results keep their place as invalid
            // entries. A path that ends in a to-many adds each ObjectList as one entry, since its
            // type is not QVariantList.
            if (x.metaType().id() == QMetaType::QVariantList)
                out.append(x.toList());
            else
                out.append(x);
        }
        return out;
    }
    if (v.metaType() == QMetaType::fromType<ObjectRef<>>()) {
        const ObjectRef<> o = v.value<ObjectRef<>>();
        return o ? o->valueForKeyPath(rest) : QVariant();
    }
    return {};
}

QVariant ManagedObject::primitiveValue(QStringView key) const
{
    if (!m_entity)
        return {};
    if (const AttributeDesc *a = m_entity->attribute(key))
        return attributeValue(a);
    // Derived values are left out on purpose of the lookup: an unmodelled key gives an invalid
    // variant.
    return modelledValue(key).value_or(QVariant());
}

void ManagedObject::setPrimitiveValue(QStringView key, const QVariant &value)
{
    if (!m_entity)
        return;
    const AttributeDesc *a = m_entity->attribute(key);
    if (!a) {
        // Relationships have no quiet form: set them through the normal path.
        if (m_entity->relationship(key))
            setValue(key, value);
        else
            KM_LOG_WARN(QStringLiteral("%1 has no key %2").arg(m_entity->name(), key.toString()));
        return;
    }
    setPrimitiveAttribute(a, value);
}

void ManagedObject::setPrimitiveAttribute(const AttributeDesc *a, const QVariant &value)
{
    // The same type check and conversion as setAttributeValue, but with notify false, which is
    // what lets a write inside awakeFromFetch become committed.
    if (hasAttributeType(a, value)) {
        setAttribute(a, value, false);
        return;
    }
    const auto v = coerce(a, value);
    if (!v) {
        KM_LOG_WARN(QStringLiteral("%1.%2: value does not fit the attribute").arg(m_entity->name(), a->name));
        return;
    }
    setAttribute(a, std::move(*v), false);
}

QVariant ManagedObject::primitiveValue(QStringView key, int memoSlot) const
{
    const AttributeDesc *a = m_entity ? m_entity->attribute(key, memoSlot) : nullptr;
    return a ? attributeValue(a) : primitiveValue(key);
}

void ManagedObject::setPrimitiveValue(QStringView key, const QVariant &value, int memoSlot)
{
    if (const AttributeDesc *a = m_entity ? m_entity->attribute(key, memoSlot) : nullptr)
        setPrimitiveAttribute(a, value);
    else
        setPrimitiveValue(key, value);
}

QVariant ManagedObject::memoizedValue(QStringView key, int memoSlot) const
{
    const AttributeDesc *a = m_entity ? m_entity->attribute(key, memoSlot) : nullptr;
    // An attribute skips the virtual value(); other keys still go through it, so an entity class's
    // routing applies to relationships and derived keys.
    return a ? attributeValue(a) : value(key);
}

const QVariant *ManagedObject::memoizedAttributeValue(QStringView key, int memoSlot) const
{
    const AttributeDesc *a = m_entity ? m_entity->attribute(key, memoSlot) : nullptr;
    if (!a)
        return nullptr;
    fire();
    static const QVariant none;
    const qsizetype i = a->index;
    // Null is kept for "not an attribute", so a missing value is given as the shared invalid
    // variant. The pointer leads into m_values and must not be kept across a write to the object
    // or its turning into a fault.
    return i >= 0 && i < m_values.size() ? &m_values.at(i) : &none;
}

template<class V> void ManagedObject::setAttributeFrom(const AttributeDesc *a, V &&v, bool notify)
{
    // The row has to be in m_values before one slot of it is written.
    fire();
    // A quiet write inside awakeFromFetch becomes the committed value too.
    const bool committedToo = m_inAwakeFromFetch && !notify && !a->transient;
    // While one list serves as both, a single write covers the committed value too; once they are
    // separate, the committed list gets a copy before v may be moved away below. An ordinary
    // stored write first splits them: with 5 committed, writing 7 leaves 5 in m_committed and puts
    // 7 in m_values. Transient writes skip the split because they are not compared.
    if (committedToo && !m_committedIsValues)
        writable(m_committed)[a->index] = v;
    else if (!committedToo && !a->transient && m_committedIsValues)
        splitCommitted();
    if constexpr (std::is_lvalue_reference_v<V>)
        assignValue(writable(m_values)[a->index], v);
    else
        writable(m_values)[a->index] = std::move(v);
    // Transient values and quiet writes during awakeFromFetch leave the object clean. Other writes
    // mark it changed without comparing, even if the value is the same; attributeChanged does the
    // comparison later.
    if (a->transient || (m_inAwakeFromFetch && !notify))
        return;
    markChanged(notify);
}

void ManagedObject::setAttribute(const AttributeDesc *a, const QVariant &v, bool notify)
{
    setAttributeFrom(a, v, notify);
}

void ManagedObject::setAttribute(const AttributeDesc *a, QVariant &&v, bool notify)
{
    setAttributeFrom(a, std::move(v), notify);
}

ManagedObject *ManagedObject::toOne(QStringView key) const
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r || r->toMany)
        return nullptr;
    // The pointer carries no reference of its own, so a caller that may change the relationship
    // while using the object should hold an ObjectRef.
    return slot(r).one.get();
}

ObjectList ManagedObject::toMany(QStringView key) const
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r || !r->toMany)
        return {};
    return slot(r).many;
}

int ManagedObject::countOf(QStringView key) const
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r)
        return 0;
    // Counting loads the relationship as reading it does; there is no separate count query here.
    const RelSlot &s = slot(r);
    return r->toMany ? int(s.many.size()) : (s.one ? 1 : 0);
}

ManagedObject *ManagedObject::toOne(QStringView key, int memoSlot) const
{
    return toOne(m_entity ? m_entity->relationship(key, memoSlot) : nullptr);
}

ObjectList ManagedObject::toMany(QStringView key, int memoSlot) const
{
    return toMany(m_entity ? m_entity->relationship(key, memoSlot) : nullptr);
}

int ManagedObject::countOf(QStringView key, int memoSlot) const
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key, memoSlot) : nullptr;
    if (!r)
        return 0;
    const RelSlot &s = slot(r);
    return r->toMany ? int(s.many.size()) : (s.one ? 1 : 0);
}

ManagedObject *ManagedObject::toOne(const RelationshipDesc *r) const
{
    Q_ASSERT(!r || (m_entity && m_entity->relationship(r->name) == r));
    if (!r || r->toMany)
        return nullptr;
    return slot(r).one.get();
}

ObjectList ManagedObject::toMany(const RelationshipDesc *r) const
{
    Q_ASSERT(!r || (m_entity && m_entity->relationship(r->name) == r));
    if (!r || !r->toMany)
        return {};
    return slot(r).many;
}

void ManagedObject::setToOne(QStringView key, ManagedObject *target)
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r || r->toMany) {
        KM_LOG_WARN(QStringLiteral("%1 has no to-one %2").arg(m_entity ? m_entity->name() : QString(), key.toString()));
        return;
    }
    setToOneImpl(r, target, false);
}

bool ManagedObject::addToMany(QStringView key, ManagedObject *target)
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r || !r->toMany || !target)
        return false;
    // An index of -1 means append. The result is true as well when the target was already a
    // member.
    return addImpl(r, target, -1, false);
}

bool ManagedObject::removeFromMany(QStringView key, ManagedObject *target)
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r || !r->toMany || !target)
        return false;
    return removeImpl(r, target, false);
}

bool ManagedObject::insertIntoOrdered(QStringView key, ManagedObject *target, int index)
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r || !r->toMany || !target)
        return false;
    const RelSlot &s = slot(r);
    const qsizetype at = s.many.indexOf(ObjectRef<>(target));
    if (at >= 0) {
        // An unordered list has no positions to change, so an existing member is simply accepted.
        if (!r->ordered || at == index)
            return true;
        // Move within the list.
        RelSlot &m = slotMut(r);
        m.many.removeAt(at);
        // The index is the position after removal: moving A to 2 in [A, B, C] leaves [B, C], and
        // inserting at 2 gives [B, C, A]. An index past the end is clamped to it, a negative one
        // to the front. The set of members is unchanged, so neither the inverse nor the membership
        // index is touched.
        m.many.insert(std::clamp<qsizetype>(index, 0, m.many.size()), ObjectRef<>(target));
        markChanged(true);
        notifyRel(r, ChangeKind::Replacement, nullptr, nullptr, false);
        return true;
    }
    return addImpl(r, target, index, false);
}

// Works through the internal steps and so does not ask overrides of addToMany or removeFromMany.
void ManagedObject::setToMany(QStringView key, const ObjectList &targets)
{
    const RelationshipDesc *r = m_entity ? m_entity->relationship(key) : nullptr;
    if (!r || !r->toMany)
        return;
    // A copy, because removeImpl changes the slot's own list during the loop.
    const ObjectList current = slot(r).many;
    for (const auto &o : current)
        if (!targets.contains(o))
            removeImpl(r, o.get(), false);
    int i = 0;
    for (const auto &o : targets) {
        if (!o)
            continue;
        // Each target is put at its final position in turn. From [A, B, C] to [C, A]: B is
        // removed, C moves to 0 giving [C, A], and A is already at 1. Null entries are skipped
        // without using up a position.
        if (r->ordered)
            insertIntoOrdered(key, o.get(), i);
        else
            addImpl(r, o.get(), -1, false);
        ++i;
    }
}

// This and the two raw functions below change one side only and mark it changed. Keeping the
// inverse in step and notifying are left to the caller, which is what stops the two sides from
// calling each other endlessly.
void ManagedObject::rawSetOne(const RelationshipDesc *r, ManagedObject *t)
{
    slotMut(r).one = ObjectRef<>(t);
    markChanged(true);
}

void ManagedObject::rawAdd(const RelationshipDesc *r, ManagedObject *t, int index)
{
    RelSlot &s = slotMut(r);
    const ObjectRef<> ref(t);
    // Members are unique, so a repeated add changes nothing and does not mark the object changed.
    if (membership::contains(s.many, t))
        return;
    // A negative index, or one at or past the end, appends.
    if (index < 0 || index >= s.many.size())
        s.many.append(ref);
    else
        s.many.insert(index, ref);
    // The membership index is told after the list has changed, as rawRemove does too, so that
    // contains() keeps answering for the current members.
    membership::added(s.many, t);
    markChanged(true);
}

void ManagedObject::rawRemove(const RelationshipDesc *r, ManagedObject *t)
{
    RelSlot &s = slotMut(r);
    if (s.many.removeOne(ObjectRef<>(t))) {
        membership::removed(s.many, t);
        markChanged(true);
    }
}

static bool sameContext(const ManagedObject *a, const ManagedObject *b)
{
    // A null target is accepted, since it clears a relationship. Callers ask this before changing
    // anything, so a refusal leaves both sides as they were.
    if (!b || a->context() == b->context())
        return true;
    KM_LOG_ERROR(QStringLiteral("relationship between objects of two contexts refused (%1, %2)")
                     .arg(a->objectID().uriString(), b->objectID().uriString()));
    return false;
}

void ManagedObject::linkInverseOf(const RelationshipDesc *r, ManagedObject *target)
{
    // target's side of r now names this object; a to-one inverse first lets go of its previous holder.
    const RelationshipDesc *inv = r->inverse;
    if (inv->toMany) {
        // If the target's list is not loaded, the context may keep the change for later instead of
        // reading the whole list. The notification is sent either way.
        if (!target->deferInverseChange(inv, this, true))
            target->rawAdd(inv, this, -1);
        target->notifyRel(inv, ChangeKind::Insertion, this, nullptr, true);
        return;
    }
    // Held by reference count, so the previous holder outlives the unlinking and can still be
    // named in the last notification.
    ObjectRef<> prev = target->slot(inv).one;
    if (prev && prev.get() != this) {
        // For a to-many r, adding child C to P2 while C's inverse names P1 takes C out of P1's
        // list before C is pointed at P2. For a one-to-one, the previous holder's own link is
        // cleared instead.
        if (r->toMany) {
            if (!prev->deferInverseChange(r, target, false))
                prev->rawRemove(r, target);
            prev->notifyRel(r, ChangeKind::Removal, nullptr, target, true);
        } else {
            prev->rawSetOne(r, nullptr);
            prev->notifyRel(r, ChangeKind::Setting, nullptr, target, true);
        }
    }
    target->rawSetOne(inv, this);
    target->notifyRel(inv, ChangeKind::Setting, this, prev.get(), true);
}

void ManagedObject::setToOneImpl(const RelationshipDesc *r, ManagedObject *target, bool viaInverse)
{
    if (!sameContext(this, target))
        return;
    if (target && !target->entity()->isKindOf(r->destination)) {
        KM_LOG_ERROR(QStringLiteral("%1.%2 cannot hold a %3").arg(m_entity->name(), r->name, target->entity()->name()));
        return;
    }
    // Keeps the former target alive: rawSetOne may drop the last other reference to it, and its
    // inverse side is still to be updated.
    ObjectRef<> old = slot(r).one;
    // Setting the same target again ends here, with no change mark and no notification.
    if (old.get() == target)
        return;
    // This side is written first, then the old target's inverse, then the new target's. This
    // side's own notification comes last, when both ends agree.
    rawSetOne(r, target);
    const RelationshipDesc *inv = r->inverse;
    if (inv) {
        if (old) {
            if (inv->toMany) {
                if (!old->deferInverseChange(inv, this, false))
                    old->rawRemove(inv, this);
            }
            else
                old->rawSetOne(inv, nullptr);
            old->notifyRel(inv, inv->toMany ? ChangeKind::Removal : ChangeKind::Setting, nullptr, this, true);
        }
        if (target)
            linkInverseOf(r, target);
    }
    notifyRel(r, ChangeKind::Setting, target, old.get(), viaInverse);
}

bool ManagedObject::addImpl(const RelationshipDesc *r, ManagedObject *target, int index, bool viaInverse)
{
    if (!sameContext(this, target))
        return false;
    if (!target->entity()->isKindOf(r->destination)) {
        KM_LOG_ERROR(QStringLiteral("%1.%2 cannot hold a %3").arg(m_entity->name(), r->name, target->entity()->name()));
        return false;
    }
    // An existing member counts as success, but its position is not changed and nothing is
    // notified.
    if (membership::contains(slot(r).many, target))
        return true;
    rawAdd(r, target, index);
    if (r->inverse)
        linkInverseOf(r, target);
    notifyRel(r, ChangeKind::Insertion, target, nullptr, viaInverse);
    return true;
}

bool ManagedObject::removeImpl(const RelationshipDesc *r, ManagedObject *target, bool viaInverse)
{
    if (!membership::contains(slot(r).many, target))
        return true;
    // The list may hold the last reference to the target, which is still needed for the inverse
    // and the notifications.
    ObjectRef<> keep(target);
    rawRemove(r, target);
    if (const RelationshipDesc *inv = r->inverse) {
        if (inv->toMany) {
            if (!target->deferInverseChange(inv, this, false))
                target->rawRemove(inv, this);
            target->notifyRel(inv, ChangeKind::Removal, nullptr, this, true);
        } else if (target->slot(inv).one.get() == this) {
            target->rawSetOne(inv, nullptr);
            target->notifyRel(inv, ChangeKind::Setting, nullptr, this, true);
        }
    }
    notifyRel(r, ChangeKind::Removal, nullptr, target, viaInverse);
    return true;
}

bool ManagedObject::attributeChanged(const AttributeDesc *a) const
{
    if (a->transient)
        return false;
    static const QVariant none;
    const qsizetype i = a->index;
    const QVariant &value = i >= 0 && i < m_values.size() ? m_values.at(i) : none;
    // An inserted object has no committed row, so it is compared with the entity's default: a
    // value equal to the default, or nil, does not count as changed.
    if (m_inserted)
        return value.isValid() && value != a->defaultValue;
    // No stored attribute was written since the row was read, so there is nothing to compare.
    if (m_committedIsValues)
        return false;
    return value != (i >= 0 && i < m_committed.size() ? m_committed.at(i) : none);
}

const QVariant &ManagedObject::committedAt(qsizetype i) const
{
    static const QVariant none;
    // While the flag is set m_committed is empty, and the committed values are found in m_values.
    const QVariantList &l = m_committedIsValues ? m_values : m_committed;
    return i >= 0 && i < l.size() ? l.at(i) : none;
}

void ManagedObject::splitCommitted()
{
    // A second split would overwrite the committed values with ones already edited, so only the
    // first has an effect.
    if (!m_committedIsValues)
        return;
    // Shared until the write that follows detaches the current values.
    m_committed = m_values;
    m_committedIsValues = false;
}

QStringList ManagedObject::changedKeys() const
{
    QStringList keys;
    // A fault holds no changes, and answering at once avoids reading its row just to find that
    // out.
    if (!m_entity || m_fault)
        return keys;
    for (const AttributeDesc *a : m_entity->attributes())
        if (attributeChanged(a))
            keys.append(a->name);
    for (const RelationshipDesc *r : m_entity->relationships())
        if (relationshipChanged(r))
            keys.append(r->name);
    return keys;
}

bool ManagedObject::isKeyChanged(QStringView key) const
{
    if (!m_entity || m_fault)
        return false;
    if (const AttributeDesc *a = m_entity->attribute(key))
        return attributeChanged(a);
    if (const RelationshipDesc *r = m_entity->relationship(key))
        return relationshipChanged(r);
    return false;
}

bool ManagedObject::hasChangedKeysOutside(const QSet<QString> &ignored) const
{
    if (!m_entity || m_fault)
        return false;
    for (const AttributeDesc *a : m_entity->attributes())
        if (!ignored.contains(a->name) && attributeChanged(a))
            return true;
    for (const RelationshipDesc *r : m_entity->relationships())
        if (!ignored.contains(r->name) && relationshipChanged(r))
            return true;
    return false;
}

QVariantMap ManagedObject::changedValues() const
{
    QVariantMap m;
    // Values are read through the virtual value(), so an entity class's override decides what is
    // reported for its keys.
    for (const QString &k : changedKeys())
        m.insert(k, value(k));
    return m;
}

QVariantMap ManagedObject::committedValues(const QStringList &keys) const
{
    QVariantMap m;
    if (!m_entity)
        return m;
    QStringList ks = keys;
    if (ks.isEmpty()) {
        for (const AttributeDesc *a : m_entity->attributes())
            if (!a->transient)
                ks.append(a->name);
        for (const RelationshipDesc *r : m_entity->relationships())
            ks.append(r->name);
    }
    for (const QString &k : ks) {
        const QVariant v = committedValue(k);
        // A key without a committed value is left out, while a saved nil is a valid variant
        // holding nullptr and is kept.
        if (v.isValid())
            m.insert(k, v);
    }
    return m;
}

void ManagedObject::becomeFault()
{
    clearRelationships();
    // As in the destructor, the check keeps an object without a relationship block from allocating
    // one only to clear it.
    if (m_rels.hasSlots())
        for (size_t i = 0; i < m_rels.size(); ++i) {
            RelCommitted &c = m_relCommitted[i];
            c.loaded = false;
            c.one = ObjectID();
            c.many.clear();
        }
    m_rels.dropRowKeys();
    // The list keeps its length and each value becomes nil. If another list shares the values,
    // writable() detaches first, so that list still has the old row.
    QVariant *values = writable(m_values);
    for (qsizetype i = 0; i < m_values.size(); ++i)
        values[i] = QVariant();
    m_committed.clear();
    // Must follow the clearing of m_committed: after an edit that list may be the only one on the
    // row block, and the values can go only once the count is down to the object's own reference.
    dropUnheldRowValues();
    m_committedIsValues = false;
    m_fault = true;
    m_updated = false;
    m_inaccessible = false;
}

} // namespace km::ostore
