/*
 * Computes one aggregate, such as a sum or a maximum, over an attribute of the entities that match
 * a predicate. The work is left to a dictionary fetch with a single computed column, whose value
 * is returned.
 */
#include "model/MCAggregate.h"

#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"

using namespace km::ostore;

QVariant aggregateOperationOnAttributeWithPredicateInManagedObjectContext(const QString &entityName,
                                                                        const QString &function,
                                                                        const QString &attribute,
                                                                        const km::pred::Predicate &predicate,
                                                                        Context *context)
{
    // Built as an expression tree, never as text: the attribute name stays a key path.
    const QString name = function.endsWith(QLatin1Char(':')) ? function : function + QLatin1Char(':');
    FetchRequest request(entityName);
    request.resultType = ResultType::Dictionaries;
    request.predicate = predicate;
    // The name passed here ends in one colon: both "sum" and "sum:" arrive as "sum:". The column
    // is declared Int64 whatever the attribute's own type is.
    request.propertiesToFetch = {ExpressionDescription{
        QStringLiteral("result"),
        km::pred::Expression::function(name, {km::pred::Expression::keyPath(attribute)}),
        AttrType::Int64,
    }};
    km::Error error;
    const QList<QVariantMap> rows = context->fetchDictionaries(request, &error);
    if (error) {
        KM_LOG_ERROR(QStringLiteral("ERROR during aggregateOperation: %1, %2!")
                         .arg(error.toString(), QVariant(error.userInfo()).toString()));
        // A failed fetch gives an invalid QVariant, just as an empty result does; only the log
        // tells them apart.
        return {};
    }
    if (rows.isEmpty())
        return {};
    return rows.first().value(QStringLiteral("result"));
}
