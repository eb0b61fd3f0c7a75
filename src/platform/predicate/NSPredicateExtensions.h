// Queries and rewrites over predicate trees of compound and comparison predicates. Every rewrite
// returns a new tree; a null Predicate stands for nil (as argument and as result).
//
// Used for storing smart-group predicates (stored objects <-> object URIs), by the store's fetches
// and repairs, and by alarm scheduling (key-path rewrites).
#pragma once

#include "platform/predicate/Predicate.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <optional>

// Marker standing for the evaluated object (SELF) where a key path is expected. It is a type of its
// own: a string of the same text is an ordinary key path.
struct KMPredicateSelfExpressionMarker {
    friend bool operator==(KMPredicateSelfExpressionMarker, KMPredicateSelfExpressionMarker) { return true; }
};
inline constexpr KMPredicateSelfExpressionMarker KMPredicateSelfExpression{};

// A key-path argument: a key path text, or the SELF marker.
class KMPredicateKeyPathArgument {
public:
    KMPredicateKeyPathArgument(const QString &keyPath) : m_keyPath(keyPath) {}
    KMPredicateKeyPathArgument(const char *keyPath) : m_keyPath(QString::fromUtf8(keyPath)) {}
    KMPredicateKeyPathArgument(KMPredicateSelfExpressionMarker) : m_isSelfMarker(true) {}
    bool isSelfMarker() const { return m_isSelfMarker; }
    const QString &keyPath() const { return m_keyPath; }

private:
    QString m_keyPath;
    bool m_isSelfMarker = false;
};

// What the URI-to-object rewrite asks: the store object an object URI names, or an invalid QVariant
// when there is none. The calendar store implements it.
class KMPredicateObjectResolver {
public:
    virtual ~KMPredicateObjectResolver();
    virtual QVariant objectWithURI(const QUrl &uri) const = 0;
};

using km::pred::Expression;
using km::pred::Predicate;

// Stored-object constants -> constants holding their object URI (QUrl). Collections stay unchanged.
Predicate PredicateByReplacingManagedObjectWithURIForPredicate(const Predicate &predicate);
// URL constants -> the stored objects they name (nil constant when the store has none).
Predicate PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(const Predicate &predicate,
                                                                       const KMPredicateObjectResolver &store);

Predicate predicateByReplacingKeyPathWithKeyPath(const Predicate &predicate, const KMPredicateKeyPathArgument &oldKeyPath,
                                                 const QString &newKeyPath);
Predicate predicateByRemovingSubpredicatesWithKeyPath(const Predicate &predicate, const KMPredicateKeyPathArgument &keyPath);
Predicate predicateByRemovingSubPredicateWithLeftExpression(const Predicate &predicate, const Expression &expression);
Predicate predicateByReplacingLeftKeyPathsFromMapping(const Predicate &predicate, const QMap<QString, QString> &mapping);

bool containsKeyPath(const Predicate &predicate, const QString &keyPath);
bool containsNilKeyPath(const Predicate &predicate);
bool containsSelfExpression(const Predicate &predicate);
bool containsCompoundSubpredicate(const Predicate &predicate);
Predicate subpredicateContainingSelf(const Predicate &predicate);

bool isComparisonPredicateWithLeftKeyPathsOperatorRightExpressionType(const Predicate &predicate, const QStringList &keyPaths,
                                                                      unsigned operatorType, unsigned expressionType);
bool isPredicateWithConstantValueEqualToLeftKeyPath(const Predicate &predicate, const QString &keyPath);

// nullopt stands for nil (distinct from an empty list).
std::optional<QList<Predicate>> subPredicatesWithLeftExpression(const Predicate &predicate, const Expression &expression);
std::optional<QList<Predicate>> subPredicatesWithLeftKeyPath(const Predicate &predicate, const QString &keyPath);
Predicate subPredicateForLeftExpression(const Predicate &predicate, const Expression &expression);
Predicate subPredicateForLeftKeyPath(const Predicate &predicate, const QString &keyPath);
// An invalid QVariant stands for nil.
QVariant constantValueForLeftExpression(const Predicate &predicate, const Expression &expression);
QVariant constantValueForLeftKeyPath(const Predicate &predicate, const QString &keyPath);
QVariant constantValueForOperator(const Predicate &predicate, unsigned operatorType);
QVariant constantValueForOneOfOperators(const Predicate &predicate, const QList<unsigned> &operatorTypes);

bool isSimpleAndPredicate(const Predicate &predicate);
QSet<QString> leftKeyPaths(const Predicate &predicate);
