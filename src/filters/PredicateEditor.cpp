/*
 * Edits a predicate as a column of rows. RowTemplate is the prototype of a row: it scores how well
 * it fits a predicate, shows it in its controls, and builds a predicate back from them.
 * PredicateEditor clones the best template for each part and keeps the tree as a flat list in
 * which a row's children follow it at a greater depth. setObjectValue turns a predicate into rows,
 * and objectValue reads the controls and folds the rows back, marking those that could not be
 * built.
 */
#include "filters/PredicateEditor.h"

#include "editors/DateTimeFieldTyping.h"
#include "editors/QDDatePicker.h"
#include "platform/base/Date.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using km::pred::Expression;
using km::pred::ExprKind;
using km::pred::Op;
using km::pred::Predicate;

namespace {

} // namespace

// A comparison row whose right side is a popup of fixed choices.
RowTemplate::RowTemplate(const QList<Expression> &left, const QList<Expression> &right, km::pred::Modifier modifier,
                         const QList<int> &operators, int options)
    : m_left(left), m_right(right), m_modifier(modifier), m_operators(operators), m_options(options)
{
}

// A comparison row whose right side is typed in; the attribute type picks the control and the kind
// of constant built from it.
RowTemplate::RowTemplate(const QList<Expression> &left, int rightExpressionAttributeType, km::pred::Modifier modifier,
                         const QList<int> &operators, int options)
    : m_left(left), m_rightType(rightExpressionAttributeType), m_modifier(modifier), m_operators(operators),
      m_options(options)
{
}

RowTemplate::RowTemplate(const QList<Predicate::CompoundType> &compoundTypes) : m_compoundTypes(compoundTypes) {}

// A view placed in a row's layout has that row's widget as parent and is deleted with it. This has
// to run while those widgets still exist, because it looks at each view's parent.
RowTemplate::~RowTemplate()
{
    // Views not taken into a row's widget are the template's own.
    for (TemplateView<QWidget> &v : m_views)
        if (v && !v->parent())
            delete v.get();
}

QString RowTemplate::operatorTitle(int op)
{
    switch (Op(op)) {
    case Op::Less: return L("is less than");
    case Op::LessEq: return L("is less than or equal to");
    case Op::Greater: return L("is greater than");
    case Op::GreaterEq: return L("is greater than or equal to");
    case Op::Equal: return L("is");
    case Op::NotEqual: return L("is not");
    case Op::Matches: return L("matches");
    case Op::Like: return L("is like");
    case Op::BeginsWith: return L("begins with");
    case Op::EndsWith: return L("ends with");
    case Op::In: return L("is in");
    case Op::Contains: return L("contains");
    case Op::Between: return L("is between");
    default: return QString::number(op);
    }
}

QString RowTemplate::constantTitle(const Expression &e)
{
    if (e.kind() != ExprKind::Constant)
        return e.format();
    const QVariant v = e.constantValue();
    if (!v.isValid() || v.isNull())
        return QStringLiteral("nil");
    // A string is shown as it is, without going through the predicate format.
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return e.format();
}

// Gives null for a null view or another kind of control, so callers can use the result as the test
// of which control they have.
QComboBox *RowTemplate::popup(QWidget *view) { return qobject_cast<QComboBox *>(view); }

// The views are built on first use and kept. Each popup is filled in the order of its list, and
// the other methods use the popup's index directly as an index into that list, so sorting or
// filtering the items would pick the wrong operand.
QList<QWidget *> RowTemplate::baseTemplateViews()
{
    if (isCompound()) {
        if (!m_views[0]) {
            auto *type = new QComboBox;
            for (Predicate::CompoundType t : m_compoundTypes)
                type->addItem(t == Predicate::CompoundType::And  ? L("All")
                              : t == Predicate::CompoundType::Or ? L("Any")
                                                                 : L("None"));
            m_views[0].view = type;
            m_views[1].view = new QLabel(L("of the following are true"));
        }
        return {m_views[0].get(), m_views[1].get()};
    }
    if (!m_views[0]) {
        auto *left = new QComboBox;
        for (const Expression &e : m_left)
            left->addItem(e.kind() == ExprKind::KeyPath ? e.keyPath() : e.format());
        auto *ops = new QComboBox;
        for (int op : m_operators)
            ops->addItem(operatorTitle(op));
        QWidget *right = nullptr;
        if (!m_right.isEmpty()) {
            auto *values = new QComboBox;
            for (const Expression &e : m_right)
                values->addItem(constantTitle(e));
            right = values;
        } else if (m_rightType == DateAttributeType) {
            auto *date = new QDateTimeEdit(QDateTime::currentDateTime());
            date->setDisplayFormat(QDDatePicker::localeDateFormat());
            new DateTimeFieldTyping(date);
            date->setCalendarPopup(true);
            right = date;
        } else {
            right = new QLineEdit;
        }
        m_views[0].view = left;
        m_views[1].view = ops;
        m_views[2].view = right;
    }
    QList<QWidget *> out;
    for (TemplateView<QWidget> &v : m_views)
        if (v)
            out << v.get();
    return out;
}

QList<QWidget *> RowTemplate::templateViews() { return baseTemplateViews(); }

// Returns 0 for no fit and 1 for a full fit. A typed right side whose attribute type has no case
// below scores 0.5, so a template that fits exactly is preferred. The comparison's options are not
// looked at; a rebuilt comparison carries the template's own.
double RowTemplate::matchForPredicate(const Predicate &p) const
{
    if (isCompound()) {
        if (!p.isCompound())
            return 0.0;
        Predicate::CompoundType type = p.compoundType();
        // None is NOT over an OR (or over a single predicate).
        return m_compoundTypes.contains(type) ? 1.0 : 0.0;
    }
    if (!p.isComparison() || !m_left.contains(p.left()) || !m_operators.contains(int(p.op())) || p.modifier() != m_modifier)
        return 0.0;
    const Expression right = p.right();
    // With fixed choices the value must be one of them, since the popup could not show another.
    if (!m_right.isEmpty())
        return m_right.contains(right) ? 1.0 : 0.0;
    if (right.kind() != ExprKind::Constant)
        return 0.0;
    const QVariant v = right.constantValue();
    switch (m_rightType) {
    case DateAttributeType:
        return v.typeId() == qMetaTypeId<km::Date>() ? 1.0 : 0.0;
    case Integer64AttributeType:
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double ? 1.0
                                                                                                                 : 0.0;
    case StringAttributeType:
        return v.typeId() == QMetaType::QString ? 1.0 : 0.0;
    default:
        return 0.5;
    }
}

void RowTemplate::setPredicate(const Predicate &p)
{
    const QList<QWidget *> views = baseTemplateViews();
    if (isCompound()) {
        // indexOf gives -1 for a type this template lacks, and the clamp then selects the first
        // entry.
        if (p.isCompound())
            if (QComboBox *type = popup(views.value(0)))
                type->setCurrentIndex(std::max(0, int(m_compoundTypes.indexOf(p.compoundType()))));
        return;
    }
    if (!p.isComparison() || views.size() < 3)
        return;
    // Each part is applied only if the template knows it; otherwise its control keeps the current
    // selection.
    if (QComboBox *left = popup(views[0]); left && m_left.contains(p.left()))
        left->setCurrentIndex(int(m_left.indexOf(p.left())));
    if (QComboBox *ops = popup(views[1]); ops && m_operators.contains(int(p.op())))
        ops->setCurrentIndex(int(m_operators.indexOf(int(p.op()))));
    const QVariant v = p.right().kind() == ExprKind::Constant ? p.right().constantValue() : QVariant();
    if (QComboBox *values = popup(views[2]); values && !m_right.isEmpty()) {
        if (m_right.contains(p.right()))
            values->setCurrentIndex(int(m_right.indexOf(p.right())));
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(views[2])) {
        // The field shows local time, and predicateWithSubpredicates reads the same field back as
        // the moment it stands for.
        if (v.typeId() == qMetaTypeId<km::Date>())
            date->setDateTime(v.value<km::Date>().toQDateTime().toLocalTime());
    } else if (auto *text = qobject_cast<QLineEdit *>(views[2])) {
        text->setText(v.isValid() ? v.toString() : QString());
    }
}

// Stands in for a row that cannot be built with a condition that matches nothing. The flag lets
// the editor mark the row, since the predicate itself looks like any other.
Predicate RowTemplate::failedPredicate(const QString &message)
{
    KM_LOG_ERROR(message);
    m_buildFailed = true;
    return Predicate::parse(u"1 == 0");
}

Predicate RowTemplate::predicateWithSubpredicates(const QList<Predicate> &subpredicates)
{
    // Cleared on each build, so a row that failed before loses its mark once it can be built.
    m_buildFailed = false;
    const QList<QWidget *> views = baseTemplateViews();
    if (isCompound()) {
        QComboBox *type = popup(views.value(0));
        const int at = type ? type->currentIndex() : 0;
        // An index outside the list, such as -1 for no selection, falls back to All.
        switch (m_compoundTypes.value(at, Predicate::CompoundType::And)) {
        case Predicate::CompoundType::And: return Predicate::andOf(subpredicates);
        case Predicate::CompoundType::Or: return Predicate::orOf(subpredicates);
        // None of a and b is built as NOT (a OR b). displayableSubpredicatesOfPredicate takes this
        // form apart again, so the two must change together.
        case Predicate::CompoundType::Not: return Predicate::notOf(Predicate::orOf(subpredicates));
        }
    }
    QComboBox *left = popup(views.value(0));
    QComboBox *ops = popup(views.value(1));
    // An empty popup has index -1. This test also guards the unchecked list accesses at the end of
    // the method.
    if (!left || !ops || left->currentIndex() < 0 || left->currentIndex() >= m_left.size() || ops->currentIndex() < 0
        || ops->currentIndex() >= m_operators.size())
        return failedPredicate(className() + QStringLiteral(" couldn't build the predicate!"));
    Expression right;
    QWidget *view = views.value(2);
    if (QComboBox *values = popup(view); values && !m_right.isEmpty()) {
        right = m_right.value(values->currentIndex());
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(view)) {
        right = Expression::constant(QVariant::fromValue(km::Date::fromQDateTime(date->dateTime())));
    } else if (auto *text = qobject_cast<QLineEdit *>(view)) {
        // Surrounding blanks are ignored, so " 12 " gives 12. Text that is not a whole number, or
        // is too large for 64 bits, gives 0.
        if (m_rightType == Integer64AttributeType)
            right = Expression::constant(QVariant(text->text().trimmed().toLongLong()));
        else
            right = Expression::constant(text->text());
    }
    return Predicate::comparison(m_left[left->currentIndex()], Op(m_operators[ops->currentIndex()]), right, m_modifier,
                                 m_options);
}

QList<Predicate> RowTemplate::displayableSubpredicatesOfPredicate(const Predicate &p) const
{
    if (!isCompound() || !p.isCompound())
        return {};
    const QList<Predicate> subs = p.subpredicates();
    // For NOT (a OR b) the children are a and b: the OR belongs to the None row, and showing it
    // would add an Any row the user never made. NOT a has no OR to skip and gives a itself.
    if (p.compoundType() == Predicate::CompoundType::Not && subs.size() == 1 && subs.first().isCompound()
        && subs.first().compoundType() == Predicate::CompoundType::Or)
        return subs.first().subpredicates();
    return subs;
}

// ---- the editor ----

PredicateEditor::PredicateEditor(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(2);
    // The stretch stays behind the rows, so a row's index in m_rows is also its index in the
    // layout.
    m_layout->addStretch();
}

PredicateEditor::~PredicateEditor() { clearRows(); }

// Reads the predicate from the old rows before the templates change, then rebuilds from it. The
// rebuild is also needed because the add menus hold indexes into m_templates. Parts that no new
// template fits become fixed rows.
void PredicateEditor::setRowTemplates(const QList<RowTemplatePtr> &templates)
{
    const Predicate shown = m_rows.empty() ? Predicate() : objectValue();
    m_templates = templates;
    setObjectValue(shown);
}

// Each template goes before its widget, because its destructor checks the parents of views that
// the widget owns.
void PredicateEditor::clearRows()
{
    for (auto &row : m_rows) {
        row->rowTemplate.reset();
        delete row->widget;
    }
    m_rows.clear();
}

// Also emits changed when called from code, so a slot that answers changed by calling this again
// would loop.
void PredicateEditor::setObjectValue(const Predicate &p)
{
    clearRows();
    if (!p.isNull())
        addRowsForPredicate(p, 0);
    emit changed();
}

// Adds the row and then its children, each at the end of m_rows, which gives the
// parent-before-children order the other methods rely on.
void PredicateEditor::addRowsForPredicate(const Predicate &p, int depth)
{
    RowTemplatePtr best;
    double bestScore = 0.0;
    for (const RowTemplatePtr &t : m_templates) {
        const double score = t->matchForPredicate(p);
        // Strictly greater, so the earliest template wins a tie and one that scores 0 is not
        // chosen.
        if (score > bestScore)
            best = t, bestScore = score;
    }
    if (!best) {
        // A part that no template fits becomes one row that shows its text and returns it
        // unchanged, subpredicates included, so it is not lost.
        insertRow(nullptr, p, depth, int(m_rows.size()));
        return;
    }
    std::unique_ptr<RowTemplate> row = best->clone();
    row->setPredicate(p);
    // The children and the compound flag are read before the row is moved into insertRow; after
    // that the pointer is null.
    const QList<Predicate> subs = row->isCompound() ? row->displayableSubpredicatesOfPredicate(p) : QList<Predicate>();
    const bool compound = row->isCompound();
    insertRow(std::move(row), Predicate(), depth, int(m_rows.size()));
    if (compound)
        for (const Predicate &sub : subs)
            addRowsForPredicate(sub, depth + 1);
}

// Gives the index just past a row and all its descendants. With depths 0, 1, 2, 1 the row at 1
// ends at 3 and the row at 0 ends at 4.
int PredicateEditor::endOfRow(int index) const
{
    int end = index + 1;
    while (end < int(m_rows.size()) && m_rows[end]->depth > m_rows[index]->depth)
        ++end;
    return end;
}

int PredicateEditor::insertRow(std::unique_ptr<RowTemplate> rowTemplate, const Predicate &kept, int depth, int at)
{
    auto row = std::make_unique<Row>();
    row->depth = depth;
    row->kept = kept;
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("PredicateEditorRow"));
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(depth * 20, 0, 0, 0);
    if (rowTemplate) {
        // Adding a view to the layout makes the row's widget its parent, so from here on the
        // widget deletes it and not the template.
        for (QWidget *view : rowTemplate->templateViews())
            line->addWidget(view);
    } else {
        auto *label = new QLabel(kept.format(), widget);
        label->setObjectName(QStringLiteral("keptPredicate"));
        line->addWidget(label);
    }
    line->addStretch();
    auto *remove = new QToolButton(widget);
    remove->setText(QStringLiteral("−"));
    remove->setObjectName(QStringLiteral("removeRow"));
    auto *add = new QToolButton(widget);
    add->setText(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addRow"));
    add->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(add);
    for (int t = 0; t < m_templates.size(); ++t) {
        const RowTemplatePtr &tpl = m_templates[t];
        QString title = tpl->isCompound() ? L("Group")
                                          : (tpl->leftExpressions().isEmpty() ? tpl->className()
                                                                              : tpl->leftExpressions().first().format());
        // The action remembers the widget and looks up its index when triggered, since rows added
        // or removed meanwhile shift the indexes. A compound row takes the new row as a child; for
        // another row -1 leaves the place to addRow.
        menu->addAction(title, this, [this, widget, t] {
            for (int i = 0; i < int(m_rows.size()); ++i)
                if (m_rows[i]->widget == widget) {
                    addRow(t, m_rows[i]->rowTemplate && m_rows[i]->rowTemplate->isCompound() ? i : -1);
                    return;
                }
        });
    }
    add->setMenu(menu);
    line->addWidget(remove);
    line->addWidget(add);
    connect(remove, &QToolButton::clicked, this, [this, widget] {
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (m_rows[i]->widget == widget) {
                removeRow(i);
                return;
            }
    });
    row->widget = widget;
    row->rowTemplate = std::move(rowTemplate);
    // The row goes in at the same index here and in the layout; a difference would put later rows
    // in the wrong place on screen.
    m_rows.insert(m_rows.begin() + at, std::move(row));
    m_layout->insertWidget(at, widget);
    return at;
}

// Places the new row under the given compound parent, else alone in an empty editor, else at the
// end under a compound first row. An index outside the templates changes nothing and emits
// nothing.
void PredicateEditor::addRow(int templateIndex, int parentRow)
{
    if (templateIndex < 0 || templateIndex >= m_templates.size())
        return;
    std::unique_ptr<RowTemplate> made = m_templates[templateIndex]->clone();
    if (parentRow >= 0 && parentRow < int(m_rows.size()) && m_rows[parentRow]->rowTemplate
        && m_rows[parentRow]->rowTemplate->isCompound()) {
        // Goes behind the parent's last descendant. With depths 0, 1, 2, 1 and parent 1 it is
        // inserted at 3 with depth 2.
        insertRow(std::move(made), Predicate(), m_rows[parentRow]->depth + 1, endOfRow(parentRow));
    } else if (m_rows.empty()) {
        insertRow(std::move(made), Predicate(), 0, 0);
    } else if (m_rows[0]->rowTemplate && m_rows[0]->rowTemplate->isCompound()) {
        insertRow(std::move(made), Predicate(), 1, int(m_rows.size()));
    } else {
        // A single comparison at the root: both go under an All row.
        const auto compound = std::find_if(m_templates.begin(), m_templates.end(),
                                           [](const RowTemplatePtr &t) { return t->isCompound(); });
        if (compound == m_templates.end()) {
            // Without a compound template the rows stand side by side at depth 0, and objectValue
            // joins them with AND.
            insertRow(std::move(made), Predicate(), 0, int(m_rows.size()));
        } else {
            // The existing rows move one level down before the new parent is put in at depth 0.
            // One row at depth 0 becomes depths 0, 1, 1: the parent, the old row and the new one.
            for (auto &row : m_rows) {
                row->depth += 1;
                row->widget->layout()->setContentsMargins(row->depth * 20, 0, 0, 0);
            }
            insertRow((*compound)->clone(), Predicate(), 0, 0);
            insertRow(std::move(made), Predicate(), 1, int(m_rows.size()));
        }
    }
    emit changed();
}

void PredicateEditor::removeRow(int index)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    // Descendants go with the row; left behind, they would fall under whichever row precedes them.
    // The end is found first, because it is worked out from the rows about to be deleted.
    const int end = endOfRow(index);
    for (int i = index; i < end; ++i) {
        m_rows[i]->rowTemplate.reset();
        delete m_rows[i]->widget;
    }
    m_rows.erase(m_rows.begin() + index, m_rows.begin() + end);
    emit changed();
}

void PredicateEditor::markRow(int index, bool failed)
{
    m_rows[index]->failed = failed;
    QWidget *w = m_rows[index]->widget;
    w->setProperty("failed", failed);
    // The selector names the row widget set up in insertRow, so the border is drawn around the row
    // and not around each control in it.
    w->setStyleSheet(failed ? QStringLiteral("#PredicateEditorRow { border: 1px solid red; }") : QString());
}

// Builds the predicate of a row and its descendants and sets next to the first row after them.
// With depths 0, 1, 2, 1 the call for 0 reads child 1, which takes in row 2, and then goes on at
// 3. Each call moves on by at least one row, so the loops end.
Predicate PredicateEditor::predicateOfRow(int index, int *next)
{
    Row &row = *m_rows[index];
    if (!row.rowTemplate) {
        *next = index + 1;
        markRow(index, false);
        return row.kept;
    }
    QList<Predicate> subs;
    int i = index + 1;
    if (row.rowTemplate->isCompound())
        while (i < int(m_rows.size()) && m_rows[i]->depth > row.depth)
            subs << predicateOfRow(i, &i);
    *next = i;
    const Predicate p = row.rowTemplate->predicateWithSubpredicates(subs);
    // A compound build does not fail because of a child, so only the row that failed is outlined
    // and not its parents.
    markRow(index, row.rowTemplate->buildFailed());
    return p;
}

// Reads the controls anew on each call and refreshes the failure marks, which is why it is not
// const. No rows give a null predicate, and several rows at the root are joined with AND.
Predicate PredicateEditor::objectValue()
{
    QList<Predicate> roots;
    for (int i = 0; i < int(m_rows.size());)
        roots << predicateOfRow(i, &i);
    if (roots.isEmpty())
        return Predicate();
    return roots.size() == 1 ? roots.first() : Predicate::andOf(roots);
}

// Counts the marks left by the last objectValue, so call that first; edits made since then are not
// reflected.
int PredicateEditor::failedRowCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const auto &r) { return r->failed; }));
}
