/*
 * Turns the saved filter of a smart group into a predicate the store can fetch with, and keeps the
 * object form, the URI text and a cached fetch form in step. Stored text enters through
 * awakeFromFetch, is checked, has its URIs resolved and goes on to setFetchPredicateFrom; edits
 * enter through setPredicate and end at the same place. Rebuilding swaps day tokens for dates and
 * a nil project for the Inbox, then leaves out checklist items. Those dates go stale at midnight,
 * so the fetch form should be read through predicateForFetching, which compares its build day with
 * today.
 */
#include "model/KMSmartGroup.h"

#include "foundation/MiscellaneousAdditions.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/SyncInfoDeletionRecords.h"
#include "model/WPCopying.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreObjectResolver.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::pred::ExprKind;
using km::pred::Op;

namespace {

const QString kPredicateKey = QStringLiteral("predicate");
const QString kPredicateInternalKey = QStringLiteral("predicateInternal");
constexpr int kMaximumCopyTitleTries = 10000;

// A URI that names no object (deleted, or from another database) stays a URL constant: it equals
// no object, where a nil constant would read as "no project", the Inbox.
class KeepUnknownURIs : public KMPredicateObjectResolver
{
public:
    explicit KeepUnknownURIs(KMCalCalendarStore *store) : m_store(store) {}
    QVariant objectWithURI(const QUrl &uri) const override
    {
        const QVariant found = m_store.objectWithURI(uri);
        return found.isValid() ? found : QVariant(uri);
    }

private:
    KMCalCalendarStoreObjectResolver m_store;
};

// Stored predicates are synced text: only comparisons and compounds of values and key paths.
bool expressionIsReadable(const Expression &e)
{
    switch (e.kind()) {
    case ExprKind::Constant:
    case ExprKind::Self:
        return true;
    case ExprKind::KeyPath:
        return !e.hasOperand() || expressionIsReadable(e.operand());
    case ExprKind::Aggregate:
        for (const Expression &x : e.collection())
            if (!expressionIsReadable(x))
                return false;
        return true;
    default: // functions, subqueries, variables
        return false;
    }
}

// Walks the tree down to its comparisons; one unreadable leaf refuses all of it. A compound with
// no members passes, and a kind that is none of comparison, compound, TRUE or FALSE is refused by
// the last line.
bool predicateIsReadable(const Predicate &p)
{
    if (p.isComparison())
        return expressionIsReadable(p.left()) && expressionIsReadable(p.right());
    if (p.isCompound()) {
        for (const Predicate &sub : p.subpredicates())
            if (!predicateIsReadable(sub))
                return false;
        return true;
    }
    return p.kind() == Predicate::Kind::True || p.kind() == Predicate::Kind::False;
}

// One log line per group and process, however often the group is fetched again.
void logOncePerGroup(const ManagedObject *group, const QString &line)
{
    // Shared by the whole process and guarded by the mutex, as groups may be loaded on more than
    // one thread. The key is the group alone, not the text, so a group whose stored text was
    // refused logs nothing further if a later rebuild fails.
    static QMutex mutex;
    static QSet<QString> logged;
    const QString key = group->objectID().uriString();
    {
        QMutexLocker lock(&mutex);
        if (logged.contains(key))
            return;
        logged.insert(key);
    }
    KM_LOG_ERROR(line);
}

double startOfDay(double t) { return beginningOfDayInTimeZone(cachedDefaultTimeZone(), t); }
double endOfDay(double t) { return endOfDayInTimeZone(cachedDefaultTimeZone(), t); }

Expression dateConstant(double t) { return Expression::constant(QVariant::fromValue(Date(t))); }

// The token of an expression or a plain value (range elements come either way).
QString tokenOf(const QVariant &v)
{
    // An Expression is unwrapped to its constant and tried again as a plain value. One that is no
    // constant, such as a key path, has no token and gives an empty string.
    if (v.canConvert<Expression>() && v.metaType() == QMetaType::fromType<Expression>()) {
        const Expression e = v.value<Expression>();
        return e.kind() == ExprKind::Constant ? tokenOf(e.constantValue()) : QString();
    }
    return KMSmartGroup::IsValidRelativeDayToken(v) ? v.toString() : QString();
}

// A day bound of a range element: the token's start or end of day, or a fixed constant date as it is.
std::optional<Expression> rangeBound(const Expression &element, bool upper)
{
    // Nullopt, here or for a token out of range, makes the caller turn the whole range into
    // FALSEPREDICATE rather than leave one side open.
    if (element.kind() != ExprKind::Constant)
        return std::nullopt;
    const QString token = tokenOf(element.constantValue());
    if (token.isEmpty())
        return element;
    const std::optional<double> t = KMSmartGroup::_timeForRelativeDayToken(token);
    if (!t)
        return std::nullopt;
    return dateConstant(upper ? endOfDay(*t) : startOfDay(*t));
}

Expression gmtAdjusted(const Expression &e)
{
    const QVariant v = e.constantValue();
    if (v.metaType() != QMetaType::fromType<Date>())
        return e;
    return Expression::constant(QVariant::fromValue(km::adjustedToGMT(v.value<Date>())));
}

Predicate comparisonLike(const Predicate &p, const Expression &left, const Expression &right)
{
    if (p.op() == Op::CustomSelector)
        return Predicate::custom(left, right, p.customSelector());
    return Predicate::comparison(left, p.op(), right, p.modifier(), p.options());
}

bool isNilConstant(const Expression &e) { return e.kind() == ExprKind::Constant && e.constantValueIsNil(); }
bool isProjectKeyPath(const Expression &e)
{
    return e.kind() == ExprKind::KeyPath && !e.hasOperand() && e.keyPath() == QStringLiteral("project");
}

} // namespace

const km::ostore::EntityDesc *KMSmartGroup::EntityDescription()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::ostore::Context *context = store ? store->managedObjectContext() : nullptr;
    return context ? context->coordinator()->model()->entity(u"KMSmartGroup") : nullptr;
}

// ---- tokens -------------------------------------------------------------------------------------

QString KMSmartGroup::RelativeDayTokenFor(qint64 count, const QString &timeframe)
{
    // QString::number writes the minus itself, so just the plus is added by hand: 3 with "day"
    // gives "{{+3day}}", -2 with "wek" gives "{{-2wek}}". Zero gets a plus as well, because the
    // validity pattern insists on a sign.
    return QStringLiteral("{{%1%2%3}}")
        .arg(count >= 0 ? QStringLiteral("+") : QString(), QString::number(count), timeframe);
}

bool KMSmartGroup::IsValidRelativeDayToken(const QVariant &object)
{
    if (object.metaType().id() != QMetaType::QString)
        return false;
    // \A and \z tie the match to the whole string, so a token inside longer text does not count.
    // The number of digits has no upper limit here, so code that reads the count must cope with
    // one that does not fit its integer type.
    static const QRegularExpression pattern(
        QStringLiteral("\\A\\{\\{[+-]\\d+((day)|(wek))\\}\\}\\z"));
    return pattern.match(object.toString()).hasMatch();
}

qint32 KMSmartGroup::NumericalComponentOfToken(const QString &token)
{
    // Nine characters is the shortest token: two braces, a sign, one digit, three unit letters,
    // two braces. Taking off the other eight leaves the digits, so "{{-14day}}", size 10, reads
    // two characters from index 3 and gives -14. The shape is not checked beyond that; validate
    // the token first.
    if (token.size() < 9)
        return 0;
    bool ok = false;
    const qint32 n = token.mid(3, token.size() - 8).toInt(&ok);
    if (!ok)
        return 0;
    return token.at(2) == QLatin1Char('-') ? -n : n;
}

QString KMSmartGroup::TimeframeComponentOfToken(const QString &token)
{
    // Counts from the end, as the number of digits varies: in "{{+10wek}}", size 10, the three
    // characters from index 5 are "wek".
    return token.size() < 5 ? QString() : token.mid(token.size() - 5, 3);
}

// For "{{-3day}}" option 0 gives "3 days", option 2 gives "3 days ago", and other values leave the
// sign in, giving "-3 days". A count of zero is "Today" in either unit, whatever the option.
QString KMSmartGroup::DescriptionOfRelativeDayToken(const QString &token, qint64 negativeDayOption)
{
    qint64 count = NumericalComponentOfToken(token);
    const bool days = TimeframeComponentOfToken(token) == QStringLiteral("day");
    if (count == 0)
        return KMLocalizedString(QStringLiteral("Today"));
    if (negativeDayOption == 0 && count < 0)
        count = -count;
    QString format;
    if (negativeDayOption == 2 && count < 0) {
        format = KMLocalizedString(days ? QStringLiteral("%d days ago") : QStringLiteral("%d weeks ago"));
        count = -count;
    } else {
        format = KMLocalizedString(days ? QStringLiteral("%d days") : QStringLiteral("%d weeks"));
    }
    return format.replace(QStringLiteral("%d"), QString::number(count));
}

std::optional<double> KMSmartGroup::_timeForRelativeDayToken(const QString &token)
{
    const double now = Date::now().seconds();
    // Read the count wide: a count that overflows 32 bits is out of range, not zero.
    bool ok = false;
    qint64 days = token.size() < 9 ? 0 : token.mid(3, token.size() - 8).toLongLong(&ok);
    // Checked before the multiplication by seven, so that cannot overflow. The limit is tested
    // again on the final number of days: 20000 weeks passes here, becomes 140000 days and is
    // refused below.
    if (!ok || days > kMaximumTokenDays)
        return std::nullopt;
    if (token.at(2) == QLatin1Char('-'))
        days = -days;
    if (TimeframeComponentOfToken(token) == QStringLiteral("wek"))
        days *= 7;
    if (days > kMaximumTokenDays || days < -kMaximumTokenDays)
        return std::nullopt;
    return days == 0 ? now : timeByAddingDays(long(days), now);
}

bool KMSmartGroup::_expressionContainsRelativeDayToken(const Expression &e)
{
    if (e.kind() == ExprKind::Aggregate)
        return true;
    return e.kind() == ExprKind::Constant && IsValidRelativeDayToken(e.constantValue());
}

// ---- fetch predicate ----------------------------------------------------------------------------

Predicate KMSmartGroup::_predicateForAllDayFlagIs(bool allDay, const Expression &left)
{
    // A null result means the key has no all-day flag, and the caller then emits the plain
    // comparison alone. The two date keys record the flag differently: endDateInternal goes with
    // the boolean isAllDay, startDateInternal with an integer that is 0 for all-day.
    if (left.kind() != ExprKind::KeyPath || left.hasOperand())
        return {};
    if (left.keyPath() == QStringLiteral("endDateInternal"))
        return Predicate::comparison(Expression::keyPath(QStringLiteral("isAllDay")), Op::Equal,
                                     Expression::constant(allDay));
    if (left.keyPath() == QStringLiteral("startDateInternal"))
        return Predicate::comparison(Expression::keyPath(QStringLiteral("startDateIncludesTimeInteger")), Op::Equal,
                                     Expression::constant(qint64(allDay ? 0 : 1)));
    return {};
}

// Works in two steps: the operator and token first become one or two date bounds, then those
// bounds are applied to the left key, once for timed and once for all-day items if the key has
// such a flag. The token or range has to be on the right, which is where the build step looks for
// it.
Predicate KMSmartGroup::_predicateByProcessingSubpredicateContainingRelativeDayToken(const Predicate &p)
{
    const Expression left = p.left();
    const Expression right = p.right();
    struct Bound {
        Op op;
        Expression date;
    };
    QList<Bound> core;
    if (right.kind() == ExprKind::Aggregate) {
        const QList<Expression> elements = right.collection();
        if (elements.size() < 2)
            return Predicate::falsePredicate();
        const std::optional<Expression> lower = rangeBound(elements.at(0), false);
        const std::optional<Expression> upper = rangeBound(elements.at(1), true);
        if (!lower || !upper)
            return Predicate::falsePredicate();
        core = {{Op::GreaterEq, *lower}, {Op::LessEq, *upper}};
    } else {
        const std::optional<double> t = _timeForRelativeDayToken(right.constantValue().toString());
        if (!t)
            return Predicate::falsePredicate();
        // A token names a whole day, so the operator decides which edge counts. If today is 10
        // March, "= {{+0day}}" spans the start to the end of 10 March, "<" and ">=" are measured
        // from its start, and "<=" and ">" from its end, so "<=" still takes in an item at 15:00
        // that day.
        if (p.op() == Op::Equal)
            core = {{Op::GreaterEq, dateConstant(startOfDay(*t))}, {Op::LessEq, dateConstant(endOfDay(*t))}};
        else if (p.op() == Op::Less || p.op() == Op::GreaterEq)
            core = {{p.op(), dateConstant(startOfDay(*t))}};
        else
            core = {{p.op(), dateConstant(endOfDay(*t))}};
    }
    auto comparisons = [&](bool toGMT) {
        QList<Predicate> list;
        for (const Bound &b : core)
            list << Predicate::comparison(left, b.op, toGMT ? gmtAdjusted(b.date) : b.date);
        return list;
    };
    auto joined = [](const QList<Predicate> &list) { return list.size() == 1 ? list.first() : Predicate::andOf(list); };

    // With a flag the result has the form (timed AND bounds) OR (all-day AND adjusted bounds), so
    // that the GMT adjustment reaches all-day items alone.
    const Predicate timed = _predicateForAllDayFlagIs(false, left);
    if (timed.isNull())
        return joined(comparisons(false));
    const Predicate allDay = _predicateForAllDayFlagIs(true, left);
    return Predicate::orOf({Predicate::andOf(QList<Predicate>{timed} + comparisons(false)),
                            Predicate::andOf(QList<Predicate>{allDay} + comparisons(true))});
}

Predicate KMSmartGroup::_buildPredicateThatCanBeUsedForFetchingBasedOnPredicate(const Predicate &p)
{
    if (p.isNull())
        return {};
    // Constants must pass before the other tests: awakeFromFetch hands in FALSEPREDICATE for a
    // refused filter, which would otherwise end in the error branch below.
    if (p.kind() == Predicate::Kind::True || p.kind() == Predicate::Kind::False)
        return p;
    if (p.isCompound()) {
        QList<Predicate> subs;
        for (const Predicate &sub : p.subpredicates()) {
            const Predicate rebuilt = _buildPredicateThatCanBeUsedForFetchingBasedOnPredicate(sub);
            // A member that cannot be rebuilt fails the whole tree: dropping it could widen the
            // selection (inside a NOT or an AND).
            if (rebuilt.isNull())
                return {};
            subs << rebuilt;
        }
        return Predicate::compound(p.compoundType(), subs);
    }
    if (!p.isComparison()) {
        KM_LOG_ERROR(QStringLiteral("%1: Unexpected type of predicate!  %2")
                         .arg(QStringLiteral("_buildPredicateThatCanBeUsedForFetchingBasedOnPredicate:"), p.format()));
        return {};
    }
    // A range of something else than dates (an IN list of titles) is not a token comparison.
    const bool hasToken = _expressionContainsRelativeDayToken(p.right()) &&
                          (p.right().kind() != ExprKind::Aggregate ||
                           std::any_of(p.right().collection().cbegin(), p.right().collection().cend(),
                                       [](const Expression &x) {
                                           return x.kind() == ExprKind::Constant &&
                                                  IsValidRelativeDayToken(x.constantValue());
                                       }));
    if (hasToken)
        return _predicateByProcessingSubpredicateContainingRelativeDayToken(p);

    Expression left = p.left(), right = p.right();
    auto inbox = [this]() -> std::optional<Expression> {
        KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
        KMProject *project = store ? KMProject::InboxUsingCalendarStore(store) : nullptr;
        if (!project)
            return std::nullopt;
        return Expression::constant(QVariant::fromValue(ObjectRef<>(project)));
    };
    // "project = nil" becomes "project = Inbox", and as comparisonLike keeps the operator,
    // "project != nil" becomes "project != Inbox". Without a store or an Inbox the nil stays in
    // place.
    if (isProjectKeyPath(left) && isNilConstant(right)) {
        if (auto e = inbox())
            right = *e;
    } else if (isProjectKeyPath(right) && isNilConstant(left)) {
        if (auto e = inbox())
            left = *e;
    }
    return comparisonLike(p, left, right);
}

Predicate KMSmartGroup::_predicateThatCanBeUsedForFetchingBasedOnPredicate(const Predicate &p)
{
    if (p.isNull())
        return {};
    const Predicate rebuilt = _buildPredicateThatCanBeUsedForFetchingBasedOnPredicate(p);
    if (rebuilt.isNull()) {
        logOncePerGroup(this, QStringLiteral("KMSmartGroup: the predicate of %1 cannot be used for fetching; the "
                                             "group selects nothing: %2")
                                  .arg(objectID().uriString(), p.format()));
        return Predicate::falsePredicate();
    }
    // Parsed once and shared by all groups. The exclusion is joined on outside the rebuilt tree,
    // so it holds for any filter, even TRUEPREDICATE.
    static const Predicate checklistItem = Predicate::parse(KMCalTask::isChecklistItemPredicate());
    return Predicate::andOf({rebuilt, Predicate::notOf(checklistItem)});
}

void KMSmartGroup::setFetchPredicateFrom(const Predicate &p)
{
    // The cache and its time stamp change together here. Setting one without the other would make
    // predicateForFetching rebuild needlessly or hand out dates of another day.
    m_predicateForFetching = _predicateThatCanBeUsedForFetchingBasedOnPredicate(p);
    m_timeFetchingPredicateWasLastUpdated = Date::now().seconds();
}

void KMSmartGroup::setPredicate(const Predicate &predicate)
{
    const Predicate uriForm = PredicateByReplacingManagedObjectWithURIForPredicate(predicate);
    // Primitive writes, because setValue on "predicate" leads back into this method. The fetch
    // form is renewed in the same call, so callers need no updatePredicateForFetching afterwards.
    setPrimitiveValue(kPredicateKey, predicate.isNull() ? QVariant() : QVariant::fromValue(predicate));
    setPrimitiveValue(kPredicateInternalKey, uriForm.isNull() ? QVariant() : QVariant(uriForm.format()));
    setFetchPredicateFrom(predicate);
}

Predicate KMSmartGroup::predicateForFetching()
{
    // The stamp starts at 0 and is set to the distant future when the object becomes a fault;
    // neither is today, so both force a rebuild on the next use.
    if (!isSameDay(Date::now().seconds(), m_timeFetchingPredicateWasLastUpdated))
        updatePredicateForFetching();
    return m_predicateForFetching;
}

void KMSmartGroup::updatePredicateForFetching() { setFetchPredicateFrom(predicate()); }

std::optional<KMFetchRequest> KMSmartGroup::fetchRequest()
{
    const QString entity = groupEntityName();
    // Tests the filter itself, not its fetch form: a filter that could not be rebuilt still yields
    // a request, one that matches nothing.
    if (predicate().isNull() || entity.isEmpty())
        return std::nullopt;
    KMFetchRequest request(entity);
    request.predicate = predicateForFetching();
    request.includesSubentities = false;
    // The group's items are shown whole: their rows come with the fetch, not one query each.
    request.returnsObjectsAsFaults = false;
    return request;
}

ObjectList KMSmartGroup::matchingObjects()
{
    const std::optional<KMFetchRequest> request = fetchRequest();
    if (!request)
        return {};
    return KMCalCalendarStoreFetching::objectsForFetchRequest(KMCalCalendarStore::defaultCalendarStore(), &*request);
}

void KMSmartGroup::fetchMatchingObjectsInBackgroundFinishUsingBlock(std::function<void(const ObjectList &)> block)
{
    const std::optional<KMFetchRequest> request = fetchRequest();
    // Without a request the block still runs, at once and on the calling thread, with an empty
    // list, so a caller waiting for it is not left hanging.
    if (!request) {
        if (block)
            block({});
        return;
    }
    KMCalCalendarStoreFetching::fetchObjectsInBackgroundForFetchRequest(KMCalCalendarStore::defaultCalendarStore(),
                                                                        &*request, std::move(block));
}

// ---- copies -------------------------------------------------------------------------------------

KMSmartGroup *KMSmartGroup::duplicate()
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (!store) {
        KM_LOG_ERROR(QStringLiteral("Cannot determine store from Smart Group while trying to duplicate: %1")
                         .arg(objectID().uriString()));
        return nullptr;
    }
    auto *copy = dynamic_cast<KMSmartGroup *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMSmartGroup")));
    if (!copy)
        return nullptr;
    // Copy first, then set the title: the other way round, a copied title could overwrite the
    // unique one.
    copy->copyPropertiesFromObject(this);
    copy->ManagedObject::setValue(u"title", findUniqueCopyOfTitle(title(), store));
    return copy;
}

QString KMSmartGroup::findUniqueCopyOfTitle(const QString &title, KMCalCalendarStore *store) const
{
    const QString entity = this->entity() ? this->entity()->name() : QStringLiteral("KMSmartGroup");
    QString current = title;
    for (int tries = 0; tries < kMaximumCopyTitleTries; ++tries) {
        const QString candidate = uniqueCopyOfString(current);
        // An empty title has no copy form: stop rather than search forever.
        if (candidate == current)
            return candidate;
        if (ItemContainers::fetch(store, entity, false, QStringLiteral("title = %@"), {candidate}).isEmpty())
            return candidate;
        // The taken title becomes the base of the next candidate, so the search moves on instead
        // of trying the same one again. When the tries run out, the next candidate is returned
        // without a lookup.
        current = candidate;
    }
    return uniqueCopyOfString(current);
}

void KMSmartGroup::copyPropertiesFromObject(const ManagedObject *source)
{
    ::copyPropertiesFromObject(this, source);
    // Comes after the copying, so that a uid taken over from the source is replaced and the two
    // groups do not share one identity.
    setUid(KMAbstractSyncInfo::generateUuidString());
}

void KMSmartGroup::setValue(QStringView key, const QVariant &value)
{
    if (key == kPredicateKey) {
        // A value of another type, a null one included, counts as no predicate and clears the
        // filter.
        setPredicate(value.metaType() == QMetaType::fromType<Predicate>() ? value.value<Predicate>() : Predicate());
        return;
    }
    ManagedObject::setValue(key, value);
}

// ---- sync and store hooks -----------------------------------------------------------------------

ObjectList KMSmartGroup::syncAccountsToCreateRecordsForOnInsert() const
{
    km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
    request.includesSubentities = true;
    return context() ? context()->fetch(request) : ObjectList();
}

bool KMSmartGroup::shouldUpdateSyncInfoRecordsOnSave() const
{
    // "predicate" is set anew whenever the group is fetched, and the other two are sync
    // bookkeeping, so these should not send the group out again. A real edit of the filter also
    // writes "predicateInternal", which is not in the set.
    static const QSet<QString> ignored{kPredicateKey, QStringLiteral("syncInfo"), QStringLiteral("uid")};
    return hasChangesNotIgnoredBySync(this, ignored);
}

void KMSmartGroup::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    if (primitiveValue(u"uid").toString().isEmpty())
        setPrimitiveValue(u"uid", KMAbstractSyncInfo::generateUuidString());
}

void KMSmartGroup::awakeFromFetch()
{
    ManagedObject::awakeFromFetch();
    if (KMCalCalendarStore::MigrationIsInProgress())
        return;
    const QVariant stored = primitiveValue(kPredicateInternalKey);
    Predicate uriForm;
    if (stored.metaType() == QMetaType::fromType<Predicate>()) {
        uriForm = stored.value<Predicate>();
    } else if (stored.metaType().id() == QMetaType::QString && !stored.toString().isEmpty()) {
        km::Error error;
        uriForm = Predicate::parse(stored.toString(), {}, &error);
        // Text that parses can still be refused, as when it calls a function. The steps below set
        // the object form and the cache but not predicateInternal, so the refused text stays in
        // the store and is not replaced by FALSEPREDICATE.
        if (uriForm.isNull() || !predicateIsReadable(uriForm)) {
            logOncePerGroup(this, QStringLiteral("KMSmartGroup: the stored predicate of %1 is refused (%2); the group "
                                                 "selects nothing: %3")
                                      .arg(objectID().uriString(),
                                           uriForm.isNull() ? error.localizedDescription()
                                                            : QStringLiteral("functions and subqueries are not read"),
                                           stored.toString().left(200)));
            uriForm = Predicate::falsePredicate();
        }
    }
    // Null, TRUE and FALSE hold no URIs, so there is nothing to resolve. Without stored text p
    // stays null and the group has no filter at all, so fetchRequest gives nullopt.
    const Predicate p = !uriForm.isComparison() && !uriForm.isCompound()
                            ? uriForm
                            : PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(
                                  uriForm, KeepUnknownURIs(KMCalCalendarStore::storeReferenceForContext(context())));
    setPrimitiveValue(kPredicateKey, p.isNull() ? QVariant() : QVariant::fromValue(p));
    setFetchPredicateFrom(p);
    const QString entity = groupEntityName();
    // An empty name would make fetchRequest give nothing, so it gets the task entity, as does the
    // name "Task".
    if (entity.isEmpty() || entity == QStringLiteral("Task"))
        ManagedObject::setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
}

void KMSmartGroup::willTurnIntoFault()
{
    ManagedObject::willTurnIntoFault();
    // Drops the cached tree, which may refer to stored objects; awakeFromFetch builds it again
    // when the group is next loaded.
    m_predicateForFetching = Predicate();
    m_timeFetchingPredicateWasLastUpdated = Date::distantFuture().seconds();
}

void KMSmartGroup::prepareForDeletion()
{
    SyncInfoDeletionRecords::createForObject(this);
    ManagedObject::prepareForDeletion();
}
