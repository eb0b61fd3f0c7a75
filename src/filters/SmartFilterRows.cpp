/*
 * Builds the rows of a filter editor for tasks: not-set rows, pop-ups of actions, contexts and
 * projects, and date rows that hold relative-day tokens or fixed dates. A row works in both
 * directions: matchForPredicate claims a comparison, setPredicate shows it in the row's views, and
 * predicateWithSubpredicates reads the views back into a comparison. Pop-up indexes tie the views
 * to the row's lists of fields, operators and constants, so those orders must stay in step. The
 * date rows share the same three fields and divide comparisons among themselves by the right-hand
 * value: nil, a token's sign, a pair of tokens, or a real date. A predicate that arrives before
 * the views exist is held and applied by the next templateViews call.
 */
#include "filters/SmartFilterRows.h"

#include "editors/DateTimeFieldTyping.h"
#include "editors/QDDatePicker.h"
#include "intermediary/BXContext.h"
#include "intermediary/BXProject.h"
#include "model/KMSmartGroup.h"
#include "model/KMTaskValueNames.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QCollator>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <algorithm>

using km::pred::Expression;
using km::pred::ExprKind;
using km::pred::Op;
using km::pred::Predicate;
using Op_ = KMCustomDatePredicateOperatorType;

namespace {

// Keeps the order of fields, because a field pop-up's index is later used both in m_rowFields for
// the title and in leftExpressions() for the key path.
QList<Expression> expressionsOf(const QList<RowField> &fields)
{
    QList<Expression> out;
    for (const RowField &f : fields)
        out << f.second;
    return out;
}

QList<int> intsOf(const QList<unsigned> &ops)
{
    QList<int> out;
    for (unsigned op : ops)
        out << int(op);
    return out;
}

void warnViews(const QString &className, qsizetype count)
{
    KM_LOG_WARN(QStringLiteral("Unexpected template views for %1 (%2)").arg(className).arg(count));
}

// A constant holding a valid token, or none.
std::optional<QString> tokenOf(const Expression &e)
{
    // The kind is tested first, so the value of an expression that is not a constant is not read.
    // The match functions rely on this to turn down nil values, real dates and token pairs without
    // further checks.
    if (e.kind() != ExprKind::Constant || !KMSmartGroup::IsValidRelativeDayToken(e.constantValue()))
        return std::nullopt;
    return e.constantValue().toString();
}

// Accepts a null pop-up, as updateTemplateViews can run when the views were not made as expected.
// A title that is not in the list leaves the current selection alone instead of clearing it.
void selectTitle(QComboBox *popup, const QString &title)
{
    if (!popup)
        return;
    const int at = popup->findText(title);
    if (at >= 0)
        popup->setCurrentIndex(at);
}

template <class Snapshot>
QList<Expression> uriConstants(const QList<std::shared_ptr<Snapshot>> &snapshots)
{
    QList<Expression> out;
    for (const auto &s : snapshots) {
        const km::ostore::ObjectID id = s->almanderID().managedObjectID();
        // A snapshot with a null id still adds an entry, an empty expression. Skipping it would
        // shift the constants after it, and titleListViews pairs titles with constants by index.
        out << (id.isNull() ? Expression() : Expression::constant(QVariant(id.uriRepresentation())));
    }
    return out;
}

// Replaces the titles the base gave the pop-ups: the URI constants get the names of the objects
// they stand for. This changes item text alone, so the selection and the constants behind the
// items are untouched and it can run again on each templateViews call.
template <class Snapshot>
void titleListViews(const QList<QWidget *> &views, const QString &className, const QString &fieldTitle,
                    const QList<std::shared_ptr<Snapshot>> &snapshots)
{
    if (views.size() != 3) {
        warnViews(className, views.size());
        return;
    }
    if (auto *field = qobject_cast<QComboBox *>(views[0]); field && field->count() > 0)
        field->setItemText(0, fieldTitle);
    // Titles are set by position, so they are written only when the pop-up has exactly one item
    // per snapshot. With a different count, a name could land on another object's constant.
    if (auto *values = qobject_cast<QComboBox *>(views[2]); values && values->count() == snapshots.size())
        for (int i = 0; i < snapshots.size(); ++i)
            values->setItemText(i, snapshots[i]->title());
}

} // namespace

// ---- operators and expression helpers ----

std::optional<KMCustomDatePredicateOperatorType> customDateOperatorFromRawValue(unsigned raw)
{
    // The range check comes before the cast, so a number outside the ten custom operators, for
    // instance a platform operator number, gives no value instead of an enum value without a name.
    if (raw < 5000 || raw > 5009)
        return std::nullopt;
    return KMCustomDatePredicateOperatorType(raw);
}

QString customDateOperatorTitle(KMCustomDatePredicateOperatorType op)
{
    switch (op) {
    case Op_::isNotSet: return L("is not set");
    case Op_::isToday: return L("is today");
    case Op_::isBeforeToday: return L("is before today");
    case Op_::isOnOrBeforeToday: return L("is on or before today");
    case Op_::isAfterToday: return L("is after today");
    case Op_::isOnOrAfterToday: return L("is on or after today");
    case Op_::isWithinTheNext: return L("is within the next");
    case Op_::wasWithinTheLast: return L("was within the last");
    case Op_::isInExactly: return L("is in exactly");
    case Op_::wasExactly: return L("was exactly");
    }
    // Reached for a value outside the enumerators; the title is then an empty string.
    return {};
}

// True for a constant without a value. An expression of another kind, such as a key path, is not
// nil here even though actualConstantValue returns an invalid variant for it; use this function to
// tell the two apart.
bool constantValueIsNil(const Expression &e)
{
    if (e.kind() != ExprKind::Constant)
        return false;
    const QVariant v = e.constantValue();
    return !v.isValid() || v.isNull();
}

QVariant actualConstantValue(const Expression &e) { return e.kind() == ExprKind::Constant ? e.constantValue() : QVariant(); }

// ---- ItemNotSetEditorRow ----

ItemNotSetEditorRow::ItemNotSetEditorRow(const QList<unsigned> &operators, const QList<RowField> &fields,
                                         int rightExpressionAttributeType)
    : RowTemplate(expressionsOf(fields), rightExpressionAttributeType, km::pred::Modifier::Direct, intsOf(operators), 0),
      m_rowFields(fields), m_rowOperators(operators)
{
    // Names for the whole range are stored, not just for the operators passed in, so subclasses
    // with other operator lists can look up their titles in the same table.
    for (unsigned raw = 5000; raw <= 5009; ++raw)
        m_customOperatorDisplayNames.insert(raw, customDateOperatorTitle(KMCustomDatePredicateOperatorType(raw)));
}

void ItemNotSetEditorRow::configureFieldPopup(QComboBox *popup)
{
    for (int i = 0; i < m_rowFields.size() && i < popup->count(); ++i)
        popup->setItemText(i, m_rowFields[i].first);
}

// Item i of the pop-up stands for m_rowOperators[i]. Operators without an entry in the custom
// table keep the title the pop-up already has, which is how a row with platform operators can use
// the same code.
void ItemNotSetEditorRow::configureOperatorPopup(QComboBox *popup)
{
    for (int i = 0; i < m_rowOperators.size() && i < popup->count(); ++i)
        if (m_customOperatorDisplayNames.contains(m_rowOperators[i]))
            popup->setItemText(i, m_customOperatorDisplayNames.value(m_rowOperators[i]));
}

// Shared first step of the templateViews variants. It fetches the base views, retitles the pop-ups
// and records them, but leaves the pending predicate alone, so a subclass can finish its own views
// before applying it. Recording m_leftPopupButton is also what makes setPredicate switch from
// storing to updating directly.
QList<QWidget *> ItemNotSetEditorRow::notSetTemplateViews()
{
    const QList<QWidget *> views = baseTemplateViews();
    if (views.size() != 3) {
        warnViews(QStringLiteral("KMCustomDatePredicateEditorRow"), views.size());
        // Returning here leaves the pop-up pointers as they were. If they were never set,
        // setPredicate goes on storing and predicateWithSubpredicates returns the failed
        // predicate.
        return views;
    }
    if (auto *field = popup(views[0])) {
        configureFieldPopup(field);
        m_leftPopupButton.view = field;
    }
    if (auto *ops = popup(views[1])) {
        configureOperatorPopup(ops);
        m_operatorPopupButton.view = ops;
    }
    // Not set needs no right-hand value, so the value view is hidden but stays in the list. Rows
    // that do need it show it again in customTemplateViews.
    views[2]->setVisible(false);
    return views;
}

// Hands the pending predicate over once. Without this, a later templateViews call would put the
// old predicate back over what the user has since chosen.
std::optional<Predicate> ItemNotSetEditorRow::takePendingPredicate()
{
    std::optional<Predicate> p = std::move(m_predicateToInitializeTemplateViews);
    // Moving from an optional leaves it engaged with a moved-from value, so it has to be reset
    // explicitly.
    m_predicateToInitializeTemplateViews.reset();
    return p;
}

QList<QWidget *> ItemNotSetEditorRow::templateViews()
{
    const QList<QWidget *> views = notSetTemplateViews();
    if (std::optional<Predicate> pending = takePendingPredicate())
        updateTemplateViews(*pending);
    return views;
}

// Predicates that are not comparisons are ignored. Before the views exist the predicate is kept,
// and a second call replaces the first, so the last one set is the one shown.
void ItemNotSetEditorRow::setPredicate(const Predicate &p)
{
    if (!p.isComparison())
        return;
    if (m_leftPopupButton)
        updateTemplateViews(p);
    else
        m_predicateToInitializeTemplateViews = p;
}

// Finds the field by comparing whole expressions, not titles, so translated titles do not matter.
// An unknown field gives -1 and the selection stays as it is.
void ItemNotSetEditorRow::selectField(const Predicate &p)
{
    const qsizetype at = leftExpressions().indexOf(p.left());
    if (m_leftPopupButton && at >= 0)
        m_leftPopupButton->setCurrentIndex(int(at));
}

void ItemNotSetEditorRow::updateTemplateViews(const Predicate &p)
{
    selectField(p);
    selectTitle(m_operatorPopupButton.get(), m_customOperatorDisplayNames.value(rawValue(Op_::isNotSet)));
}

// Builds "field equals nil" from the field pop-up alone; the operator pop-up is not read. The
// views must have been made first, since without the field pop-up the result is the failed
// predicate.
Predicate ItemNotSetEditorRow::predicateWithSubpredicates(const QList<Predicate> &)
{
    // Clears the mark of an earlier failed build, so a row that can now build its comparison is no
    // longer counted as failed.
    setBuildFailed(false);
    if (!m_leftPopupButton || leftExpressions().isEmpty() || m_leftPopupButton->currentIndex() < 0
        || m_leftPopupButton->currentIndex() >= leftExpressions().size())
        return failedPredicate(className() + QStringLiteral(" couldn't find leftPopup!"));
    return Predicate::comparison(leftExpressions()[m_leftPopupButton->currentIndex()], Op::Equal, Expression());
}

// Common first test of the date rows' and not-set rows' matching: it must be a comparison whose
// left side is one of the row's fields. The subclasses then decide by the operator and the
// right-hand value.
bool ItemNotSetEditorRow::isComparisonOnRowField(const Predicate &p) const
{
    return p.isComparison() && leftExpressions().contains(p.left());
}

double ItemNotSetEditorRow::matchForPredicate(const Predicate &p) const
{
    return isComparisonOnRowField(p) && p.op() == Op::Equal && constantValueIsNil(p.right()) ? 1.0 : 0.0;
}

// ---- the list rows ----

QList<RowField> KMDListItemNotSetPredicateEditorRow::listItemFields()
{
    return {{L("Context"), Expression::keyPath(QStringLiteral("context"))},
            {L("Project"), Expression::keyPath(QStringLiteral("project"))}};
}

KMDListItemNotSetPredicateEditorRow::KMDListItemNotSetPredicateEditorRow()
    : ItemNotSetEditorRow({rawValue(Op_::isNotSet)}, listItemFields(), UndefinedAttributeType)
{
}

namespace {
QList<Expression> actionConstants()
{
    QList<Expression> out;
    // The constants run from 0 to 10 without gaps, so a constant's index equals its value.
    // templateViews depends on this when it passes the pop-up index to taskActionDisplayName.
    for (qint64 i = 0; i <= 10; ++i)
        out << Expression::constant(QVariant(i));
    return out;
}
} // namespace

KMDActionListPredicateEditorRow::KMDActionListPredicateEditorRow()
    : RowTemplate({Expression::keyPath(QStringLiteral("actionInteger"))}, actionConstants(), km::pred::Modifier::Direct,
                  {int(Op::Equal), int(Op::NotEqual)}, 0)
{
}

QList<QWidget *> KMDActionListPredicateEditorRow::templateViews()
{
    const QList<QWidget *> views = RowTemplate::templateViews();
    if (views.size() != 3) {
        warnViews(className(), views.size());
        return views;
    }
    if (auto *field = popup(views[0]); field && field->count() > 0)
        field->setItemText(0, L("Action"));
    if (auto *values = popup(views[2]); values && values->count() == rightExpressions().size())
        for (int i = 0; i < values->count(); ++i)
            values->setItemText(i, taskActionDisplayName(i));
    return views;
}

namespace {
// Returns an empty list when there is no default store or the request cannot be made, which leaves
// the row with an empty pop-up of values.
QList<std::shared_ptr<BXContext>> fetchContexts()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<std::shared_ptr<BXContext>> out;
    if (!store)
        return out;
    const std::optional<KMFetchRequest> request =
        KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(QStringLiteral("KMContext"));
    if (!request)
        return out;
    for (const auto &o : KMCalCalendarStoreBXFetching::bxObjectsForFetchRequest(store, *request))
        if (auto c = std::dynamic_pointer_cast<BXContext>(o))
            out << c;
    QCollator collator;
    // Compares lowercased titles with the locale's collation. The sort is stable, so contexts
    // whose titles compare equal keep the order in which they were fetched.
    std::stable_sort(out.begin(), out.end(), [&](const auto &a, const auto &b) {
        return collator.compare(a->title().toLower(), b->title().toLower()) < 0;
    });
    return out;
}

QList<std::shared_ptr<BXProject>> fetchOpenProjects()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<std::shared_ptr<BXProject>> out;
    if (!store)
        return out;
    for (const auto &o : KMCalCalendarStoreBXFetching::bxObjectsForFetchRequest(
             store, KMCalCalendarStoreFetchRequests::projectFetchRequestIncludingClosedProjects(false)))
        if (auto p = std::dynamic_pointer_cast<BXProject>(o); p && !p->isInbox())
            out << p;
    return out;
}
} // namespace

// The fetch happens once, when the row is constructed. Contexts added afterwards do not appear
// until a new row is constructed.
KMDContextListPredicateEditorRow::KMDContextListPredicateEditorRow() : KMDContextListPredicateEditorRow(fetchContexts()) {}

// The constants and m_allContexts come from the same list in the same order, which templateViews
// needs to put a title on the right constant. Passing the list in also lets a row be made without
// reading the store.
KMDContextListPredicateEditorRow::KMDContextListPredicateEditorRow(const QList<std::shared_ptr<BXContext>> &contexts)
    : RowTemplate({Expression::keyPath(QStringLiteral("context"))}, uriConstants(contexts), km::pred::Modifier::Direct,
                  {int(Op::Equal), int(Op::NotEqual)}, 0),
      m_allContexts(contexts)
{
}

QList<QWidget *> KMDContextListPredicateEditorRow::templateViews()
{
    const QList<QWidget *> views = RowTemplate::templateViews();
    titleListViews(views, className(), L("Context"), m_allContexts);
    return views;
}

KMDProjectListPredicateEditorRow::KMDProjectListPredicateEditorRow() : KMDProjectListPredicateEditorRow(fetchOpenProjects()) {}

// As with contexts, the base's constants and m_allProjects must come from the same list, because
// the titles are assigned by index.
KMDProjectListPredicateEditorRow::KMDProjectListPredicateEditorRow(const QList<std::shared_ptr<BXProject>> &projects)
    : RowTemplate({Expression::keyPath(QStringLiteral("project"))}, uriConstants(projects), km::pred::Modifier::Direct,
                  {int(Op::Equal), int(Op::NotEqual)}, 0),
      m_allProjects(projects)
{
}

QList<QWidget *> KMDProjectListPredicateEditorRow::templateViews()
{
    const QList<QWidget *> views = RowTemplate::templateViews();
    titleListViews(views, className(), L("Project"), m_allProjects);
    return views;
}

// ---- IntegerListRowTemplate ----

Predicate IntegerListRowTemplate::integerAsText(const Predicate &p)
{
    if (!p.isComparison())
        return p;
    const QVariant v = actualConstantValue(p.right());
    const int type = v.typeId();
    // Just the integer types are converted; text and other values pass through as they stand. An
    // integer 5 becomes the text "5", while the left side, operator, modifier and options are
    // carried over.
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt && type != QMetaType::ULongLong)
        return p;
    return Predicate::comparison(p.left(), p.op(), Expression::constant(QString::number(v.toLongLong())), p.modifier(),
                                 p.options());
}

// Matching and showing both go through integerAsText, so a stored integer is compared with the
// row's constants as text. The two must convert alike, or a row could claim a predicate that it
// then fails to select.
double IntegerListRowTemplate::matchForPredicate(const Predicate &p) const
{
    return RowTemplate::matchForPredicate(integerAsText(p));
}

void IntegerListRowTemplate::setPredicate(const Predicate &p) { RowTemplate::setPredicate(integerAsText(p)); }

Predicate IntegerListRowTemplate::predicateWithSubpredicates(const QList<Predicate> &subpredicates)
{
    const Predicate p = RowTemplate::predicateWithSubpredicates(subpredicates);
    const QVariant v = p.isComparison() ? actualConstantValue(p.right()) : QVariant();
    // Also lets through what needs no conversion: for a predicate that is not a comparison, v is
    // an invalid variant, whose type is not a string.
    if (v.typeId() != QMetaType::QString)
        return p;
    bool ok = false;
    // The reverse of integerAsText: the text "5" becomes the 64-bit integer 5. Text that is not a
    // whole decimal number, or that does not fit in 64 bits, leaves ok false and gives an empty
    // expression.
    const qlonglong n = v.toString().toLongLong(&ok, 10);
    return Predicate::comparison(p.left(), p.op(), ok ? Expression::constant(QVariant(n)) : Expression(), p.modifier(),
                                 p.options());
}

// ---- date rows ----

QList<RowField> dateFields()
{
    // The order here is the order of the field pop-up in the date rows. The key paths are compared
    // with the left side of stored predicates, so changing one stops the date rows from claiming
    // predicates saved with it.
    return {{L("Completed Date"), Expression::keyPath(QStringLiteral("completedDate"))},
            {L("Due Date"), Expression::keyPath(QStringLiteral("endDateInternal"))},
            {L("Start Date"), Expression::keyPath(QStringLiteral("startDateInternal"))}};
}

Expression tokenExpression(int platformOperator, qint64 count, const QString &unit)
{
    // Between needs its lower bound first, and one bound is today. A count of 3 gives the pair 0
    // and 3, and -3 gives -3 and 0. Both bounds carry the same unit.
    if (platformOperator == int(Op::Between))
        return Expression::aggregate({Expression::constant(KMSmartGroup::RelativeDayTokenFor(std::min<qint64>(count, 0), unit)),
                                      Expression::constant(KMSmartGroup::RelativeDayTokenFor(std::max<qint64>(count, 0), unit))});
    return Expression::constant(KMSmartGroup::RelativeDayTokenFor(count, unit));
}

// Reads a range in either of two forms: an aggregate of two constant expressions, or one constant
// whose value is a list of two strings. Both items must be valid tokens; otherwise there is no
// pair.
std::optional<QPair<QString, QString>> relativeDayTokenPair(const Expression &e)
{
    if (e.kind() == ExprKind::Aggregate) {
        const QList<Expression> items = e.collection();
        if (items.size() != 2)
            return std::nullopt;
        const std::optional<QString> a = tokenOf(items[0]), b = tokenOf(items[1]);
        if (!a || !b)
            return std::nullopt;
        return QPair<QString, QString>(*a, *b);
    }
    if (e.kind() == ExprKind::Constant) {
        const QVariantList items = e.constantValue().toList();
        if (items.size() != 2 || items[0].typeId() != QMetaType::QString || items[1].typeId() != QMetaType::QString
            || !KMSmartGroup::IsValidRelativeDayToken(items[0]) || !KMSmartGroup::IsValidRelativeDayToken(items[1]))
            return std::nullopt;
        return QPair<QString, QString>(items[0].toString(), items[1].toString());
    }
    return std::nullopt;
}

// Maps a custom operator to the platform operator stored in the predicate. The mapping loses
// information: three entries give Equal and two give Between, so the way back also needs the
// tokens' signs. isNotSet has no entry, as its row builds its comparison without this table.
const QHash<unsigned, int> &KMDateNotSetPredicateEditorRow::customDateOperatorMap()
{
    static const QHash<unsigned, int> map{
        {rawValue(Op_::isToday), int(Op::Equal)},         {rawValue(Op_::isBeforeToday), int(Op::Less)},
        {rawValue(Op_::isOnOrBeforeToday), int(Op::LessEq)}, {rawValue(Op_::isAfterToday), int(Op::Greater)},
        {rawValue(Op_::isOnOrAfterToday), int(Op::GreaterEq)}, {rawValue(Op_::isWithinTheNext), int(Op::Between)},
        {rawValue(Op_::wasWithinTheLast), int(Op::Between)}, {rawValue(Op_::isInExactly), int(Op::Equal)},
        {rawValue(Op_::wasExactly), int(Op::Equal)},
    };
    return map;
}

KMDateNotSetPredicateEditorRow::KMDateNotSetPredicateEditorRow()
    : ItemNotSetEditorRow({rawValue(Op_::isNotSet)}, dateFields(), DateAttributeType)
{
}

QList<QWidget *> KMCustomDatePredicateEditorRow::customTemplateViews()
{
    const QList<QWidget *> views = notSetTemplateViews();
    // Undoes the hiding done by notSetTemplateViews. The size is checked because that function
    // returns a list of unexpected length unchanged.
    if (views.size() >= 3)
        views[2]->setVisible(true);
    return views;
}

QList<QWidget *> KMCustomDatePredicateEditorRow::templateViews()
{
    const QList<QWidget *> views = customTemplateViews();
    if (std::optional<Predicate> pending = takePendingPredicate())
        updateTemplateViews(*pending);
    return views;
}

// Returns the custom operator with its platform operator. Callers need both: the platform one goes
// into the comparison, while the custom one tells apart choices that share it, such as the next
// and the last span.
std::optional<QPair<unsigned, int>> KMCustomDatePredicateEditorRow::selectedCustomOperator() const
{
    QComboBox *ops = operatorPopupButton();
    if (!ops || ops->currentIndex() < 0 || ops->currentIndex() >= rowOperators().size())
        return std::nullopt;
    const unsigned custom = rowOperators()[ops->currentIndex()];
    if (!customDateOperatorMap().contains(custom))
        return std::nullopt;
    return QPair<unsigned, int>(custom, customDateOperatorMap().value(custom));
}

// Today

KMTodayPredicateEditorRow::KMTodayPredicateEditorRow()
    : KMCustomDatePredicateEditorRow({rawValue(Op_::isToday), rawValue(Op_::isBeforeToday), rawValue(Op_::isOnOrBeforeToday),
                                      rawValue(Op_::isAfterToday), rawValue(Op_::isOnOrAfterToday)},
                                     dateFields(), DateAttributeType)
{
}

QList<QWidget *> KMTodayPredicateEditorRow::templateViews()
{
    const QList<QWidget *> views = customTemplateViews();
    // customTemplateViews has just made the value view visible, so it must be hidden after that
    // call, and again on each later call.
    if (views.size() >= 3)
        views[2]->setVisible(false); // today needs no value
    if (std::optional<Predicate> pending = takePendingPredicate())
        updateTemplateViews(*pending);
    return views;
}

Predicate KMTodayPredicateEditorRow::predicateWithSubpredicates(const QList<Predicate> &)
{
    setBuildFailed(false);
    QComboBox *field = leftPopupButton();
    const std::optional<QPair<unsigned, int>> op = selectedCustomOperator();
    if (!field || field->currentIndex() < 0 || field->currentIndex() >= leftExpressions().size() || !op)
        return failedPredicate(className() + QStringLiteral(" couldn't build the predicate!"));
    // The value is a token for day 0, not the current date, so the stored filter does not contain
    // a fixed day. The chosen operator decides whether this means today, before or after.
    return Predicate::comparison(leftExpressions()[field->currentIndex()], Op(op->second),
                                 Expression::constant(KMSmartGroup::RelativeDayTokenFor(0, QStringLiteral("day"))));
}

double KMTodayPredicateEditorRow::matchForPredicate(const Predicate &p) const
{
    if (!isComparisonOnRowField(p))
        return 0.0;
    // A count of 0 in weeks is today as well.
    const std::optional<QString> token = tokenOf(p.right());
    return token && KMSmartGroup::NumericalComponentOfToken(*token) == 0 ? 1.0 : 0.0;
}

void KMTodayPredicateEditorRow::updateTemplateViews(const Predicate &p)
{
    selectField(p);
    // Goes from the platform operator back to this row's custom one; Less, for example, selects
    // "is before today". The row's five operators map to five different platform operators, so at
    // most one fits. The default of -1 stands for an operator missing from the map.
    for (unsigned custom : rowOperators())
        if (customDateOperatorMap().value(custom, -1) == int(p.op()) && customOperatorDisplayNames().contains(custom))
            selectTitle(operatorPopupButton(), customOperatorDisplayNames().value(custom));
}

// The rows with a count and a unit

KMTimeSpanDateRow::~KMTimeSpanDateRow()
{
    // makeUnitPopup gives the pop-up no parent. Once it is placed in a widget, Qt's parent owns
    // and deletes it; until then the row must do so, or it would leak.
    if (m_timeSpanPopup && !m_timeSpanPopup->parent())
        delete m_timeSpanPopup.get();
}

QComboBox *KMTimeSpanDateRow::makeUnitPopup()
{
    auto *popup = new QComboBox;
    popup->setObjectName(QStringLiteral("timeSpanPopup"));
    popup->addItems(m_unitTitles);
    return popup;
}

QComboBox *KMTimeSpanDateRow::timeSpanPopup()
{
    // Made on first use and then reused, so repeated templateViews calls return the same unit
    // pop-up with the user's choice intact.
    if (!m_timeSpanPopup)
        m_timeSpanPopup.view = makeUnitPopup();
    return m_timeSpanPopup.get();
}

QList<QWidget *> KMTimeSpanDateRow::templateViews()
{
    const std::optional<Predicate> pending = takePendingPredicate();
    QList<QWidget *> views = customTemplateViews();
    // The base's line edit serves as the count field. views.value(2) gives null for a short list,
    // and the cast then gives null too, so the field is just not recorded.
    if (auto *count = qobject_cast<QLineEdit *>(views.value(2)))
        m_timeSpanTextField.view = count;
    views << timeSpanPopup();
    // Applied last, once the count field is recorded and the unit pop-up exists. Earlier,
    // showCount would find no text field and the count would be lost.
    if (pending)
        updateTemplateViews(*pending);
    return views;
}

// Empty text, text that is not a number and a missing field all count as 0.
qint64 KMTimeSpanDateRow::typedCount() const
{
    return m_timeSpanTextField ? m_timeSpanTextField->text().trimmed().toLongLong() : 0;
}

QString KMTimeSpanDateRow::selectedUnit() const
{
    // Index 1 is weeks and everything else, including no selection, is days. The unit titles
    // passed to the constructors must therefore keep days first and weeks second, as showCount
    // uses the same positions.
    return m_timeSpanPopup && m_timeSpanPopup->currentIndex() == 1 ? QStringLiteral("wek") : QStringLiteral("day");
}

void KMTimeSpanDateRow::showCount(qint64 count, const QString &unit)
{
    if (m_timeSpanTextField)
        m_timeSpanTextField->setText(QString::number(count));
    timeSpanPopup()->setCurrentIndex(unit == QStringLiteral("wek") ? 1 : 0);
}

KMRelativeDateRangeEditorRow::KMRelativeDateRangeEditorRow()
    : KMTimeSpanDateRow({rawValue(Op_::isWithinTheNext), rawValue(Op_::isInExactly), rawValue(Op_::wasWithinTheLast)},
                        {QStringLiteral("days"), QStringLiteral("weeks")})
{
}

Predicate KMRelativeDateRangeEditorRow::predicateWithSubpredicates(const QList<Predicate> &)
{
    setBuildFailed(false);
    QComboBox *field = leftPopupButton();
    const std::optional<QPair<unsigned, int>> op = selectedCustomOperator();
    if (!field || field->currentIndex() < 0 || field->currentIndex() >= leftExpressions().size() || !op
        || !timeSpanTextField())
        return failedPredicate(className() + QStringLiteral(" couldn't build the predicate!"));
    qint64 count = typedCount();
    // The user types a positive count for both directions, and the sign is added here. Typing 3
    // for "was within the last" gives -3, which tokenExpression turns into the range from -3 to 0.
    if (op->first == rawValue(Op_::wasWithinTheLast))
        count = -count;
    return Predicate::comparison(leftExpressions()[field->currentIndex()], Op(op->second),
                                 tokenExpression(op->second, count, selectedUnit()));
}

double KMRelativeDateRangeEditorRow::matchForPredicate(const Predicate &p) const
{
    if (!isComparisonOnRowField(p))
        return 0.0;
    // A single token is claimed when its count is above zero. Zero goes to the today row and
    // negative counts to KMWasExactlyDateRangeEditorRow, so the sign keeps these rows from
    // competing for the same token.
    if (const std::optional<QString> token = tokenOf(p.right()))
        return KMSmartGroup::NumericalComponentOfToken(*token) > 0 ? 1.0 : 0.0;
    return p.op() == Op::Between && p.right().kind() == ExprKind::Aggregate && relativeDayTokenPair(p.right()) ? 1.0 : 0.0;
}

void KMRelativeDateRangeEditorRow::updateTemplateViews(const Predicate &p)
{
    selectField(p);
    const std::optional<QPair<QString, QString>> pair = relativeDayTokenPair(p.right());
    std::optional<unsigned> custom;
    if (p.op() == Op::Equal)
        custom = rawValue(Op_::isInExactly);
    else if (pair)
        custom = KMSmartGroup::NumericalComponentOfToken(pair->second) > 0 ? rawValue(Op_::isWithinTheNext)
                                                                           : rawValue(Op_::wasWithinTheLast);
    if (custom)
        selectTitle(operatorPopupButton(), customOperatorDisplayNames().value(*custom));
    if (pair && p.right().kind() == ExprKind::Aggregate) {
        // Takes the bound that is not today: the second for a range ahead, the first for one in
        // the past. The pair -3 and 0 thus shows as 3, because the operator's title already states
        // the direction.
        const QString &bound = custom == rawValue(Op_::isWithinTheNext) ? pair->second : pair->first;
        showCount(std::abs(qint64(KMSmartGroup::NumericalComponentOfToken(bound))),
                  KMSmartGroup::TimeframeComponentOfToken(pair->second));
    } else if (const std::optional<QString> token = tokenOf(p.right())) {
        showCount(KMSmartGroup::NumericalComponentOfToken(*token), KMSmartGroup::TimeframeComponentOfToken(*token));
    }
}

KMWasExactlyDateRangeEditorRow::KMWasExactlyDateRangeEditorRow()
    : KMTimeSpanDateRow({rawValue(Op_::wasExactly)}, {QStringLiteral("days ago"), QStringLiteral("weeks ago")})
{
}

Predicate KMWasExactlyDateRangeEditorRow::predicateWithSubpredicates(const QList<Predicate> &)
{
    setBuildFailed(false);
    QComboBox *field = leftPopupButton();
    if (!field || field->currentIndex() < 0 || field->currentIndex() >= leftExpressions().size() || !operatorPopupButton()
        || !timeSpanTextField())
        return failedPredicate(className() + QStringLiteral(" couldn't build the predicate!"));
    // The operator pop-up has a single entry, so Equal is fixed and only the pop-up's presence is
    // checked. Typing 2 with weeks selected stores a token with count -2, which
    // updateTemplateViews shows as 2 again.
    return Predicate::comparison(leftExpressions()[field->currentIndex()], Op::Equal,
                                 Expression::constant(KMSmartGroup::RelativeDayTokenFor(-typedCount(), selectedUnit())));
}

double KMWasExactlyDateRangeEditorRow::matchForPredicate(const Predicate &p) const
{
    if (!isComparisonOnRowField(p) || p.op() != Op::Equal)
        return 0.0;
    const std::optional<QString> token = tokenOf(p.right());
    return token && KMSmartGroup::NumericalComponentOfToken(*token) < 0 ? 1.0 : 0.0;
}

void KMWasExactlyDateRangeEditorRow::updateTemplateViews(const Predicate &p)
{
    selectField(p);
    if (operatorPopupButton() && operatorPopupButton()->count() > 0)
        operatorPopupButton()->setCurrentIndex(0);
    if (const std::optional<QString> token = tokenOf(p.right()))
        showCount(std::abs(qint64(KMSmartGroup::NumericalComponentOfToken(*token))),
                  KMSmartGroup::TimeframeComponentOfToken(*token));
}

// Fixed dates

KMDateEqualityEditorRow::KMDateEqualityEditorRow()
    : KMCustomDatePredicateEditorRow({unsigned(Op::Equal), unsigned(Op::Less), unsigned(Op::LessEq), unsigned(Op::Greater),
                                      unsigned(Op::GreaterEq)},
                                     dateFields(), DateAttributeType)
{
}

QList<QWidget *> KMDateEqualityEditorRow::templateViews()
{
    const std::optional<Predicate> pending = takePendingPredicate();
    const QList<QWidget *> views = customTemplateViews();
    // The picker is set up once: m_datePicker is recorded at the end of the block, and later calls
    // skip it. Otherwise each templateViews call would attach another DateTimeFieldTyping to the
    // same field.
    if (auto *picker = qobject_cast<QDateTimeEdit *>(views.value(2)); picker && !m_datePicker) {
        // Year, month, day, hour and minute.
        picker->setDisplayFormat(QDDatePicker::localeDateFormat() + QLatin1Char(' ') +
                                 QDDatePicker::localeTimeFormat());
        new DateTimeFieldTyping(picker);
        // Measured after the display format is set, since the size hint depends on the text the
        // format produces.
        picker->setMinimumWidth(picker->sizeHint().width() + 12);
        m_datePicker.view = picker;
    }
    if (pending)
        updateTemplateViews(*pending);
    return views;
}

Predicate KMDateEqualityEditorRow::predicateWithSubpredicates(const QList<Predicate> &)
{
    setBuildFailed(false);
    QComboBox *field = leftPopupButton();
    QComboBox *ops = operatorPopupButton();
    if (!field || field->currentIndex() < 0 || field->currentIndex() >= leftExpressions().size() || !ops
        || ops->currentIndex() < 0 || ops->currentIndex() >= rowOperators().size() || !m_datePicker)
        return failedPredicate(className() + QStringLiteral(" couldn't build predicate!"));
    return Predicate::comparison(leftExpressions()[field->currentIndex()], Op(rowOperators()[ops->currentIndex()]),
                                 Expression::constant(QVariant::fromValue(km::Date::fromQDateTime(m_datePicker->dateTime()))));
}

double KMDateEqualityEditorRow::matchForPredicate(const Predicate &p) const
{
    if (!isComparisonOnRowField(p) || !rowOperators().contains(unsigned(p.op())))
        return 0.0;
    const QVariant v = actualConstantValue(p.right());
    // Requires the value's type to be exactly km::Date. Relative tokens are strings, so they fall
    // through to the token rows.
    return v.isValid() && v.typeId() == qMetaTypeId<km::Date>() ? 1.0 : 0.0;
}

void KMDateEqualityEditorRow::updateTemplateViews(const Predicate &p)
{
    selectField(p);
    const qsizetype at = rowOperators().indexOf(unsigned(p.op()));
    if (operatorPopupButton() && at >= 0)
        operatorPopupButton()->setCurrentIndex(int(at));
    const QVariant v = actualConstantValue(p.right());
    // The picker is filled in local time. A value of another type leaves the picker as it is.
    if (m_datePicker && v.typeId() == qMetaTypeId<km::Date>())
        m_datePicker->setDateTime(v.value<km::Date>().toQDateTime().toLocalTime());
}
