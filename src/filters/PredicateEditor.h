// A predicate editor: one row per comparison, compound rows (All, Any, None as AND, OR, NOT(OR))
// holding nested rows. Rows are made from row templates: the editor shows a predicate with, for each
// comparison, a clone of the template that scores it highest, and builds the predicate back from the
// rows' views. A comparison that no template claims keeps its row as it stands (read-only), so a
// stored predicate is never lost by showing it. Main thread.
#pragma once

#include "platform/predicate/Predicate.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QComboBox;
class QVBoxLayout;

// Attribute types of a right-hand value typed by the user (the platform's numbers).
enum PredicateAttributeType : int {
    UndefinedAttributeType = 0,
    Integer64AttributeType = 300,
    StringAttributeType = 700,
    DateAttributeType = 900,
};

// A widget pointer that a copy of its holder does not share: clones make their own views.
template <class T>
struct TemplateView {
    QPointer<T> view;
    TemplateView() = default;
    TemplateView(const TemplateView &) {}
    TemplateView &operator=(const TemplateView &) { view = nullptr; return *this; }
    T *operator->() const { return view; }
    explicit operator bool() const { return !view.isNull(); }
    T *get() const { return view; }
};

#define KM_ROW_TEMPLATE(Class)                                                                        \
public:                                                                                               \
    std::unique_ptr<RowTemplate> clone() const override { return std::make_unique<Class>(*this); }   \
    QString className() const override { return QStringLiteral(#Class); }

class RowTemplate {
public:
    using Expression = km::pred::Expression;
    using Predicate = km::pred::Predicate;

    // A comparison row with a pop-up of right-hand constants.
    RowTemplate(const QList<Expression> &left, const QList<Expression> &right, km::pred::Modifier modifier,
                const QList<int> &operators, int options);
    // A comparison row with a typed right-hand value.
    RowTemplate(const QList<Expression> &left, int rightExpressionAttributeType, km::pred::Modifier modifier,
                const QList<int> &operators, int options);
    // A compound row (All, Any, None).
    explicit RowTemplate(const QList<Predicate::CompoundType> &compoundTypes);
    RowTemplate(const RowTemplate &) = default;
    virtual ~RowTemplate();

    virtual std::unique_ptr<RowTemplate> clone() const { return std::make_unique<RowTemplate>(*this); }
    virtual QString className() const { return QStringLiteral("RowTemplate"); }

    const QList<Expression> &leftExpressions() const { return m_left; }
    const QList<Expression> &rightExpressions() const { return m_right; }
    int rightExpressionAttributeType() const { return m_rightType; }
    km::pred::Modifier modifier() const { return m_modifier; }
    const QList<int> &operators() const { return m_operators; }
    int options() const { return m_options; }
    const QList<Predicate::CompoundType> &compoundTypes() const { return m_compoundTypes; }
    bool isCompound() const { return !m_compoundTypes.isEmpty(); }

    // The row's views, made on first use: field pop-up, operator pop-up, right-hand view (a pop-up of
    // constants, a line edit or a date and time edit); a compound row: its type pop-up and a label.
    virtual QList<QWidget *> templateViews();
    // 0 to 1: how well the row shows p.
    virtual double matchForPredicate(const Predicate &p) const;
    // Sets the views from p (the views are made first).
    virtual void setPredicate(const Predicate &p);
    // The row's predicate from its views; a compound row combines subpredicates.
    virtual Predicate predicateWithSubpredicates(const QList<Predicate> &subpredicates);
    // A compound row's nested predicates as rows (None: the OR under the NOT).
    virtual QList<Predicate> displayableSubpredicatesOfPredicate(const Predicate &p) const;

    // Set when the last predicateWithSubpredicates could not build the row's comparison.
    bool buildFailed() const { return m_buildFailed; }

    // The title the operator pop-up shows for an operator number.
    static QString operatorTitle(int op);
    // The title a right-hand constant shows.
    static QString constantTitle(const Expression &e);

protected:
    // The always-false predicate of a row that cannot build its comparison; logs message.
    Predicate failedPredicate(const QString &message);
    void setBuildFailed(bool failed) { m_buildFailed = failed; }
    // The views as made by the base (without a subclass's changes).
    QList<QWidget *> baseTemplateViews();
    static QComboBox *popup(QWidget *view);

private:
    QList<Expression> m_left;
    QList<Expression> m_right;
    int m_rightType = UndefinedAttributeType;
    km::pred::Modifier m_modifier = km::pred::Modifier::Direct;
    QList<int> m_operators;
    int m_options = 0;
    QList<Predicate::CompoundType> m_compoundTypes;
    TemplateView<QWidget> m_views[3];
    bool m_buildFailed = false;
};
using RowTemplatePtr = std::shared_ptr<RowTemplate>;

class PredicateEditor : public QWidget {
    Q_OBJECT
public:
    explicit PredicateEditor(QWidget *parent = nullptr);
    ~PredicateEditor() override;

    void setRowTemplates(const QList<RowTemplatePtr> &templates);
    const QList<RowTemplatePtr> &rowTemplates() const { return m_templates; }

    // Shows p (null clears the editor).
    void setObjectValue(const km::pred::Predicate &p);
    // The predicate of the rows; null when the editor is empty. Rows that could not build their
    // comparison are marked (failedRowCount).
    km::pred::Predicate objectValue();
    int failedRowCount() const;

    // The rows, depth first: each row's template clone and its nesting depth.
    struct Row {
        std::unique_ptr<RowTemplate> rowTemplate; // null: a kept predicate no template claims
        km::pred::Predicate kept;
        int depth = 0;
        QWidget *widget = nullptr;
        bool failed = false;
    };
    int numberOfRows() const { return int(m_rows.size()); }
    const Row &row(int index) const { return *m_rows[index]; }
    RowTemplate *rowTemplateAt(int index) const { return m_rows[index]->rowTemplate.get(); }
    // Adds a row made from the template at templateIndex under the compound row parentRow (-1: a new
    // root, wrapping an existing root row in an All row when needed).
    void addRow(int templateIndex, int parentRow = -1);
    void removeRow(int index);

signals:
    void changed();

private:
    void clearRows();
    void addRowsForPredicate(const km::pred::Predicate &p, int depth);
    int insertRow(std::unique_ptr<RowTemplate> rowTemplate, const km::pred::Predicate &kept, int depth, int at);
    km::pred::Predicate predicateOfRow(int index, int *next);
    int endOfRow(int index) const;
    void markRow(int index, bool failed);

    QList<RowTemplatePtr> m_templates;
    std::vector<std::unique_ptr<Row>> m_rows;
    QVBoxLayout *m_layout = nullptr;
};
