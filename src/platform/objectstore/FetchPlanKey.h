// The key of a fetch's plan (FetchObjects.cpp keeps the plans of a connection by it).
#pragma once

#include "platform/objectstore/FetchSupport.h"

#include "platform/base/Date.h"
#include "platform/base/ValueKind.h"
#include "platform/objectstore/ManagedObject.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <memory>

namespace km::ostore::fetch {

// Everything that decides a fetch's plan, as bytes: the request's fields that reach the SQL, its
// predicate's tree with each constant's type and exact value, and for stored objects what the
// translator reads of them (the row they name, or none). ok is false where the plan may depend on
// more: functions (now()), custom comparisons, a comparison of two constants, value types not
// listed here, or a key too long to keep.
class FetchPlanKey {
public:
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    explicit FetchPlanKey(const QString &storeUuid) : m_uuid(storeUuid) {}

    bool ok = true;
    // The key over the builder's buffer (valid while it lives and writes nothing more), and a copy.
    QByteArray view() const { return QByteArray::fromRawData(m_data, m_size); }
    QByteArray copy() const { return QByteArray(m_data, m_size); }

    void request(const FetchRequest &req, const EntityDesc *entity, bool wantPaging, bool keepsSpans)
    {
        pod(entity);
        pod(quint8(req.includesSubentities | wantPaging << 1 | req.returnsObjectsAsFaults << 2
                   | req.shouldRefreshRefetchedObjects << 3 | req.relationshipKeyPathsForPrefetching.isEmpty() << 4
                   | keepsSpans << 5));
        pod(req.fetchLimit);
        pod(req.fetchOffset);
        pod(qint32(req.sortDescriptors.size()));
        for (const SortDescriptor &sd : req.sortDescriptors) {
            text(sd.keyPath);
            pod(quint8(sd.ascending));
            pod(quint8(sd.comparator));
        }
        const auto &bounds = req.storedRowBounds;
        const bool boundsApply = bounds && !bounds->impliedBy.isNull() && andsIn(req.predicate, bounds->impliedBy);
        pod(quint8(boundsApply));
        if (boundsApply) {
            pod(qint32(bounds->setToOneKeys.size()));
            for (const QString &k : bounds->setToOneKeys)
                text(k);
            text(bounds->spanStart);
            value(bounds->from);
            value(bounds->to);
        }
        predicate(req.predicate);
    }

private:
    void put(const void *p, qsizetype n)
    {
        // A key past the limit is not kept: nothing more is written for it.
        if (!ok || m_size + n > kMaxBytes) {
            ok = false;
            return;
        }
        if (m_size + n > m_capacity) {
            m_capacity = std::max(2 * m_capacity, m_size + n);
            auto grown = std::unique_ptr<char[]>(new char[size_t(m_capacity)]);
            std::memcpy(grown.get(), m_data, size_t(m_size));
            m_heap = std::move(grown);
            m_data = m_heap.get();
        }
        std::memcpy(m_data + m_size, p, size_t(n));
        m_size += n;
    }
    template<class T> void pod(const T &v) { put(&v, qsizetype(sizeof v)); }
    void text(const QString &s)
    {
        pod(qint64(s.isNull() ? -1 : s.size()));
        put(s.constData(), s.size() * qsizetype(sizeof(QChar)));
    }

    void object(const ObjectID &id)
    {
        // The translator reads an object only as the row it names in this store, if any.
        const QString &store = id.storeUuid();
        if (id.isNull() || id.isTemporary() || (store.constData() != m_uuid.constData() && store != m_uuid)) {
            pod('x');
            return;
        }
        pod('k');
        pod(id.entity());
        pod(id.primaryKey());
    }

    void value(const QVariant &v)
    {
        const int type = v.typeId();
        pod(qint32(type));
        switch (km::classify(v)) {
        case km::ValueKind::Bool:
        case km::ValueKind::Integer:
            pod(v.toLongLong());
            pod(v.toULongLong());
            return;
        case km::ValueKind::Real:
            pod(v.toDouble());
            return;
        case km::ValueKind::Other:
            break;
        }
        switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return;
        case QMetaType::QString:
            text(*static_cast<const QString *>(v.constData()));
            return;
        case QMetaType::QStringList: {
            const auto &l = *static_cast<const QStringList *>(v.constData());
            pod(qint64(l.size()));
            for (const QString &s : l)
                text(s);
            return;
        }
        case QMetaType::QByteArray: {
            const auto &b = *static_cast<const QByteArray *>(v.constData());
            pod(qint64(b.isNull() ? -1 : b.size()));
            put(b.constData(), b.size());
            return;
        }
        case QMetaType::QVariantList: {
            const auto &l = *static_cast<const QVariantList *>(v.constData());
            pod(qint64(l.size()));
            for (qsizetype i = 0; i < l.size() && ok; ++i)
                value(l[i]);
            return;
        }
        default:
            break;
        }
        static const int dateType = qMetaTypeId<km::Date>(), refType = qMetaTypeId<ObjectRef<>>(),
                         idType = qMetaTypeId<ObjectID>();
        if (type == dateType) {
            pod(static_cast<const km::Date *>(v.constData())->seconds());
        } else if (type == refType) {
            const ManagedObject *o = static_cast<const ObjectRef<> *>(v.constData())->get();
            pod(quint8(o != nullptr));
            if (o)
                object(o->objectID());
        } else if (type == idType) {
            object(*static_cast<const ObjectID *>(v.constData()));
        } else {
            ok = false;
        }
    }

    static bool isConstant(const pred::Expression &e)
    {
        return e.kind() == pred::ExprKind::Constant || e.kind() == pred::ExprKind::Aggregate;
    }

    void expression(const pred::Expression &e)
    {
        const pred::Expression::Node *n = e.node();
        pod(qint32(n->kind));
        switch (n->kind) {
        case pred::ExprKind::Constant:
            value(n->value);
            return;
        case pred::ExprKind::Self:
            return;
        case pred::ExprKind::Function:
            ok = false;
            return;
        case pred::ExprKind::Subquery:
            text(n->name);
            predicate(n->predicate);
            break;
        default:
            text(n->name);
            break;
        }
        pod(qint32(n->args.size()));
        for (const pred::Expression &a : n->args)
            expression(a);
    }

    void predicate(const pred::Predicate &p)
    {
        if (!ok)
            return;
        const pred::Predicate::Node *n = p.node();
        if (!n) {
            pod('-');
            return;
        }
        pod(qint32(n->kind));
        if (n->kind == pred::Predicate::Kind::Comparison) {
            if (n->op == pred::Op::CustomSelector || (isConstant(n->left) && isConstant(n->right))) {
                ok = false;
                return;
            }
            pod(qint32(n->op));
            pod(qint32(n->modifier));
            pod(qint32(n->options));
            expression(n->left);
            expression(n->right);
            return;
        }
        pod(qint32(n->subs.size()));
        for (const pred::Predicate &sub : n->subs)
            predicate(sub);
    }

    const QString &m_uuid;
    char m_inline[1024];
    std::unique_ptr<char[]> m_heap;
    char *m_data = m_inline;
    qsizetype m_capacity = sizeof m_inline, m_size = 0;
};

} // namespace km::ostore::fetch
