// Smart-group predicates as cloud JSON and back: compounds over comparisons of the known task key
// paths with constants. Only trees are built from received JSON, never predicate text.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMSmartGroup.h"
#include "platform/base/Log.h"
#include "platform/objectstore/ObjectID.h"
#include "store/KMCalCalendarStore.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

using km::ostore::ManagedObject;
using km::pred::Expression;
using km::pred::ExprKind;
using km::pred::Op;
using km::pred::Predicate;

namespace {

// Turns smart-group predicates into nested JSON objects and rebuilds them, with one table of key
// paths and one of operators serving both directions. Writing starts in predicateToJson, which
// recurses through compounds and hands both sides of a comparison to expressionToJson; object URIs
// leave as sync UIDs. Reading starts in jsonToPredicate: readPredicate walks the tree,
// readComparison builds the leaves, and rightExpression chooses the constant by the RightKind of
// the key path, turning UIDs back into URIs. One ReadState runs through a whole read, carrying the
// predicate count and the refusal that discards the entire result.
enum class RightKind { Date, CreatedDate, Integer, Text, Project, Context, Tags };

struct KeyPathRow {
    const char *local;
    const char *json;
    RightKind kind;
    const char *what; // the value's name in the reader's messages
};

// Both names must stay unique, as the lookups return the first match. The last three rows need no
// message name, because their branches in rightExpression always return an expression.
const KeyPathRow kKeyPaths[] = {
    {"endDateInternal", "dueDate", RightKind::Date, "Due Date"},
    {"startDateInternal", "startDate", RightKind::Date, "Start Date"},
    {"completedDate", "compDate", RightKind::Date, "Completion Date"},
    {"createdDate", "createdDate", RightKind::CreatedDate, "Created Date"},
    {"flaggedInteger", "flagged", RightKind::Integer, "Flagged value"},
    {"percentComplete", "complete", RightKind::Integer, "Percent Compete"},
    {"priorityInteger", "priority", RightKind::Integer, "Priority"},
    {"actionInteger", "action", RightKind::Integer, "Action"},
    {"typeInteger", "type", RightKind::Integer, "Task Type"},
    {"notesInfoCountInternal", "noteCount", RightKind::Integer, "Note Count"},
    {"FCPriority", "fcPriority", RightKind::Text, "FCPriority"},
    {"title", "title", RightKind::Text, "Title"},
    {"project", "project", RightKind::Project, nullptr},
    {"context", "context", RightKind::Context, nullptr},
    {"tags", "tags", RightKind::Tags, nullptr},
};

struct OperatorRow {
    Op op;
    const char *text;
};

// Searched by op when writing and by text when reading. A text found in no row is taken as the
// name of a custom comparison, so removing a row sends its operator down that path.
const OperatorRow kOperators[] = {
    {Op::Less, "<"},          {Op::LessEq, "<="},       {Op::Greater, ">"},       {Op::GreaterEq, ">="},
    {Op::Equal, "=="},        {Op::NotEqual, "!="},     {Op::Matches, "matches"}, {Op::Like, "like"},
    {Op::BeginsWith, "[="},   {Op::EndsWith, "=]"},     {Op::In, "in"},           {Op::Contains, "[=...=]"},
    {Op::Between, "between"},
};

const QString kWriter = QStringLiteral("[KMOnlineObjectTransformer predicateToJson:]  ");
const QString kReader = QStringLiteral("[KMOnlineObjectTransformer jsonToPredicate:]  ");
const QString kComparisonReader = QStringLiteral("[KMOnlineObjectTransformer jsonToComparisonPredicate:]  ");

// Serves log messages only. QJsonDocument takes an object or an array at its root, so other values
// go through QVariant: the number 5 gives "5".
QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

const KeyPathRow *rowForLocal(const QString &keyPath)
{
    for (const KeyPathRow &row : kKeyPaths)
        if (keyPath == QLatin1String(row.local))
            return &row;
    return nullptr;
}

// Null for an unlisted name, which makes readComparison give up: only key paths of the table can
// enter a predicate through JSON.
const KeyPathRow *rowForJson(const QString &name)
{
    for (const KeyPathRow &row : kKeyPaths)
        if (name == QLatin1String(row.json))
            return &row;
    return nullptr;
}

// Writes a constant as a string or an array, the forms rightExpression takes back. The type tests
// must precede the final toString(), which would turn a bool into "true" instead of "1". Nothing
// is returned only for an object URI without a sync UID.
std::optional<QJsonValue> constantToJson(const QVariant &value, const ManagedObject *account, KMCalCalendarStore *store)
{
    // A missing value travels as an empty string. For a project, a context or a date other than
    // the created one, the reader turns that back into a null constant.
    if (!value.isValid() || value.isNull())
        return QJsonValue(QString());
    if (value.metaType() == QMetaType::fromType<km::Date>())
        return QJsonValue(KMOnlineObjectTransformer::dateToJson(value.value<km::Date>()));
    if (value.metaType().id() == QMetaType::QUrl) {
        const QUrl uri = value.toUrl();
        const km::ostore::ObjectID id = KMCalCalendarStore::managedObjectIDForURIRepresentation(uri);
        // A URI without an ID, a null store and an object not found all lead to an empty UID, just
        // like an object that has none for this account, so one check covers them.
        const ManagedObject *object = id.isNull() || !store ? nullptr : store->objectWithID(id);
        const QString uid = object ? KMCalCalendarStore::UIDForItemSyncAccount(object, account) : QString();
        if (uid.isEmpty()) {
            KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer constantValueExpressionToJson:]  No sync UID found "
                                        "for object URI: %1")
                             .arg(uri.toString()));
            return std::nullopt;
        }
        return QJsonValue(uid);
    }
    if (value.metaType().id() == QMetaType::Bool)
        return QJsonValue(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
        QJsonArray out;
        for (const QVariant &member : value.toList()) {
            // A member that cannot be written becomes an empty string instead of failing the list.
            // For tags the reader skips empty entries, so two tags of which one has no UID come
            // back as one.
            const std::optional<QJsonValue> written = constantToJson(member, account, store);
            out.append(written ? *written : QJsonValue(QString()));
        }
        return QJsonValue(out);
    }
    return QJsonValue(value.toString());
}

// Counts the predicates read so far; a limit exceeded makes the whole value unreadable.
struct ReadState {
    const SyncOperation *op;
    KMCalCalendarStore *store;
    int predicates = 0;
    // Once set it stays set; readPredicate tests it on entry and after each child, so the whole
    // recursion unwinds.
    bool refused = false;
};

// The object of the entity with the UID for the account, as its URI; the store is saved first
// when its identity is still temporary. Nothing for an unknown UID.
std::optional<QUrl> objectURI(const QString &uid, const char *entity, const ReadState &state)
{
    ManagedObject *object = KMOnlineObjectTransformer::jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
        QJsonValue(uid), QString::fromLatin1(entity), state.op, state.store, nullptr);
    if (!object)
        return std::nullopt;
    if (object->objectID().isTemporary() && state.store)
        if (km::Error error = state.store->saveChanges())
            KM_LOG_ERROR(kComparisonReader + QStringLiteral("Saving failed: %1").arg(error.toString()));
    // Checked again because the save may have failed, or there was no store to save. A URI made
    // from a temporary ID would not identify the object lastingly.
    if (object->objectID().isTemporary())
        return std::nullopt;
    return object->objectID().uriRepresentation();
}

bool isToken(const QJsonValue &value)
{
    return value.isString() && KMSmartGroup::IsValidRelativeDayToken(value.toString());
}

// Expects an array already checked by jsonToRelativeDayAggregateWithDefault; a member that is not
// a string would become empty text here.
Expression tokenAggregate(const QJsonArray &tokens)
{
    QList<Expression> members;
    for (const QJsonValue &token : tokens)
        members.append(Expression::constant(token.toString()));
    return Expression::aggregate(members);
}

// The right side for the key path; nothing when the comparison cannot be built (logged).
std::optional<Expression> rightExpression(const KeyPathRow &row, const std::optional<QString> &text,
                                          const std::optional<QJsonArray> &list, const QJsonObject &dict,
                                          const ReadState &state)
{
    // Logs the comparison and returns nothing, so each branch can fail in one statement. The
    // message passed in must still hold a %1 for the JSON.
    const auto invalid = [&](const QString &message) {
        KM_LOG_ERROR(kComparisonReader + message.arg(compact(dict)));
        return std::optional<Expression>();
    };
    const QString what = row.what ? QString::fromLatin1(row.what) : QString();
    switch (row.kind) {
    case RightKind::Date:
    case RightKind::CreatedDate: {
        const bool created = row.kind == RightKind::CreatedDate;
        const QString missing = QStringLiteral("Missing or invalid Created Date: %1");
        if (text && !text->isEmpty()) {
            // A relative-day token stays text and is not turned into a fixed date, so the
            // predicate keeps its relative meaning.
            if (KMSmartGroup::IsValidRelativeDayToken(*text))
                return Expression::constant(*text);
            const std::optional<km::Date> date = KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(
                QJsonValue(*text), std::nullopt, std::nullopt);
            if (date)
                return Expression::constant(QVariant::fromValue(*date));
            // The two-argument arg() fills %1 with the name and %2 with the literal text %1, which
            // invalid() fills next. For the due date, "Invalid %1: %2" becomes "Invalid Due Date:
            // %1" and then ends with the JSON.
            return invalid(created ? missing : QStringLiteral("Invalid %1: %2").arg(what, QStringLiteral("%1")));
        }
        if (list) {
            // The array has to consist of tokens throughout; a single member of another sort fails
            // the comparison. An empty array passes.
            if (KMOnlineObjectTransformer::jsonToRelativeDayAggregateWithDefault(*list, std::nullopt))
                return tokenAggregate(*list);
            return invalid(created ? missing
                                   : QStringLiteral("Invalid aggregate %1 expression: %2").arg(what, QStringLiteral("%1")));
        }
        // Reached with an empty string, or with a right side that is neither string nor array. A
        // created date needs a value, while the other dates may be compared with a null constant.
        if (created)
            return invalid(missing);
        return Expression::constant(QVariant());
    }
    case RightKind::Integer:
        // Only JSON strings arrive in text, so "3" is read while the bare number 3 is refused.
        if (text && !text->isEmpty())
            return Expression::constant(KMOnlineObjectTransformer::textToInt(*text));
        return invalid(QStringLiteral("Missing or invalid %1: %2").arg(what, QStringLiteral("%1")));
    case RightKind::Text:
        if (text && !text->isEmpty())
            return Expression::constant(*text);
        return invalid(QStringLiteral("Missing or invalid %1: %2").arg(what, QStringLiteral("%1")));
    case RightKind::Project:
    case RightKind::Context: {
        // An empty or unknown UID does not fail the comparison but gives a null constant, so the
        // condition stays in the tree and compares with no object.
        if (text && !text->isEmpty())
            if (const std::optional<QUrl> uri =
                    objectURI(*text, row.kind == RightKind::Project ? "KMProject" : "KMContext", state))
                return Expression::constant(*uri);
        return Expression::constant(QVariant());
    }
    case RightKind::Tags: {
        // Unknown, empty and non-string UIDs are left out, and without an array the list stays
        // empty; the comparison is built in each case.
        QVariantList tags;
        if (list)
            for (const QJsonValue &uid : *list)
                if (uid.isString() && !uid.toString().isEmpty())
                    if (const std::optional<QUrl> uri = objectURI(uid.toString(), "KMTag", state))
                        tags.append(*uri);
        return Expression::constant(tags);
    }
    }
    return std::nullopt;
}

// Returns a null predicate for whatever it cannot build, and also sets state.refused for an
// unacceptable pattern. The difference matters: a null comparison is dropped from its compound,
// while a refusal discards the whole tree.
Predicate readComparison(const QJsonValue &value, ReadState &state)
{
    if (!value.isObject() || value.toObject().isEmpty())
        return Predicate();
    const QJsonObject dict = value.toObject();
    const std::optional<QString> left = KMOnlineObjectTransformer::jsonToStringWithDefault(dict.value(u"leftExpr"), std::nullopt);
    if (!left)
        return Predicate();
    const QJsonValue rightValue = dict.value(u"rightExpr");
    std::optional<QString> rightText;
    std::optional<QJsonArray> rightList;
    if (rightValue.isString())
        rightText = rightValue.toString();
    else if (rightValue.isArray())
        rightList = rightValue.toArray();
    const std::optional<QString> operatorText =
        KMOnlineObjectTransformer::jsonToStringWithDefault(dict.value(u"operator"), std::nullopt);
    if (!operatorText)
        return Predicate();
    const KeyPathRow *row = rowForJson(*left);
    if (!row)
        return Predicate();
    const std::optional<Expression> right = rightExpression(*row, rightText, rightList, dict, state);
    if (!right)
        return Predicate();
    const Expression leftExpression = Expression::keyPath(QString::fromLatin1(row->local));
    const int code = KMOnlineObjectTransformer::jsonToComparisonOperatorWithDefault(dict.value(u"operator"),
                                                                                   int(Op::CustomSelector));
    if (code == int(Op::CustomSelector)) {
        // CustomSelector is both the default and the result for an unlisted text. The name is
        // received data, so it is accepted only if hasCustomComparison knows it.
        if (!km::pred::hasCustomComparison(*operatorText))
            return Predicate();
        return Predicate::custom(leftExpression, *right, *operatorText);
    }
    // Checked before the pattern enters the tree. The length test comes first, so an overlong
    // pattern is not compiled at all, and either failure refuses the whole value even if its other
    // comparisons are readable.
    if (code == int(Op::Matches)) {
        const QString pattern = right->constantValue().toString();
        if (pattern.size() > KMOnlineObjectTransformer::kMaximumPatternLength || !QRegularExpression(pattern).isValid()) {
            state.refused = true;
            return Predicate();
        }
    }
    // The JSON carries no comparison options, so they follow from the key path: title and
    // FCPriority ignore case, the other kinds take none.
    const int options = row->kind == RightKind::Text ? int(km::pred::CaseInsensitive) : 0;
    return Predicate::comparison(leftExpression, Op(code), *right, km::pred::Modifier::Direct, options);
}

// Builds one level and recurses into subPredicates. The fallback answers a value that is no object
// or is empty, has neither known key, has an unknown compound type or has no readable child. A
// failed comparison or a refusal gives a null predicate instead.
Predicate readPredicate(const QJsonValue &value, ReadState &state, int depth, const Predicate &fallback)
{
    if (state.refused)
        return Predicate();
    // The root has depth 1, and a tree exactly at either limit is still read. Compounds and
    // comparisons count alike, so an AND of two comparisons counts 3. The depth limit also bounds
    // the recursion on the stack.
    if (depth > KMOnlineObjectTransformer::kMaximumPredicateDepth
        || ++state.predicates > KMOnlineObjectTransformer::kMaximumSubpredicates) {
        state.refused = true;
        return Predicate();
    }
    if (!value.isObject() || value.toObject().isEmpty())
        return fallback;
    const QJsonObject dict = value.toObject();
    if (dict.contains(u"compoundPredicate")) {
        const QJsonObject compound = dict.value(u"compoundPredicate").toObject();
        QList<Predicate> subpredicates;
        for (const QJsonValue &sub : compound.value(u"subPredicates").toArray()) {
            // Children get a null default, so the caller's fallback cannot end up inside a
            // compound. An unreadable child is skipped: an AND of three with one unreadable
            // becomes an AND of the other two.
            const Predicate read = readPredicate(sub, state, depth + 1, Predicate());
            if (state.refused)
                return Predicate();
            if (!read.isNull())
                subpredicates.append(read);
        }
        if (subpredicates.isEmpty())
            return fallback;
        const QString type = compound.value(u"type").toString();
        if (type.compare(u"NOT", Qt::CaseInsensitive) == 0)
            return Predicate::notOf(subpredicates.first());
        if (type.compare(u"AND", Qt::CaseInsensitive) == 0)
            return Predicate::andOf(subpredicates);
        if (type.compare(u"OR", Qt::CaseInsensitive) == 0)
            return Predicate::orOf(subpredicates);
        return fallback;
    }
    if (dict.contains(u"comparisonPredicate")) {
        const Predicate comparison = readComparison(dict.value(u"comparisonPredicate"), state);
        // A refusal is logged once by jsonToPredicate, so it is not reported here as well.
        if (comparison.isNull() && !state.refused)
            KM_LOG_ERROR(kReader + QStringLiteral("Unable to create comparison predicate from object dict: %1").arg(compact(dict)));
        return comparison;
    }
    return fallback;
}

} // namespace

// A custom selector goes out under its own name. As that name has no row in the table, reading it
// gives CustomSelector again.
std::optional<QString> KMOnlineObjectTransformer::comparisonOperatorToJson(const Predicate &comparison)
{
    if (comparison.op() == Op::CustomSelector)
        return comparison.customSelector();
    for (const OperatorRow &row : kOperators)
        if (row.op == comparison.op())
            return QString::fromLatin1(row.text);
    KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer comparisonOperatorToJson:]  Unexpected predicate operator "
                                "type: %1 (%2)")
                     .arg(int(comparison.op()))
                     .arg(comparison.format()));
    return std::nullopt;
}

std::optional<QJsonValue> KMOnlineObjectTransformer::expressionToJson(const Expression &expression,
                                                                      const ManagedObject *account,
                                                                      KMCalCalendarStore *store)
{
    switch (expression.kind()) {
    case ExprKind::KeyPath: {
        // A key path applied to an operand has no JSON form, so it leaves the switch for the error
        // at the end.
        if (expression.hasOperand())
            break;
        const KeyPathRow *row = rowForLocal(expression.keyPath());
        return QJsonValue(row ? QString::fromLatin1(row->json) : expression.keyPath());
    }
    case ExprKind::Constant:
        return constantToJson(expression.constantValue(), account, store);
    case ExprKind::Aggregate: {
        QJsonArray out;
        for (const Expression &member : expression.collection()) {
            const std::optional<QJsonValue> written = expressionToJson(member, account, store);
            out.append(written ? *written : QJsonValue(QString()));
        }
        return QJsonValue(out);
    }
    default:
        break;
    }
    KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer expressionToJson:]  Unexpected expression type: %1 (%2)")
                     .arg(int(expression.kind()))
                     .arg(expression.format()));
    return std::nullopt;
}

// A failure anywhere in the tree returns nothing for the whole of it, because an OR sent without
// one of its branches would select different tasks.
std::optional<QJsonObject> KMOnlineObjectTransformer::predicateToJson(const Predicate &predicate, const QString &entity,
                                                                      const ManagedObject *account,
                                                                      KMCalCalendarStore *store)
{
    if (predicate.isNull()) {
        KM_LOG_ERROR(kWriter + QStringLiteral("Cannot transform nil predicate"));
        return std::nullopt;
    }
    if (predicate.isCompound()) {
        QJsonArray subpredicates;
        for (const Predicate &sub : predicate.subpredicates()) {
            const std::optional<QJsonObject> written = predicateToJson(sub, entity, account, store);
            if (!written)
                return std::nullopt;
            subpredicates.append(*written);
        }
        const Predicate::CompoundType type = predicate.compoundType();
        const QString typeText = type == Predicate::CompoundType::Not   ? QStringLiteral("NOT")
                                 : type == Predicate::CompoundType::And ? QStringLiteral("AND")
                                                                        : QStringLiteral("OR");
        return QJsonObject{{u"compoundPredicate"_qs, QJsonObject{{u"type"_qs, typeText}, {u"subPredicates"_qs, subpredicates}}}};
    }
    if (predicate.isComparison()) {
        const std::optional<QJsonValue> left = expressionToJson(predicate.left(), account, store);
        const std::optional<QJsonValue> right = expressionToJson(predicate.right(), account, store);
        const std::optional<QString> op = comparisonOperatorToJson(predicate);
        if (!left || !right || !op) {
            KM_LOG_ERROR(kWriter + QStringLiteral("Missing component, skipping comparison predicate: %1").arg(predicate.format()));
            return std::nullopt;
        }
        return QJsonObject{{u"comparisonPredicate"_qs,
                            QJsonObject{{u"leftExpr"_qs, *left}, {u"operator"_qs, *op}, {u"rightExpr"_qs, *right}}}};
    }
    KM_LOG_ERROR(kWriter + QStringLiteral("Unexpected predicate type: %1").arg(predicate.format()));
    return std::nullopt;
}

// Each call starts a fresh ReadState, so the limits apply to one received value as a whole. A
// refusal returns a null predicate and not the fallback.
Predicate KMOnlineObjectTransformer::jsonToPredicate(const QJsonValue &value, const SyncOperation *op,
                                                     KMCalCalendarStore *store, const Predicate &fallback)
{
    ReadState state{op, store};
    const Predicate read = readPredicate(value, state, 1, fallback);
    if (state.refused) {
        KM_LOG_ERROR(kReader + QStringLiteral("Predicate over the nesting, size or pattern limits: %1").arg(compact(value).left(200)));
        return Predicate();
    }
    return read;
}

// The fallback serves only a missing, non-string or empty value. An unlisted text gives
// CustomSelector, and the caller has to check that name itself.
int KMOnlineObjectTransformer::jsonToComparisonOperatorWithDefault(const QJsonValue &value, int fallback)
{
    if (!value.isString() || value.toString().isEmpty())
        return fallback;
    const QString text = value.toString();
    // The single ellipsis character is accepted besides the three dots of the table, which are
    // what the writer sends.
    if (text == QStringLiteral("[=\u2026=]"))
        return int(Op::Contains);
    for (const OperatorRow &row : kOperators)
        if (text == QLatin1String(row.text))
            return int(row.op);
    return int(Op::CustomSelector);
}

QVariant KMOnlineObjectTransformer::jsonToRelativeDayTokenWithDefault(const QJsonValue &value, const QVariant &fallback)
{
    return isToken(value) ? QVariant(value.toString()) : fallback;
}

// All or nothing: the array comes back unchanged if each member is a token, otherwise the fallback
// does.
std::optional<QJsonArray> KMOnlineObjectTransformer::jsonToRelativeDayAggregateWithDefault(
    const QJsonValue &value, const std::optional<QJsonArray> &fallback)
{
    if (!value.isArray())
        return fallback;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &member : array)
        if (!isToken(member))
            return fallback;
    return array;
}

// Tasks are the one entity with a JSON name; another is logged and gives an empty string.
QString KMOnlineObjectTransformer::smartGroupEntityToJson(const QString &entity)
{
    if (entity == QStringLiteral("KMCalTask"))
        return QStringLiteral("Task");
    KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer smartGroupEntityToJson:]  Unexpected entity name: %1").arg(entity));
    return QString();
}

QString KMOnlineObjectTransformer::jsonToSmartGroupEntityWithDefault(const QJsonValue &value, const QString &fallback)
{
    if (!value.isString())
        return fallback;
    if (value.toString() == QStringLiteral("Task"))
        return QStringLiteral("KMCalTask");
    KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer jsonToSmartGroupEntity:]  Unexpected entity name: %1")
                     .arg(value.toString()));
    return fallback;
}
