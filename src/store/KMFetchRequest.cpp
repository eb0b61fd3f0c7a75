/*
 * Turns a fetch request into a keyed archive and back, and maintains the filter that is stored on
 * its own as well as inside the predicate. Writing walks each predicate tree, swaps stored objects
 * for URIs and keeps the result as format text inside a map of plain values. Reading goes the
 * other way and checks as it goes: the entity against the model, the predicate's shape before its
 * URIs are resolved, and the enum numbers before they are cast. A failure in any of these checks
 * yields nullopt, not a partly filled request.
 */
#include "store/KMFetchRequest.h"

#include "platform/base/Codable.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/NSPredicateExtensions.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

using km::pred::ExprKind;

namespace
{

// Root keys of the archive, shared by archivedData and fromArchivedData. Changing a string cuts
// off existing archives: a lost date key reads as no date, while a lost platform key leaves no
// entity name to look up.
const QString kStartKey = QStringLiteral("eventPredicateStartDate");
const QString kEndKey = QStringLiteral("eventPredicateEndDate");
const QString kSearchKey = QStringLiteral("searchString");
const QString kFilterKey = QStringLiteral("filterPredicate");
const QString kCommentsKey = QStringLiteral("searchComments");
const QString kPlatformKey = QStringLiteral("fetchRequest");

using ConstantMap = std::function<QVariant(const QVariant &)>;

// Declared ahead because the two overloads call each other: a comparison holds expressions, and a
// subquery expression holds a predicate.
Predicate mapConstants(const Predicate &p, const ConstantMap &f);

// Rebuilds the tree with f applied to each constant and leaves the source untouched. Kinds that
// hold no constant, such as a variable or a key path without an operand, come back as they are.
Expression mapConstants(const Expression &e, const ConstantMap &f)
{
    auto each = [&](const QList<Expression> &list) {
        QList<Expression> mapped;
        for (const Expression &x : list)
            mapped << mapConstants(x, f);
        return mapped;
    };
    switch (e.kind()) {
    case ExprKind::Constant:
        return Expression::constant(f(e.constantValue()));
    case ExprKind::KeyPath:
        return e.hasOperand() ? Expression::keyPath(e.keyPath(), mapConstants(e.operand(), f)) : e;
    case ExprKind::Subquery:
        return Expression::subquery(mapConstants(e.subqueryCollection(), f), e.subqueryVariable(),
                                    mapConstants(e.subqueryPredicate(), f));
    case ExprKind::Aggregate:
        return Expression::aggregate(each(e.collection()));
    case ExprKind::Function:
        return Expression::function(e.functionName(), each(e.arguments()));
    default:
        return e;
    }
}

Predicate mapConstants(const Predicate &p, const ConstantMap &f)
{
    if (p.isComparison()) {
        // A custom comparison is identified by its selector, which comparison() has no parameter
        // for, so it needs its own factory.
        if (p.op() == km::pred::Op::CustomSelector)
            return Predicate::custom(mapConstants(p.left(), f), mapConstants(p.right(), f),
                                     p.customSelector());
        return Predicate::comparison(mapConstants(p.left(), f), p.op(), mapConstants(p.right(), f),
                                     p.modifier(), p.options());
    }
    if (p.isCompound()) {
        QList<Predicate> subs;
        for (const Predicate &sub : p.subpredicates())
            subs << mapConstants(sub, f);
        return Predicate::compound(p.compoundType(), subs);
    }
    // What is left has no operands (null, true or false), so there is nothing to map.
    return p;
}

// A stored object, or a list of them, as object URIs and back; other values unchanged.
QVariant objectsToURIs(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &item : v.toList())
            list << objectsToURIs(item);
        return list;
    }
    // The adapter lookup doubles as the test for a stored object: without an adapter the value
    // passes through unchanged.
    const km::pred::ObjectAdapter *adapter = km::pred::objectAdapter(v);
    return adapter ? QVariant(adapter->uriRepresentation(v)) : v;
}

// Inverse of objectsToURIs, descending into lists the same way. The value's type alone decides, so
// every URL constant is handed to the resolver.
QVariant urisToObjects(const QVariant &v, const KMPredicateObjectResolver &resolver)
{
    if (v.metaType().id() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &item : v.toList())
            list << urisToObjects(item, resolver);
        return list;
    }
    return v.metaType().id() == QMetaType::QUrl ? resolver.objectWithURI(v.toUrl()) : v;
}

// Predicates travel as their format text with stored objects replaced by URI constants.
QString predicateText(const Predicate &p)
{
    // A null predicate becomes a null string, which decodedPredicate reads back as no predicate.
    return p.isNull() ? QString() : mapConstants(p, objectsToURIs).format();
}

bool expressionIsPlain(const Expression &e);

// Decides whether a parsed predicate may be used, by walking the whole tree: one refused leaf
// refuses everything above it. Custom selectors are refused because they name code to run.
bool predicateIsPlain(const Predicate &p)
{
    switch (p.kind()) {
    case Predicate::Kind::None:
    case Predicate::Kind::True:
    case Predicate::Kind::False:
        return true;
    case Predicate::Kind::Comparison:
        return p.op() != km::pred::Op::CustomSelector && expressionIsPlain(p.left()) &&
               expressionIsPlain(p.right());
    case Predicate::Kind::And:
    case Predicate::Kind::Or:
    case Predicate::Kind::Not:
        for (const Predicate &sub : p.subpredicates())
            if (!predicateIsPlain(sub))
                return false;
        return true;
    }
    // Reached only by a kind the switch doesn't list, so a newly added kind is refused until
    // someone allows it here. expressionIsPlain ends the same way.
    return false;
}

// Only values, key paths and subqueries: a decoded request never calls functions.
bool expressionIsPlain(const Expression &e)
{
    switch (e.kind()) {
    case ExprKind::Constant:
    case ExprKind::Self:
    case ExprKind::Variable:
        return true;
    case ExprKind::KeyPath:
        return !e.hasOperand() || expressionIsPlain(e.operand());
    case ExprKind::Subquery:
        return expressionIsPlain(e.subqueryCollection()) && predicateIsPlain(e.subqueryPredicate());
    case ExprKind::Aggregate:
        for (const Expression &element : e.collection())
            if (!expressionIsPlain(element))
                return false;
        return true;
    case ExprKind::Function:
        return false;
    }
    return false;
}

// A null result has two meanings: the text was empty, which is no error, or the predicate was
// refused, which fills error. Callers tell them apart by looking at the text or at whether the
// entry exists.
Predicate decodedPredicate(const QVariant &text, const KMPredicateObjectResolver &resolver, km::Error *error)
{
    const QString format = text.toString();
    if (format.isEmpty())
        return {};
    km::Error parseError;
    const Predicate parsed = Predicate::parse(format, {}, &parseError);
    if (parsed.isNull() || !predicateIsPlain(parsed)) {
        if (error)
            *error = km::Error::make(
                km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::ClassNotAllowedError,
                QStringLiteral("refused predicate in archived fetch request: %1").arg(format));
        return {};
    }
    // URIs are resolved only after the shape check, so a refused predicate never reaches the
    // resolver.
    return mapConstants(parsed, [&](const QVariant &v) { return urisToObjects(v, resolver); });
}

// The field names and enum numbers here are the archive format and must match readPlatformFields.
// Enums are stored as integers, so renumbering Comparator or ResultType would change what existing
// archives mean.
QVariantMap platformFields(const km::ostore::FetchRequest &r)
{
    QVariantList sorts;
    for (const auto &s : r.sortDescriptors)
        sorts << QVariantMap{{QStringLiteral("key"), s.keyPath},
                             {QStringLiteral("ascending"), s.ascending},
                             {QStringLiteral("comparator"), qint64(s.comparator)}};
    return {{QStringLiteral("entityName"), r.entityName},
            {QStringLiteral("includesSubentities"), r.includesSubentities},
            {QStringLiteral("predicate"), predicateText(r.predicate)},
            {QStringLiteral("sortDescriptors"), sorts},
            {QStringLiteral("fetchLimit"), qint64(r.fetchLimit)},
            {QStringLiteral("fetchOffset"), qint64(r.fetchOffset)},
            {QStringLiteral("fetchBatchSize"), qint64(r.fetchBatchSize)},
            {QStringLiteral("includesPendingChanges"), r.includesPendingChanges},
            {QStringLiteral("returnsObjectsAsFaults"), r.returnsObjectsAsFaults},
            {QStringLiteral("includesPropertyValues"), r.includesPropertyValues},
            {QStringLiteral("returnsDistinctResults"), r.returnsDistinctResults},
            {QStringLiteral("shouldRefreshRefetchedObjects"), r.shouldRefreshRefetchedObjects},
            {QStringLiteral("resultType"), qint64(r.resultType)},
            {QStringLiteral("relationshipKeyPathsForPrefetching"), r.relationshipKeyPathsForPrefetching}};
}

// Fills r in place and may leave it half filled when it returns false, so the caller must drop it.
// Sort descriptors are appended, so r has to start without any. The entity name is not set here;
// the caller has already checked it and built r with it.
bool readPlatformFields(const QVariantMap &m, km::ostore::FetchRequest &r,
                        const KMPredicateObjectResolver &resolver, km::Error *error)
{
    // Settings that default to true name that default explicitly, since a missing entry would
    // otherwise read as false.
    r.includesSubentities = m.value(QStringLiteral("includesSubentities"), true).toBool();
    const QVariant predicate = m.value(QStringLiteral("predicate"));
    r.predicate = decodedPredicate(predicate, resolver, error);
    // Null despite non-empty text means refused. Without this test the request would run with no
    // predicate and match far more than was asked for.
    if (r.predicate.isNull() && !predicate.toString().isEmpty())
        return false;
    for (const QVariant &v : m.value(QStringLiteral("sortDescriptors")).toList()) {
        const QVariantMap s = v.toMap();
        const qint64 comparator = s.value(QStringLiteral("comparator")).toLongLong();
        // Checked before the cast, so that no number outside the enum's range becomes a
        // Comparator. A missing entry reads as 0 and passes.
        if (comparator < 0 || comparator > qint64(km::ostore::Comparator::LocalizedCaseInsensitive))
            return false;
        r.sortDescriptors << km::ostore::SortDescriptor{s.value(QStringLiteral("key")).toString(),
                                                        s.value(QStringLiteral("ascending"), true).toBool(),
                                                        km::ostore::Comparator(comparator)};
    }
    r.fetchLimit = int(m.value(QStringLiteral("fetchLimit")).toLongLong());
    r.fetchOffset = int(m.value(QStringLiteral("fetchOffset")).toLongLong());
    r.fetchBatchSize = int(m.value(QStringLiteral("fetchBatchSize")).toLongLong());
    r.includesPendingChanges = m.value(QStringLiteral("includesPendingChanges"), true).toBool();
    r.returnsObjectsAsFaults = m.value(QStringLiteral("returnsObjectsAsFaults"), true).toBool();
    r.includesPropertyValues = m.value(QStringLiteral("includesPropertyValues"), true).toBool();
    r.returnsDistinctResults = m.value(QStringLiteral("returnsDistinctResults")).toBool();
    r.shouldRefreshRefetchedObjects = m.value(QStringLiteral("shouldRefreshRefetchedObjects")).toBool();
    const qint64 resultType = m.value(QStringLiteral("resultType")).toLongLong();
    if (resultType < 0 || resultType > qint64(km::ostore::ResultType::Dictionaries))
        return false;
    r.resultType = km::ostore::ResultType(resultType);
    r.relationshipKeyPathsForPrefetching =
        m.value(QStringLiteral("relationshipKeyPathsForPrefetching")).toStringList();
    return true;
}

// An absent date becomes an invalid variant, which archivedData later strips from the map.
QVariant optionalDate(const std::optional<km::Date> &d)
{
    return d ? QVariant::fromValue(*d) : QVariant();
}

std::optional<km::Date> readDate(const QVariant &v)
{
    // Exact type match with no conversion: a string or number stored under a date key counts as no
    // date, not as an error.
    if (v.metaType() == QMetaType::fromType<km::Date>())
        return v.value<km::Date>();
    return std::nullopt;
}

} // namespace

void KMFetchRequest::setFilterPredicate(const km::pred::Predicate &filter)
{
    m_filterPredicate = filter;
    if (filter.isNull())
        return;
    // Filters accumulate here: with predicate P, setting F and then G leaves P AND F AND G, while
    // filterPredicate() returns only G. Assigning predicate afterwards drops the filter's
    // condition, so set the predicate first.
    predicate = predicate.isNull() ? filter : Predicate::andOf({predicate, filter});
}

KMFetchRequest KMFetchRequest::copy() const
{
    KMFetchRequest c(entityName);
    // Assigns only the base class part, including a predicate that already contains the filter. It
    // has to come before setFilterPredicate, whose change to the predicate it would overwrite.
    static_cast<km::ostore::FetchRequest &>(c) = *this;
    c.tempStore = tempStore;
    c.eventPredicateStartDate = eventPredicateStartDate;
    c.eventPredicateEndDate = eventPredicateEndDate;
    // Sets the field and ANDs again: P AND F becomes (P AND F) AND F, which matches the same
    // objects in a longer predicate.
    c.setFilterPredicate(m_filterPredicate);
    return c;
}

QByteArray KMFetchRequest::archivedData(km::Error *error) const
{
    QVariantMap root;
    root.insert(kStartKey, optionalDate(eventPredicateStartDate));
    root.insert(kEndKey, optionalDate(eventPredicateEndDate));
    if (!searchString.isNull())
        root.insert(kSearchKey, searchString);
    if (!m_filterPredicate.isNull())
        root.insert(kFilterKey, predicateText(m_filterPredicate));
    root.insert(kCommentsKey, searchComments);
    root.insert(kPlatformKey, platformFields(*this));
    // Drops entries without a value, here the absent dates. erase() already returns the next
    // iterator, so the loop steps forward only when it keeps an entry.
    for (auto it = root.begin(); it != root.end();)
        it = it.value().isValid() ? std::next(it) : root.erase(it);
    return km::KeyedArchiver::archivedData(QVariant(root), error);
}

std::optional<KMFetchRequest> KMFetchRequest::fromArchivedData(const QByteArray &data,
                                                               const km::ostore::Model &model,
                                                               const KMPredicateObjectResolver &resolver,
                                                               km::Error *error)
{
    namespace c = km::coder;
    // The list limits what the archive may contain. Object URIs need no class of their own because
    // they sit inside the predicate text; a new field of another type would need its class added.
    const QVariant rootValue = km::KeyedUnarchiver::unarchivedObject(
        data, {c::kDictionary, c::kArray, c::kString, c::kNumber, c::kDate}, error);
    const QVariantMap root = rootValue.toMap();
    const QVariantMap platform = root.value(kPlatformKey).toMap();
    const QString entity = platform.value(QStringLiteral("entityName")).toString();
    auto refuse = [&](const QString &why) -> std::optional<KMFetchRequest> {
        // Keeps an error that is already set, so the more specific reason from the unarchiver or
        // decodedPredicate isn't replaced by the general one.
        if (error && !*error)
            *error = km::Error::make(km::KeyedUnarchiver::kErrorDomain,
                                     km::KeyedUnarchiver::ClassNotAllowedError, why);
        return std::nullopt;
    };
    // toMap() gives an empty map for anything that isn't a dictionary, so this also catches a root
    // of the wrong type.
    if (root.isEmpty())
        return refuse(QStringLiteral("not an archived fetch request"));
    if (!model.entity(entity))
        return refuse(QStringLiteral("archived fetch request names an unknown entity: %1").arg(entity));
    KMFetchRequest request(entity);
    if (!readPlatformFields(platform, request, resolver, error))
        return refuse(QStringLiteral("archived fetch request has refused settings"));
    request.eventPredicateStartDate = readDate(root.value(kStartKey));
    request.eventPredicateEndDate = readDate(root.value(kEndKey));
    request.searchString = root.value(kSearchKey).toString();
    request.searchComments = root.value(kCommentsKey).toBool();
    if (root.contains(kFilterKey)) {
        const Predicate filter = decodedPredicate(root.value(kFilterKey), resolver, error);
        // The filter entry is written only for a non-null filter, so a null result, even from
        // empty text, is refused.
        if (filter.isNull())
            return refuse(QStringLiteral("archived fetch request has a refused filter"));
        // The archived predicate already includes the filter, so it is ANDed in a second time, as
        // in copy().
        request.setFilterPredicate(filter);
    }
    return request;
}

QString KMFetchRequest::description() const
{
    const QString base =
        QStringLiteral("<KMFetchRequest> (entity: %1; predicate: (%2); sortDescriptors: (%3); limit: %4)")
            .arg(entityName, predicate.isNull() ? QStringLiteral("null") : predicate.format())
            .arg(sortDescriptors.size())
            .arg(fetchLimit);
    return QStringLiteral("%1%2").arg(base, tempStore ? QStringLiteral(" Using Temporary Store") : QString());
}
