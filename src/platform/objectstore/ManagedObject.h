// Managed objects: the in-memory form of one row, owned by one context and used on its thread only.
#pragma once

#include "platform/objectstore/Model.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/objectstore/ObjectRef.h"

#include <QList>
#include <QSet>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <new>
#include <optional>
#include <vector>

namespace km::ostore {

class Context;

enum class ChangeKind { Setting = 1, Insertion = 2, Removal = 3, Replacement = 4 };
struct RelationshipChange {
    QString key;
    ChangeKind kind = ChangeKind::Setting;
    ObjectList added, removed;
    bool viaInverse = false;   // made through the other side of the relationship
};

// A saved nil in committed values.
inline QVariant nullValue() { return QVariant::fromValue(nullptr); }

class ManagedObject {
public:
    ManagedObject();
    virtual ~ManagedObject();
    // Every object on the heap is made by these. A context makes its objects with room for their
    // row of values in the same allocation (withRowRoom): the block is a list's data block of its
    // own, which the object holds a reference to, so a list may share it past the object's end and
    // the memory goes with the last of them.
    static void *operator new(size_t size);
    static void operator delete(void *p);
    // An object of class T whose values block has room for n values.
    template<class T> static T *withRowRoom(qsizetype n)
    {
        QArrayData *block = nullptr;
        void *memory = allocateWithRowRoom(sizeof(T), n, &block);
        T *o = ::new (memory) T();
        o->ManagedObject::m_rowBlock = block;
        return o;
    }
    ManagedObject(const ManagedObject &) = delete;
    ManagedObject &operator=(const ManagedObject &) = delete;

    const ObjectID &objectID() const { return m_id; }
    const EntityDesc *entity() const { return m_entity; }
    Context *context() const { return m_context; }
    bool isKindOfEntity(QStringView name) const { return m_entity && m_entity->isKindOf(name); }

    bool isValid() const { return m_context != nullptr; }
    bool isFault() const { return m_fault; }
    bool isInserted() const { return m_inserted && !m_deleted; }
    bool isDeleted() const { return m_deleted; }
    // Sticky: any notifying write since the last save (even one that put the value back).
    bool isUpdated() const { return m_updated && !m_inserted && !m_deleted; }
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }
    // The row could not be read when the fault fired (deleted meanwhile); values read as nil.
    bool isInaccessible() const { return m_inaccessible; }

    // Key-value access. Entity classes override these to route their own keys through their accessors
    // and call the base for the rest. To-one values are ObjectRef<> in the QVariant, to-many ObjectList.
    virtual QVariant value(QStringView key) const;
    virtual void setValue(QStringView key, const QVariant &value);
    // Dotted paths through to-one relationships; to-many steps collect values into a list.
    virtual QVariant valueForKeyPath(QStringView path) const;
    // Values of keys that are not modelled (for predicates); nullopt when unknown.
    virtual std::optional<QVariant> derivedValue(QStringView key) const;

    // The attribute branch of value() and setValue() for a descriptor of this object's entity, without
    // the name lookup or the entity class's routing: for copying one attribute list onto many objects.
    QVariant attributeValue(const AttributeDesc *a) const;
    void setAttributeValue(const AttributeDesc *a, const QVariant &value);
    // setAttributeValue with the value the source holds for the same descriptor: a stored value
    // already has the attribute's type, so it is not converted again.
    void copyAttributeValue(const AttributeDesc *a, const ManagedObject &source);

    // Quiet writes: no relationship hooks. Inside awakeFromFetch they also become the committed value;
    // elsewhere they are saved with the object (a clean object becomes updated).
    QVariant primitiveValue(QStringView key) const;
    void setPrimitiveValue(QStringView key, const QVariant &value);
    // The same, and value() of an attribute without the entity class's routing, with the descriptor
    // kept in a call site's slot (EntityDesc::attributeMemoSlot): for names read on every object.
    QVariant primitiveValue(QStringView key, int memoSlot) const;
    void setPrimitiveValue(QStringView key, const QVariant &value, int memoSlot);
    QVariant memoizedValue(QStringView key, int memoSlot) const;
    // f(memoizedValue(key, memoSlot)), with an attribute's value handed to f by reference, not copied.
    template<class F> decltype(auto) withMemoizedValue(QStringView key, int memoSlot, F &&f) const
    {
        if (const QVariant *v = memoizedAttributeValue(key, memoSlot))
            return f(*v);
        return f(value(key));
    }

    ManagedObject *toOne(QStringView key) const;
    void setToOne(QStringView key, ManagedObject *target);
    ObjectList toMany(QStringView key) const;          // declaration order for ordered to-many
    int countOf(QStringView key) const;
    // The same with the descriptor kept in a call site's slot (EntityDesc::relationshipMemoSlot).
    ManagedObject *toOne(QStringView key, int memoSlot) const;
    ObjectList toMany(QStringView key, int memoSlot) const;
    int countOf(QStringView key, int memoSlot) const;
    // The same for a relationship of this object's entity.
    ManagedObject *toOne(const RelationshipDesc *r) const;
    ObjectList toMany(const RelationshipDesc *r) const;
    // Generated mutators; overrides may refuse (return false).
    virtual bool addToMany(QStringView key, ManagedObject *target);
    virtual bool removeFromMany(QStringView key, ManagedObject *target);
    bool insertIntoOrdered(QStringView key, ManagedObject *target, int index);
    void setToMany(QStringView key, const ObjectList &targets);

    // Persistent keys whose value differs from the committed one (attributes and relationships).
    QVariantMap changedValues() const;
    QStringList changedKeys() const;
    // changedKeys().contains(key), and whether changedKeys() holds a key outside ignored, without
    // building the list.
    bool isKeyChanged(QStringView key) const;
    bool hasChangedKeysOutside(const QSet<QString> &ignored) const;
    // Last fetched or saved value: invalid for inserted objects, nullValue() for a saved nil;
    // to-one as ObjectRef<>, to-many as ObjectList.
    QVariant committedValue(QStringView key) const;
    QVariantMap committedValues(const QStringList &keys) const;   // all persistent keys when empty

protected:
    // Hooks; all default to nothing.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void awakeFromRefresh() {}     // refresh with merge, rollback
    virtual void willTurnIntoFault() {}
    virtual void didTurnIntoFault() {}
    virtual void prepareForDeletion() {}   // relationships still intact
    virtual void willSave() {}
    virtual void didSave() {}
    virtual void relationshipDidChange(const RelationshipChange &) {}

private:
    friend class Context;
    friend struct ContextPrivate;
    template<class> friend class ObjectRef;

    struct RelSlot {
        bool loaded = false;        // current value known
        bool deferred = false;      // inverse changes made while unloaded wait in the context
        ObjectRef<> one;
        ObjectList many;
    };
    struct RelCommitted {
        bool loaded = false;        // committed value known
        ObjectID one;
        QList<ObjectID> many;
    };
    struct RelState {
        RelSlot slot;
        RelCommitted committed;
    };
    // A to-one key read with the object's row: the committed value of relationship `index`.
    struct RowKey {
        int index = 0;
        ObjectID one;
    };
    // The slots and committed values of the entity's relationships, by relationship index: one block,
    // made when a relationship is first touched (a fault that is never read, or an object whose
    // relationships nobody reads, makes none). Until then every slot and committed value reads as
    // default (nothing loaded), but for the row's to-one keys: a row read while there is no block
    // keeps them in a small list of their own, moved into the block when it is made. The block,
    // once made, stays until the object goes.
    class RelTable {
    public:
        RelTable() = default;
        ~RelTable()
        {
            delete[] m_p;
            delete[] m_keys;
        }
        RelTable(const RelTable &) = delete;
        RelTable &operator=(const RelTable &) = delete;
        void setSize(size_t n)
        {
            Q_ASSERT(!m_p);
            m_n = n;
        }
        size_t size() const { return m_n; }
        // Whether any slot or committed value differs from the default (the block or row keys).
        bool isMade() const { return m_p || m_keys; }
        // Whether the block is made: a slot can differ from the default only then.
        bool hasSlots() const { return m_p != nullptr; }
        RelSlot &operator[](size_t i) const { return states()[i].slot; }
        RelState *states() const
        {
            Q_ASSERT(m_n > 0);
            if (!m_p)
                make();
            return m_p;
        }
        // The row keys of a row read while there is no block, n of them, to be filled in (in place
        // of those of a row read before).
        RowKey *rowKeys(size_t n)
        {
            Q_ASSERT(!m_p && n > 0);
            if (n != m_keyCount) {
                delete[] m_keys;
                m_keys = new RowKey[n];
                m_keyCount = n;
            }
            return m_keys;
        }
        // Forgets the row keys (their committed values become unknown again).
        void dropRowKeys()
        {
            delete[] m_keys;
            m_keys = nullptr;
            m_keyCount = 0;
        }

    private:
        void make() const
        {
            m_p = new RelState[m_n];
            for (size_t k = 0; k < m_keyCount; ++k) {
                RelCommitted &c = m_p[size_t(m_keys[k].index)].committed;
                c.one = m_keys[k].one;
                c.loaded = true;
            }
            delete[] m_keys;
            m_keys = nullptr;
            m_keyCount = 0;
        }

        mutable RelState *m_p = nullptr;
        mutable RowKey *m_keys = nullptr;
        size_t m_n = 0;
        mutable size_t m_keyCount = 0;
    };
    // m_relCommitted[i]: the committed half of m_rels' block.
    class RelCommittedView {
    public:
        explicit RelCommittedView(const RelTable &t) : m_t(&t) {}
        RelCommittedView(const RelCommittedView &) = delete;
        RelCommittedView &operator=(const RelCommittedView &) = delete;
        size_t size() const { return m_t->size(); }
        RelCommitted &operator[](size_t i) const { return m_t->states()[i].committed; }

    private:
        const RelTable *m_t;
    };

    void fire() const               // fires the fault when needed
    {
        if (m_fault)
            fireNow();
    }
    void fireNow() const;
    // The value of a modelled attribute or relationship; nullopt for a key the entity does not have.
    std::optional<QVariant> modelledValue(QStringView key) const;
    // The value of the attribute the memo slot finds for key; null when key is not an attribute.
    const QVariant *memoizedAttributeValue(QStringView key, int memoSlot) const;
    void loadRelationship(const RelationshipDesc *r) const;
    const RelSlot &slot(const RelationshipDesc *r) const;
    RelSlot &slotMut(const RelationshipDesc *r);
    // A value the caller keeps is copied into the slot, one it gives up is moved there.
    void setAttribute(const AttributeDesc *a, const QVariant &v, bool notify);
    void setAttribute(const AttributeDesc *a, QVariant &&v, bool notify);
    template<class V> void setAttributeFrom(const AttributeDesc *a, V &&v, bool notify);
    void setPrimitiveAttribute(const AttributeDesc *a, const QVariant &value);
    void markChanged(bool notifying);
    void setToOneImpl(const RelationshipDesc *r, ManagedObject *target, bool viaInverse);
    bool addImpl(const RelationshipDesc *r, ManagedObject *target, int index, bool viaInverse);
    void linkInverseOf(const RelationshipDesc *r, ManagedObject *target);
    bool removeImpl(const RelationshipDesc *r, ManagedObject *target, bool viaInverse);
    void rawSetOne(const RelationshipDesc *r, ManagedObject *t);
    void rawAdd(const RelationshipDesc *r, ManagedObject *t, int index);
    void rawRemove(const RelationshipDesc *r, ManagedObject *t);
    // The other side's change of an unordered to-many that is not loaded yet: kept by the context and
    // applied when the list is loaded, so setting a to-one does not read its target's whole list.
    // False when the list must be changed itself.
    bool deferInverseChange(const RelationshipDesc *r, ManagedObject *member, bool added);
    void notifyRel(const RelationshipDesc *r, ChangeKind kind, ManagedObject *added, ManagedObject *removed,
                   bool viaInverse);
    bool relationshipChanged(const RelationshipDesc *r) const;
    bool attributeChanged(const AttributeDesc *a) const;
    void clearRelationships();
    // Every relationship's current and committed value known (empty): inserted and unreadable objects.
    void markRelationshipsKnown();
    void becomeFault();
    // The committed value of the attribute slot i (invalid when none).
    const QVariant &committedAt(qsizetype i) const;
    // Makes the committed values a list of their own before a stored attribute is written.
    void splitCommitted();
    static void *allocateWithRowRoom(size_t size, qsizetype n, QArrayData **block);
    // Whether the row block has room for n values and nothing but this object holds it.
    bool rowBlockIsFree(qsizetype n) const;
    // The free row block's n values, made null (the values a list left there destroyed first), to
    // be filled in and then handed to a list by adoptRowBlock.
    QVariant *takeRowBlock(qsizetype n);
    void adoptRowBlock(QVariantList &into, qsizetype n);
    // Destroys the row block's values once no list holds them (called where a list lets go of
    // them), so an edited object keeps no stale copy of its row.
    void dropUnheldRowValues();
    // The values of l to write in place: l's own when only l and this object hold its block (no
    // copy), else l's after detaching as QList does.
    QVariant *writable(QVariantList &l);

    mutable std::atomic<int> m_refs{0};
    ObjectID m_id;
    const EntityDesc *m_entity = nullptr;
    Context *m_context = nullptr;
    qint64 m_opt = 0;               // row version of the snapshot
    qint64 m_savePk = 0;            // key given to an inserted object during a save
    bool m_fault = false;
    bool m_inserted = false;
    bool m_deleted = false;
    bool m_updated = false;
    bool m_inaccessible = false;
    bool m_deletionProcessed = false;
    bool m_inAwakeFromFetch = false;
    bool m_inWillSave = false;
    bool m_needsWillSave = false;
    bool m_listedUpdated = false;
    bool m_listedDeleted = false;
    mutable QVariantList m_values;      // attributes, entity order
    // Attributes as last read or saved (empty for inserted objects). While m_committedIsValues, no
    // stored attribute was written since the row was read: m_values holds the committed values of
    // them all and m_committed is empty, so a read row is one list and a transient write copies
    // nothing.
    mutable QVariantList m_committed;
    bool m_committedIsValues = false;
    QArrayData *m_rowBlock = nullptr;   // room for the row's values, in this object's allocation
    RelTable m_rels;
    RelCommittedView m_relCommitted{m_rels};
};

template<class T> void ObjectRef<T>::retain()
{
    if (m_p)
        static_cast<const ManagedObject *>(m_p)->m_refs.fetch_add(1, std::memory_order_relaxed);
}

template<class T> void ObjectRef<T>::releasePtr(T *p)
{
    if (static_cast<const ManagedObject *>(p)->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete static_cast<const ManagedObject *>(p);
}

// Entity name -> C++ class: entity classes register a factory before objects are made.
class EntityClassRegistry {
public:
    // Makes an object with room for the given number of values beside it.
    using Factory = std::function<ManagedObject *(qsizetype rowValues)>;
    static void set(const QString &entityName, Factory factory);
    template<class T> static void add(const QString &entityName)
    {
        set(entityName, [](qsizetype n) -> ManagedObject * { return ManagedObject::withRowRoom<T>(n); });
    }
    // The class of the entity or of its nearest registered super-entity; ManagedObject otherwise.
    static ManagedObject *create(const EntityDesc *entity);
    // The factory create() would use (empty: plain ManagedObject).
    static Factory factoryFor(const EntityDesc *entity);
    static void reset();   // tests
};

} // namespace km::ostore

Q_DECLARE_METATYPE(km::ostore::ObjectRef<>)
Q_DECLARE_METATYPE(km::ostore::ObjectList)
