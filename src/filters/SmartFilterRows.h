// The rows of the smart filter editor: rows for unset fields with their own operators
// (ItemNotSetEditorRow and its date rows), the task action, context and project lists, integer
// lists, and the date rows that store relative days as tokens ("{{+0day}}", "{{-2wek}}") that the
// smart group turns into day bounds whenever it fetches. Main thread.
#pragma once

#include "filters/PredicateEditor.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHash>
#include <QLineEdit>
#include <optional>

class BXContext;
class BXProject;

// The operators of the rows; the numbers are what the rows hand to the predicate.
enum class KMCustomDatePredicateOperatorType : unsigned {
    isNotSet = 5000,
    isToday = 5001,
    isBeforeToday = 5002,
    isOnOrBeforeToday = 5003,
    isAfterToday = 5004,
    isOnOrAfterToday = 5005,
    isWithinTheNext = 5006,
    wasWithinTheLast = 5007,
    isInExactly = 5008,
    wasExactly = 5009,
};
std::optional<KMCustomDatePredicateOperatorType> customDateOperatorFromRawValue(unsigned raw);
// The localized title ("is not set", "is today", ...).
QString customDateOperatorTitle(KMCustomDatePredicateOperatorType op);
inline unsigned rawValue(KMCustomDatePredicateOperatorType op) { return unsigned(op); }

// Expression helpers: a nil constant (a constant expression only), and a constant's value.
bool constantValueIsNil(const km::pred::Expression &e);
QVariant actualConstantValue(const km::pred::Expression &e);

// A field of a row: its title and key-path expression, in pop-up order.
using RowField = QPair<QString, km::pred::Expression>;

class ItemNotSetEditorRow : public RowTemplate {
    KM_ROW_TEMPLATE(ItemNotSetEditorRow)
public:
    ItemNotSetEditorRow(const QList<unsigned> &operators, const QList<RowField> &fields, int rightExpressionAttributeType);

    virtual void configureFieldPopup(QComboBox *popup);
    virtual void configureOperatorPopup(QComboBox *popup);
    // Selects the views for the comparison p.
    virtual void updateTemplateViews(const Predicate &p);

    QList<QWidget *> templateViews() override;
    Predicate predicateWithSubpredicates(const QList<Predicate> &subpredicates) override;
    double matchForPredicate(const Predicate &p) const override;
    void setPredicate(const Predicate &p) override;

    const QHash<unsigned, QString> &customOperatorDisplayNames() const { return m_customOperatorDisplayNames; }
    const QList<RowField> &rowFields() const { return m_rowFields; }
    const QList<unsigned> &rowOperators() const { return m_rowOperators; }
    QComboBox *leftPopupButton() const { return m_leftPopupButton.get(); }
    QComboBox *operatorPopupButton() const { return m_operatorPopupButton.get(); }

protected:
    // The views of this class (titles set, the value hidden), without the waiting comparison applied.
    QList<QWidget *> notSetTemplateViews();
    // Selects the field of p's left expression.
    void selectField(const Predicate &p);
    // The waiting comparison, taken out.
    std::optional<Predicate> takePendingPredicate();
    // True when p is a comparison over one of the row's fields.
    bool isComparisonOnRowField(const Predicate &p) const;

    std::optional<Predicate> m_predicateToInitializeTemplateViews;

private:
    QHash<unsigned, QString> m_customOperatorDisplayNames;
    QList<RowField> m_rowFields;
    QList<unsigned> m_rowOperators;
    TemplateView<QComboBox> m_leftPopupButton;
    TemplateView<QComboBox> m_operatorPopupButton;
};

// Context or project is not set.
class KMDListItemNotSetPredicateEditorRow : public ItemNotSetEditorRow {
    KM_ROW_TEMPLATE(KMDListItemNotSetPredicateEditorRow)
public:
    KMDListItemNotSetPredicateEditorRow();
    static QList<RowField> listItemFields();
};

// The task action: actionInteger is (not) one of 0 to 10.
class KMDActionListPredicateEditorRow : public RowTemplate {
    KM_ROW_TEMPLATE(KMDActionListPredicateEditorRow)
public:
    KMDActionListPredicateEditorRow();
    QList<QWidget *> templateViews() override;
    QList<int> actionOperators() const { return {int(km::pred::Op::Equal), int(km::pred::Op::NotEqual)}; }
};

// The contexts of the default store, by title; values are the contexts' object URIs.
class KMDContextListPredicateEditorRow : public RowTemplate {
    KM_ROW_TEMPLATE(KMDContextListPredicateEditorRow)
public:
    KMDContextListPredicateEditorRow();
    QList<QWidget *> templateViews() override;
    const QList<std::shared_ptr<BXContext>> &allContexts() const { return m_allContexts; }

private:
    KMDContextListPredicateEditorRow(const QList<std::shared_ptr<BXContext>> &contexts);
    QList<std::shared_ptr<BXContext>> m_allContexts;
};

// The open projects of the default store without the Inbox, in the order fetched.
class KMDProjectListPredicateEditorRow : public RowTemplate {
    KM_ROW_TEMPLATE(KMDProjectListPredicateEditorRow)
public:
    KMDProjectListPredicateEditorRow();
    QList<QWidget *> templateViews() override;
    const QList<std::shared_ptr<BXProject>> &allProjects() const { return m_allProjects; }

private:
    KMDProjectListPredicateEditorRow(const QList<std::shared_ptr<BXProject>> &projects);
    QList<std::shared_ptr<BXProject>> m_allProjects;
};

// An integer typed as text: stored integers are shown as text, typed text is stored as an integer
// (nil when it is no integer).
class IntegerListRowTemplate : public RowTemplate {
    KM_ROW_TEMPLATE(IntegerListRowTemplate)
public:
    using RowTemplate::RowTemplate;
    double matchForPredicate(const Predicate &p) const override;
    void setPredicate(const Predicate &p) override;
    Predicate predicateWithSubpredicates(const QList<Predicate> &subpredicates) override;
    static Predicate integerAsText(const Predicate &p);
};

// ---- date rows ----

// Completed Date, Due Date and Start Date.
QList<RowField> dateFields();
// A relative-day token constant, or for BETWEEN an aggregate of the tokens of min(count, 0) and
// max(count, 0).
km::pred::Expression tokenExpression(int platformOperator, qint64 count, const QString &unit);
// The two tokens of an aggregate of two token constants (or a constant of two token strings).
std::optional<QPair<QString, QString>> relativeDayTokenPair(const km::pred::Expression &e);

class KMDateNotSetPredicateEditorRow : public ItemNotSetEditorRow {
    KM_ROW_TEMPLATE(KMDateNotSetPredicateEditorRow)
public:
    KMDateNotSetPredicateEditorRow();
    // Custom operator -> the platform operator it stands for (isNotSet has none).
    static const QHash<unsigned, int> &customDateOperatorMap();

protected:
    KMDateNotSetPredicateEditorRow(const QList<unsigned> &operators, const QList<RowField> &fields,
                                   int rightExpressionAttributeType)
        : ItemNotSetEditorRow(operators, fields, rightExpressionAttributeType)
    {
    }
};

class KMCustomDatePredicateEditorRow : public KMDateNotSetPredicateEditorRow {
    KM_ROW_TEMPLATE(KMCustomDatePredicateEditorRow)
public:
    KMCustomDatePredicateEditorRow() = default;
    KMCustomDatePredicateEditorRow(const QList<unsigned> &operators, const QList<RowField> &fields,
                                   int rightExpressionAttributeType)
        : KMDateNotSetPredicateEditorRow(operators, fields, rightExpressionAttributeType)
    {
    }
    QList<QWidget *> templateViews() override;

protected:
    // The not-set views with the value shown again.
    QList<QWidget *> customTemplateViews();
    // The custom operator selected, and the platform operator it stands for.
    std::optional<QPair<unsigned, int>> selectedCustomOperator() const;
};

class KMTodayPredicateEditorRow : public KMCustomDatePredicateEditorRow {
    KM_ROW_TEMPLATE(KMTodayPredicateEditorRow)
public:
    KMTodayPredicateEditorRow();
    QList<QWidget *> templateViews() override;
    Predicate predicateWithSubpredicates(const QList<Predicate> &subpredicates) override;
    double matchForPredicate(const Predicate &p) const override;
    void updateTemplateViews(const Predicate &p) override;
};

// Shared by the two rows with a count and a unit pop-up.
class KMTimeSpanDateRow : public KMCustomDatePredicateEditorRow {
public:
    KMTimeSpanDateRow(const KMTimeSpanDateRow &) = default;
    ~KMTimeSpanDateRow() override;
    QLineEdit *timeSpanTextField() const { return m_timeSpanTextField.get(); }
    QComboBox *timeSpanPopup();
    QList<QWidget *> templateViews() override;

protected:
    KMTimeSpanDateRow(const QList<unsigned> &operators, QStringList unitTitles)
        : KMCustomDatePredicateEditorRow(operators, dateFields(), Integer64AttributeType), m_unitTitles(std::move(unitTitles))
    {
    }
    QComboBox *makeUnitPopup();
    // The count typed (0 when it is no number); the unit of the pop-up ("wek" for item 1, else "day").
    qint64 typedCount() const;
    QString selectedUnit() const;
    void showCount(qint64 count, const QString &unit);

private:
    TemplateView<QLineEdit> m_timeSpanTextField;
    TemplateView<QComboBox> m_timeSpanPopup;
    QStringList m_unitTitles;
};

class KMRelativeDateRangeEditorRow : public KMTimeSpanDateRow {
    KM_ROW_TEMPLATE(KMRelativeDateRangeEditorRow)
public:
    KMRelativeDateRangeEditorRow();
    Predicate predicateWithSubpredicates(const QList<Predicate> &subpredicates) override;
    double matchForPredicate(const Predicate &p) const override;
    void updateTemplateViews(const Predicate &p) override;
};

class KMWasExactlyDateRangeEditorRow : public KMTimeSpanDateRow {
    KM_ROW_TEMPLATE(KMWasExactlyDateRangeEditorRow)
public:
    KMWasExactlyDateRangeEditorRow();
    Predicate predicateWithSubpredicates(const QList<Predicate> &subpredicates) override;
    double matchForPredicate(const Predicate &p) const override;
    void updateTemplateViews(const Predicate &p) override;
};

class KMDateEqualityEditorRow : public KMCustomDatePredicateEditorRow {
    KM_ROW_TEMPLATE(KMDateEqualityEditorRow)
public:
    KMDateEqualityEditorRow();
    QList<QWidget *> templateViews() override;
    Predicate predicateWithSubpredicates(const QList<Predicate> &subpredicates) override;
    double matchForPredicate(const Predicate &p) const override;
    void updateTemplateViews(const Predicate &p) override;
    QDateTimeEdit *datePicker() const { return m_datePicker.get(); }

private:
    TemplateView<QDateTimeEdit> m_datePicker;
};
