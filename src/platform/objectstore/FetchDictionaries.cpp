// Fetching dictionaries: the properties and expressions asked for, in SQL when each has an exact
// form there, else read from the fetched objects (an aggregate over all of them as one row).
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/FetchSupport.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSqlSchema.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/SqlFunctions.h"
#include "platform/predicate/SqlTranslator.h"

#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <functional>
#include <optional>

namespace km::ostore {

namespace {

// Expressions pass through here whether SQL or memory computed them, so both ways give the same
// type. Nil becomes an invalid QVariant, which the callers take as a sign to leave the key out of
// the row.
QVariant convertResult(const QVariant &v, AttrType t)
{
    if (pred::isNil(v))
        return QVariant();
    switch (t) {
    case AttrType::Bool:
        return v.toLongLong() != 0;
    case AttrType::Int16:
    case AttrType::Int32:
        // Int16 shares this branch and is not cut to 16 bits: 70000 stays 70000.
        return int(v.toLongLong());
    case AttrType::Int64:
        return qlonglong(v.toLongLong());
    case AttrType::Float:
        return float(v.toDouble());
    case AttrType::Double:
        return v.toDouble();
    case AttrType::Date:
        // A value that is already a Date passes unchanged; anything else is read as a number and
        // made into one.
        if (v.metaType() == QMetaType::fromType<km::Date>())
            return v;
        return QVariant::fromValue(km::Date(v.toDouble()));
    default:
        return v;
    }
}

// The attribute a key path through to-one steps ends at (null when it is no attribute).
const AttributeDesc *attributeAtPath(const EntityDesc *e, const QString &path)
{
    // For "a.b.name" the loop follows the relationships a and b, then looks up name as an
    // attribute of b's destination.
    const QStringList parts = path.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size() && e; ++i) {
        if (i == parts.size() - 1)
            return e->attribute(parts[i]);
        const RelationshipDesc *r = e->relationship(parts[i]);
        // A to-many step has no single value for a row, so such a path counts as no attribute.
        if (!r || r->toMany)
            return nullptr;
        e = r->destination;
    }
    return nullptr;
}


// The SQL result columns of a dictionary fetch, their names in the rows and how each value is
// converted; none when a property has no exact form in SQL.
struct DictionaryColumns {
    // The three lists run in parallel: entry i of each describes result column i, so they must be
    // appended to together.
    QStringList cols, names;
    QList<std::function<QVariant(const QVariant &)>> converters;
};

// All or nothing: one property without a SQL form sends the whole fetch to memory, since a row
// cannot be put together from both. The predicate must already be in the translator, because its
// exactness is read first.
std::optional<DictionaryColumns> dictionaryColumns(const FetchRequest &request, const EntityDesc *entity,
                                                   pred::SqlTranslator &t)
{
    DictionaryColumns c;
    // An inexact predicate rules SQL out even if every column translates, as nothing filters the
    // rows of the SELECT afterwards.
    bool sqlOk = t.isExact();
    for (const auto &p : request.propertiesToFetch) {
        if (const QString *kp = std::get_if<QString>(&p)) {
            const auto col = t.columnForKeyPath(*kp);
            const AttributeDesc *a = attributeAtPath(entity, *kp);
            // Both are needed: the column to select, and the attribute for the type its value is
            // converted to.
            if (!col || !a) {
                sqlOk = false;
                break;
            }
            c.cols.append(*col);
            c.names.append(*kp);
            const AttrType type = a->type;
            // The type is captured by value because the converter runs after this function has
            // returned.
            c.converters.append([type](const QVariant &v) { return convertResult(v, type); });
        } else {
            const auto &ed = std::get<ExpressionDescription>(p);
            const auto sql = t.sqlForExpression(ed.expression);
            if (!sql) {
                sqlOk = false;
                break;
            }
            c.cols.append(*sql);
            c.names.append(ed.name);
            const AttrType type = ed.resultType;
            c.converters.append([type](const QVariant &v) { return convertResult(v, type); });
        }
    }
    // With no properties there would be nothing to select; the way through memory then gives empty
    // rows.
    if (!sqlOk || c.cols.isEmpty())
        return std::nullopt;
    return c;
}

// The SELECT of a dictionary fetch (distinct, order, limit and offset); its values go to binds.
QString dictionarySelect(const FetchRequest &request, pred::SqlTranslator &t, const QStringList &cols,
                         QVariantList *binds)
{
    // DISTINCT compares the selected columns, and SQLite applies it before LIMIT, so a limit of 10
    // counts ten different rows. The texts are filled in by one arg call, so a percent sign inside
    // one of them is not taken for a placeholder.
    QString sql = QStringLiteral("SELECT %1%2 FROM %3 WHERE %4")
                      .arg(request.returnsDistinctResults ? QStringLiteral("DISTINCT ") : QString(),
                           cols.join(QStringLiteral(", ")), t.fromClause(), t.whereClause());
    QStringList order;
    for (const SortDescriptor &sd : request.sortDescriptors)
        if (const auto col = t.columnForKeyPath(sd.keyPath))
            order.append(*col + fetch::collationFor(sd.comparator) + (sd.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    *binds = t.binds();
    if (request.fetchLimit > 0 || request.fetchOffset > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        // SQLite takes OFFSET only after a LIMIT, and a negative limit means none: limit 0 with
        // offset 20 binds -1 and 20. These values go last because their placeholders end the
        // statement.
        binds->append(qlonglong(request.fetchLimit > 0 ? request.fetchLimit : -1));
        binds->append(qlonglong(std::max(0, request.fetchOffset)));
    }
    return sql;
}

// Does the fetch ask for an aggregate (a function over all the fetched objects)?
bool fetchesAggregate(const FetchRequest &request)
{
    // Only the outermost kind of an expression counts. A single function among the properties
    // turns the whole result into one row.
    return std::any_of(request.propertiesToFetch.begin(), request.propertiesToFetch.end(), [](const auto &p) {
        return std::holds_alternative<ExpressionDescription>(p)
            && std::get<ExpressionDescription>(p).expression.kind() == pred::ExprKind::Function;
    });
}

// The dictionaries of fetched objects, their values read per object (one row of the functions
// applied to all of them for an aggregate).
QList<QVariantMap> dictionariesOfObjects(const FetchRequest &request, const ObjectList &objects, bool aggregate)
{
    QVariantList objectValues;
    for (const auto &o : objects)
        objectValues.append(fetch::asObject(o.get()));
    if (aggregate) {
        QVariantMap row;
        for (const auto &p : request.propertiesToFetch) {
            // Plain key paths are left out of the single row, while each expression gets the whole
            // list, even one that is not a function.
            if (const auto *ed = std::get_if<ExpressionDescription>(&p)) {
                // The function applied to the list of fetched objects.
                const QVariant v = pred::evaluateExpression(ed->expression, QVariant(objectValues));
                if (v.isValid())
                    row.insert(ed->name, convertResult(v, ed->resultType));
            }
        }
        // The row is returned even when no objects were fetched; it then holds whatever the
        // functions give for an empty list.
        return {row};
    }
    QList<QVariantMap> rows;
    QSet<QString> seen;
    for (const auto &o : objects) {
        QVariantMap row;
        for (const auto &p : request.propertiesToFetch) {
            if (const QString *kp = std::get_if<QString>(&p)) {
                const QVariant v = o->valueForKeyPath(*kp);
                if (v.isValid())
                    row.insert(*kp, v);
            } else {
                const auto &ed = std::get<ExpressionDescription>(p);
                const QVariant v = pred::evaluateExpression(ed.expression, fetch::asObject(o.get()));
                if (v.isValid())
                    row.insert(ed.name, convertResult(v, ed.resultType));
            }
        }
        // Duplicates are judged on the finished row. The first one stays, so the order of the
        // fetched objects is kept.
        if (request.returnsDistinctResults) {
            const QString key = QString::fromUtf8(QJsonDocument::fromVariant(row).toJson(QJsonDocument::Compact));
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        rows.append(row);
    }
    return rows;
}

} // namespace

// Tries one SELECT first and falls back to fetching objects. A failure and a fetch without matches
// both return an empty list; only the error tells them apart, and it is written on failure alone.
QList<QVariantMap> Context::fetchDictionaries(const FetchRequest &request, km::Error *error)
{
    checkThread();
    auto fail = [&](const km::Error &e) {
        KM_LOG_ERROR(QStringLiteral("fetch failed: %1").arg(e.toString()));
        if (error)
            *error = e;
        return QList<QVariantMap>();
    };
    if (!m_coordinator || !m_coordinator->hasStore())
        return fail(makeError(GenericError, QStringLiteral("no store is open")));
    const EntityDesc *entity = m_coordinator->model()->entity(request.entityName);
    if (!entity)
        return fail(makeError(GenericError, QStringLiteral("fetch of unknown entity %1").arg(request.entityName)));
    StoreSqlSchema sqlSchema(*m_coordinator->schema(), m_coordinator->storeUuid());
    pred::SqlTranslator t(sqlSchema, entity->name());
    // False here means the predicate is in error and ends the fetch. One that is merely inexact in
    // SQL passes, and dictionaryColumns then turns SQL down.
    if (!request.predicate.isNull() && !t.addPredicate(request.predicate))
        return fail(t.error());
    // The restriction has to be in place before dictionarySelect reads the WHERE clause.
    t.restrictToEntity(request.includesSubentities);
    if (const auto columns = dictionaryColumns(request, entity, t)) {
        QVariantList binds;
        const QString sql = dictionarySelect(request, t, columns->cols, &binds);
        km::Error err;
        SqliteConnection *c = conn(&err);
        if (!c)
            return fail(err);
        Statement s = c->prepare(sql, &err);
        if (!s.isValid())
            return fail(err);
        pred::bindSqlValues(s.handle(), binds);
        QList<QVariantMap> rows;
        int rc = 0;
        // The loop ends both after the last row and on an error; rc tells which.
        while (s.step(&rc)) {
            QVariantMap row;
            for (int i = 0; i < columns->cols.size(); ++i) {
                // A NULL column converts to an invalid value, so its name is missing from the row
                // rather than present with a null.
                const QVariant v = columns->converters[i](pred::sqlColumnToVariant(s.handle(), i));
                if (v.isValid())
                    row.insert(columns->names[i], v);
            }
            rows.append(row);
        }
        // Rows read before an error are dropped, so a caller never gets part of a result.
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("fetch failed")));
        return rows;
    }
    // In memory: objects of the store (no pending changes), values read per object.
    FetchRequest objectsRequest = request;
    // The SELECT sees stored rows only, so unsaved changes are kept out here too; otherwise the
    // result would depend on which way was taken.
    objectsRequest.includesPendingChanges = false;
    objectsRequest.resultType = ResultType::Objects;
    const bool aggregate = fetchesAggregate(request);
    if (aggregate) {
        // The limit would cut the objects before the function sees them: with a limit of 10, a sum
        // over 500 objects would add up just ten.
        objectsRequest.fetchLimit = 0;
        objectsRequest.fetchOffset = 0;
    }
    km::Error err;
    // This call already filters, sorts and pages, so the rows are built from the final objects in
    // their final order. The local error is needed because the caller's pointer may be null.
    const ObjectList objects = fetch(objectsRequest, &err);
    if (!err.isNull())
        return fail(err);
    return dictionariesOfObjects(request, objects, aggregate);
}

} // namespace km::ostore
