// The smart filter editor and its rows: predicates shown as rows and built back (compared as trees),
// rows set from their views, the list rows over the store, and the dialog's load, save and cancel.
#include "filters/KMDEditSmartFilterController.h"
#include "filters/SmartFilterRows.h"

#include "GroupsFixture.h"
#include "intermediary/BXFactory.h"
#include "model/KMSmartGroup.h"
#include "model/PredicateBuilderProperty.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

using km::ostore::ObjectRef;
using km::pred::Expression;
using km::pred::Predicate;

namespace smart_filter_editor_test {

// A format that does not parse fails the test and prints the parser's error, but the null
// predicate is still returned and the test goes on. The args fill the %@ places in order.
Predicate P(const char *format, const QVariantList &args = {})
{
    km::Error error;
    Predicate p = Predicate::parse(QString::fromUtf8(format), args, &error);
    EXPECT_FALSE(p.isNull()) << format << " " << error.toString().toStdString();
    return p;
}

// Sends an expected text through the same lookup as the localized texts it is compared with.
QString L(const char *text) { return KMLocalizedString(QString::fromUtf8(text)); }

QList<RowTemplatePtr> dateAndListRows()
{
    // New rows at each call, because a row keeps its views and its predicate. The plain
    // RowTemplate handles the compounds; its Not entry is what lets a NOT(OR) appear as a row.
    return {std::make_shared<KMDActionListPredicateEditorRow>(),
            std::make_shared<KMDListItemNotSetPredicateEditorRow>(),
            std::make_shared<KMDateNotSetPredicateEditorRow>(),
            std::make_shared<KMTodayPredicateEditorRow>(),
            std::make_shared<KMRelativeDateRangeEditorRow>(),
            std::make_shared<KMWasExactlyDateRangeEditorRow>(),
            std::make_shared<KMDateEqualityEditorRow>(),
            std::make_shared<RowTemplate>(QList<Predicate::CompoundType>{
                Predicate::CompoundType::And, Predicate::CompoundType::Or, Predicate::CompoundType::Not})};
}

// The texts a row shows: each pop-up's current item, each visible text field's text.
QStringList shown(RowTemplate *row)
{
    QStringList out;
    for (QWidget *view : row->templateViews()) {
        if (auto *popup = qobject_cast<QComboBox *>(view))
            out << popup->currentText();
        else if (auto *text = qobject_cast<QLineEdit *>(view); text && !text->isHidden())
            out << text->text();
    }
    return out;
}

class SmartFilterRowsTest : public km::test::GroupsTest {
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        // Registered before a test makes any row and taken away again in TearDown before the base
        // cleans up, the reverse of this order.
        BXFactory::registerFactory();
    }
    void TearDown() override
    {
        BXFactory::unregisterFactory();
        GroupsTest::TearDown();
    }
};

// Each stored comparison (or compound) is shown by the row the scores pick, with the row's texts,
// and built back as the same tree.
TEST_F(SmartFilterRowsTest, PredicatesRoundTripThroughTheRows)
{
    // 1'773'000'000 / 60 is exactly 29'550'000, so comparing seconds with the date picker holds
    // even if the picker keeps no seconds.
    const km::Date date = km::Date::fromUnixTime(1'773'000'000); // a whole minute
    // The sign and shape of a date choose the row. A range from '{{-7day}}' to '{{+0day}}' reads
    // "was within the last 7 days"; an equality with '{{+3day}}' goes to the relative row as "is
    // in exactly", while '{{-3wek}}' goes to the row for "was exactly", its sign dropped and "ago"
    // shown instead.
    struct Case {
        Predicate stored;
        QString rowClass;
        QStringList texts;
        Predicate builtBack; // null: the stored one
    } cases[] = {
        {P("endDateInternal >= '{{+0day}}'"), "KMTodayPredicateEditorRow", {"Due Date", "is on or after today"}, {}},
        {P("endDateInternal < '{{+0day}}'"), "KMTodayPredicateEditorRow", {"Due Date", "is before today"}, {}},
        // A count of 0 in weeks is claimed as today (and built back in days).
        {P("endDateInternal == '{{+0wek}}'"), "KMTodayPredicateEditorRow", {"Due Date", "is today"},
         P("endDateInternal == '{{+0day}}'")},
        {P("completedDate BETWEEN {'{{-7day}}', '{{+0day}}'}"), "KMRelativeDateRangeEditorRow",
         {"Completed Date", "was within the last", "7", "days"}, {}},
        {P("startDateInternal BETWEEN {'{{+0wek}}', '{{+2wek}}'}"), "KMRelativeDateRangeEditorRow",
         {"Start Date", "is within the next", "2", "weeks"}, {}},
        {P("endDateInternal == '{{+3day}}'"), "KMRelativeDateRangeEditorRow", {"Due Date", "is in exactly", "3", "days"}, {}},
        {P("endDateInternal == '{{-3wek}}'"), "KMWasExactlyDateRangeEditorRow", {"Due Date", "was exactly", "3", "weeks ago"}, {}},
        {P("completedDate == nil"), "KMDateNotSetPredicateEditorRow", {"Completed Date", "is not set"}, {}},
        {P("context == nil"), "KMDListItemNotSetPredicateEditorRow", {"Context", "is not set"}, {}},
        {P("actionInteger != 5"), "KMDActionListPredicateEditorRow", {"Action", "is not", "Waiting"}, {}},
        {P("endDateInternal < %@", {QVariant::fromValue(date)}), "KMDateEqualityEditorRow",
         {"Due Date", "is less than", QString()}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.format().toStdString());
        PredicateEditor editor;
        editor.setRowTemplates(dateAndListRows());
        editor.setObjectValue(c.stored);
        ASSERT_EQ(editor.numberOfRows(), 1);
        RowTemplate *row = editor.rowTemplateAt(0);
        // rowTemplateAt can be null for a predicate that no row claims, so this has to stop the
        // test before the row is used.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->className(), c.rowClass);
        QStringList texts = shown(row);
        // This row holds its value in the date picker, which shown() does not read. The date is
        // compared here, and the empty text takes the third place that the table expects.
        if (auto *equality = dynamic_cast<KMDateEqualityEditorRow *>(row)) {
            ASSERT_TRUE(equality->datePicker());
            EXPECT_EQ(km::Date::fromQDateTime(equality->datePicker()->dateTime()).seconds(), date.seconds());
            texts.append(QString());
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(editor.objectValue(), c.builtBack.isNull() ? c.stored : c.builtBack)
            << editor.objectValue().format().toStdString();
        // Asked after objectValue(), when the rows have built their predicates. A failed row would
        // otherwise show only as a wrong tree.
        EXPECT_EQ(editor.failedRowCount(), 0);
    }

    // Compounds nest: NOT(OR) is a None row; context != nil is claimed by no row and kept as it is.
    PredicateEditor editor;
    editor.setRowTemplates(dateAndListRows());
    const Predicate nested = P("completedDate == nil AND (NOT (context == nil OR context != nil)) AND "
                               "(endDateInternal == '{{+0day}}' OR project == nil)");
    editor.setObjectValue(nested);
    // Counted from 0: the outer AND, completedDate, the None row, its two context rows, the OR
    // row, endDateInternal and project. NOT and the OR inside it share one row, which gives 8 and
    // not 9.
    EXPECT_EQ(editor.numberOfRows(), 8);
    EXPECT_EQ(editor.row(4).rowTemplate, nullptr); // context != nil
    EXPECT_EQ(editor.row(4).depth, 2);
    // The unclaimed row hands back its own predicate. If it were dropped instead, opening and
    // saving a filter would silently lose a condition.
    EXPECT_EQ(editor.objectValue(), nested) << editor.objectValue().format().toStdString();
}

// Rows set from their views: negative counts turn the direction round, 0 days is today, a count that
// is no number reads 0; a row without its views fails with "1 == 0".
TEST_F(SmartFilterRowsTest, RowsBuildTheirComparisonsFromTheirViews)
{
    // field, op and unit are positions in the pop-ups. In the date rows field 0 is completedDate,
    // 1 endDateInternal and 2 startDateInternal; unit 0 is days and 1 weeks. A change in the order
    // of the pop-up items therefore changes what these cases mean.
    struct Case {
        std::function<std::shared_ptr<RowTemplate>()> make;
        int field, op;
        QString count;
        int unit;
        Predicate expected;
        // The row that shows the result again need not be the one that built it. "Was exactly -3
        // days ago" builds '{{+3day}}', which lies ahead and is read by the relative row; a count
        // of 0 is read by the Today row.
        QString readBackClass;
    } cases[] = {
        {[] { return std::make_shared<KMRelativeDateRangeEditorRow>(); }, 1, 0, "-2", 0,
         P("endDateInternal BETWEEN {'{{-2day}}', '{{+0day}}'}"), "KMRelativeDateRangeEditorRow"},
        {[] { return std::make_shared<KMRelativeDateRangeEditorRow>(); }, 1, 1, "0", 0, P("endDateInternal == '{{+0day}}'"),
         "KMTodayPredicateEditorRow"},
        {[] { return std::make_shared<KMRelativeDateRangeEditorRow>(); }, 0, 2, "2", 1,
         P("completedDate BETWEEN {'{{-2wek}}', '{{+0wek}}'}"), "KMRelativeDateRangeEditorRow"},
        {[] { return std::make_shared<KMRelativeDateRangeEditorRow>(); }, 2, 1, "abc", 0, P("startDateInternal == '{{+0day}}'"),
         "KMTodayPredicateEditorRow"},
        {[] { return std::make_shared<KMWasExactlyDateRangeEditorRow>(); }, 1, 0, "-3", 0, P("endDateInternal == '{{+3day}}'"),
         "KMRelativeDateRangeEditorRow"},
        {[] { return std::make_shared<KMWasExactlyDateRangeEditorRow>(); }, 0, 0, "3", 0, P("completedDate == '{{-3day}}'"),
         "KMWasExactlyDateRangeEditorRow"},
        {[] { return std::make_shared<KMDListItemNotSetPredicateEditorRow>(); }, 1, 0, {}, 0, P("project == nil"),
         "KMDListItemNotSetPredicateEditorRow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.format().toStdString());
        std::shared_ptr<RowTemplate> row = c.make();
        const QList<QWidget *> views = row->templateViews();
        qobject_cast<QComboBox *>(views[0])->setCurrentIndex(c.field);
        qobject_cast<QComboBox *>(views[1])->setCurrentIndex(c.op);
        // Rows with a count have four views: field, operator, count and unit. The "is not set" row
        // has no count or unit, so its case leaves those two values unused.
        if (views.size() == 4) {
            qobject_cast<QLineEdit *>(views[2])->setText(c.count);
            qobject_cast<QComboBox *>(views[3])->setCurrentIndex(c.unit);
        }
        const Predicate built = row->predicateWithSubpredicates({});
        EXPECT_EQ(built, c.expected) << built.format().toStdString();
        // A separate editor with fresh rows, so the choice rests on the built predicate alone and
        // not on what was set in the views above.
        PredicateEditor editor;
        editor.setRowTemplates(dateAndListRows());
        editor.setObjectValue(built);
        ASSERT_EQ(editor.numberOfRows(), 1);
        EXPECT_EQ(editor.rowTemplateAt(0)->className(), c.readBackClass);
    }

    // Without its views a row cannot build its comparison.
    KMTodayPredicateEditorRow today;
    // templateViews() has not been called on this row, so there is no pop-up to read. "1 == 0"
    // matches nothing, and buildFailed() is what tells a caller that it is a failure and no real
    // condition.
    EXPECT_EQ(today.predicateWithSubpredicates({}), P("1 == 0"));
    EXPECT_TRUE(today.buildFailed());
    KMDateNotSetPredicateEditorRow notSet;
    EXPECT_EQ(notSet.predicateWithSubpredicates({}), P("1 == 0"));

    // setPredicate before the views: the later of two calls is applied when they are made.
    KMDListItemNotSetPredicateEditorRow pending;
    pending.setPredicate(P("context == nil"));
    pending.setPredicate(P("project == nil"));
    // shown() asks for the views, which makes them and applies the waiting predicate. The order
    // matters: before this call the row could not have built its comparison.
    EXPECT_EQ(shown(&pending), QStringList({"Project", "is not set"}));
    EXPECT_EQ(pending.predicateWithSubpredicates({}), P("project == nil"));
    // The score rests on what the row is able to show, not on its present setting: it is set to
    // project, yet context == nil scores 1. The != form scores 0, which is why the nested
    // predicate above has a row without a template.
    EXPECT_EQ(pending.matchForPredicate(P("context != nil")), 0.0);
    EXPECT_EQ(pending.matchForPredicate(P("context == nil")), 1.0);

    // Integers typed as text.
    IntegerListRowTemplate integers({Expression::keyPath(QStringLiteral("priority"))}, StringAttributeType,
                                    km::pred::Modifier::Direct, {int(km::pred::Op::Equal)}, 0);
    integers.setPredicate(P("priority == 5"));
    // The third view is the value field. The number is turned into text for it and back into a
    // number on building, so the comparison still holds the integer 5.
    EXPECT_EQ(qobject_cast<QLineEdit *>(integers.templateViews()[2])->text(), QStringLiteral("5"));
    EXPECT_EQ(integers.matchForPredicate(P("priority == 5")), 1.0);
    qobject_cast<QLineEdit *>(integers.templateViews()[2])->setText(QStringLiteral("12"));
    EXPECT_EQ(integers.predicateWithSubpredicates({}), P("priority == 12"));
    qobject_cast<QLineEdit *>(integers.templateViews()[2])->setText(QStringLiteral("12a"));
    // The whole text has to be a number. "12a" is not cut to 12 but compares with nil.
    EXPECT_EQ(integers.predicateWithSubpredicates({}), P("priority == nil"));

    // A key path is no constant, so it is not nil even though its value might be. An empty
    // expression does count as nil.
    EXPECT_FALSE(constantValueIsNil(Expression::keyPath(QStringLiteral("title"))));
    EXPECT_TRUE(constantValueIsNil(Expression()));
    // A raw value without an operator gives an empty optional, so it needs checking before use.
    // The next line may dereference directly because 5007 is known.
    EXPECT_EQ(customDateOperatorFromRawValue(5010), std::nullopt);
    EXPECT_EQ(customDateOperatorTitle(*customDateOperatorFromRawValue(5007)), L("was within the last"));
}

// The context row lists contexts by title whatever the case; the project row the open projects
// without the Inbox. Their values are object URIs.
TEST_F(SmartFilterRowsTest, ListRowsOfferTheStoresContextsAndOpenProjects)
{
    auto beta = named(QStringLiteral("KMContext"), QStringLiteral("beta"));
    named(QStringLiteral("KMContext"), QStringLiteral("Alpha"));
    named(QStringLiteral("KMContext"), QStringLiteral("gamma"));
    project(QStringLiteral("Open"));
    auto done = project(QStringLiteral("Done"));
    // Written by attribute name, which is enough to make the project count as completed and drop
    // out of the list.
    done->setValue(u"completedDate", QVariant::fromValue(km::Date::fromUnixTime(1'700'000'000)));
    // Called for its effect on the store: the Inbox has to exist for the row to leave it out.
    KMProject::InboxUsingCalendarStore(store());
    save();

    KMDContextListPredicateEditorRow contexts;
    QStringList titles;
    auto *values = qobject_cast<QComboBox *>(contexts.templateViews()[2]);
    for (int i = 0; i < values->count(); ++i)
        titles << values->itemText(i);
    EXPECT_EQ(titles, QStringList({"Alpha", "beta", "gamma"}));
    // Position 1 is beta in the list sorted by title, although it was inserted first.
    values->setCurrentIndex(1);
    // The row compares with the object's URI, not with the object. The editor turns it back into
    // an object on saving, as the tests of stored filters show.
    EXPECT_EQ(contexts.predicateWithSubpredicates({}),
              Predicate::comparison(Expression::keyPath(QStringLiteral("context")), km::pred::Op::Equal,
                                    Expression::constant(QVariant(beta->objectID().uriRepresentation()))));

    KMDProjectListPredicateEditorRow projects;
    titles.clear();
    values = qobject_cast<QComboBox *>(projects.templateViews()[2]);
    for (int i = 0; i < values->count(); ++i)
        titles << values->itemText(i);
    EXPECT_EQ(titles, QStringList{"Open"});
}

class SmartFilterEditorTest : public km::test::GroupsTest {
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        BXFactory::registerFactory();
        // The prompter replaces real questions: a test queues its answers beforehand and reads
        // afterwards what was asked.
        prompter = km::test::ScriptedPrompter::install();
        parent = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The parent widget goes first, while the prompter and the factory that its children may
        // use are still in place.
        parent.reset();
        km::test::ScriptedPrompter::uninstall();
        BXFactory::unregisterFactory();
        GroupsTest::TearDown();
    }
    // Saves the whole context, including whatever the test inserted before. The caller gets a
    // plain pointer and does not own the object.
    KMSmartGroup *storedGroup(const QString &title, const Predicate &p)
    {
        auto *g = dynamic_cast<KMSmartGroup *>(ctx()->insert(QStringLiteral("KMSmartGroup")).get());
        g->setValue(u"title", title);
        g->setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
        g->setPredicate(p);
        save();
        return g;
    }
    // Fetched anew from the store at each call, so it shows what a save or a deletion has really
    // left there.
    QList<KMSmartGroup *> groups()
    {
        QList<KMSmartGroup *> out;
        for (const auto &o : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMSmartGroup"))))
            out << dynamic_cast<KMSmartGroup *>(o.get());
        return out;
    }
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    std::unique_ptr<QWidget> parent;
};

// A new filter: the default predicate shown as one row (Due Date, is today) with the box off; saved
// untitled as a task filter "Smart Filter" with the default icon.
TEST_F(SmartFilterEditorTest, NewFilterStartsDueTodayAndSavesAsATaskFilter)
{
    // No setupEditorWithSmartFilter call follows, and that is what makes this a new filter.
    KMDEditSmartFilterController editor(parent.get());
    editor.loadWindow();
    EXPECT_FALSE(editor.includeCompletedTasksCheckbox()->isChecked());
    // Row 0 is the compound row and the comparison stands at row 1, so the default predicate takes
    // two rows where the single stored comparison in the next test takes one.
    ASSERT_EQ(editor.predicateEditor()->numberOfRows(), 2);
    EXPECT_EQ(shown(editor.predicateEditor()->rowTemplateAt(1)), QStringList({"Due Date", "is today"}));
    // Without contexts and projects their rows are missing.
    QStringList classes;
    // The editor looks at the store when it loads, and this one has no context and no project. The
    // last test saves one of each and finds the three rows present.
    for (const RowTemplatePtr &t : editor.predicateEditor()->rowTemplates())
        classes << t->className();
    EXPECT_FALSE(classes.contains("KMDContextListPredicateEditorRow"));
    EXPECT_FALSE(classes.contains("KMDListItemNotSetPredicateEditorRow"));
    EXPECT_FALSE(classes.contains("KMDProjectListPredicateEditorRow"));

    editor.save();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const QList<KMSmartGroup *> saved = groups();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0]->title(), L("Smart Filter"));
    EXPECT_EQ(saved[0]->groupEntityName(), QStringLiteral("KMCalTask"));
    EXPECT_EQ(saved[0]->value(u"icon").toString(), QStringLiteral("Default_Smart_Filter_Icon"));
    // Nothing was touched and the box is off, so saving has to give back exactly the default
    // predicate.
    EXPECT_EQ(saved[0]->predicate(), KMDEditSmartFilterController::defaultFilterPredicate());
}

// Stored predicates: AND(completedDate == nil, X) shows X with the box off and saves back as it was;
// three parts show whole with the box on; switching the box on drops the completed part; a context
// shown as a URL is saved as the object; an empty title stays empty.
TEST_F(SmartFilterEditorTest, StoredFiltersShowAndSaveBack)
{
    auto home = named(QStringLiteral("KMContext"), QStringLiteral("Home"));
    save();
    // The constant is the object itself, as in a stored filter. The editor swaps it for a URI to
    // find the matching pop-up item.
    const Predicate x = Predicate::comparison(Expression::keyPath(QStringLiteral("context")), km::pred::Op::Equal,
                                              Expression::constant(QVariant::fromValue(ObjectRef<>(home))));
    KMSmartGroup *two = storedGroup(QStringLiteral("Two"), Predicate::andOf({P("completedDate == nil"), x}));
    {
        KMDEditSmartFilterController editor(parent.get());
        editor.setupEditorWithSmartFilter(two); // before the window loads
        editor.loadWindow();
        EXPECT_EQ(editor.titleField()->text(), QStringLiteral("Two"));
        EXPECT_FALSE(editor.includeCompletedTasksCheckbox()->isChecked());
        ASSERT_EQ(editor.predicateEditor()->numberOfRows(), 1);
        EXPECT_EQ(shown(editor.predicateEditor()->rowTemplateAt(0)), QStringList({"Context", "is", "Home"}));
        // While the filter is being edited, the value is the URI, and the completed part is
        // missing because the check box stands for it. Both are put right on saving: the check
        // after this block finds the object and the full AND again.
        EXPECT_EQ(editor.predicateEditor()->objectValue(),
                  Predicate::comparison(x.left(), x.op(), Expression::constant(QVariant(home->objectID().uriRepresentation()))));
        // Only a new filter gets the name "Smart Filter". A title cleared on a stored one is taken
        // as the user's choice and saved empty.
        editor.titleField()->clear();
        editor.save();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
    }
    EXPECT_EQ(two->title(), QString());
    EXPECT_EQ(two->predicate(), Predicate::andOf({P("completedDate == nil"), x}));

    const Predicate three = P("completedDate == nil AND endDateInternal == '{{+0day}}' AND actionInteger == 2");
    KMSmartGroup *g = storedGroup(QStringLiteral("Three"), three);
    {
        KMDEditSmartFilterController editor(parent.get());
        editor.loadWindow();
        editor.setupEditorWithSmartFilter(g); // after
        EXPECT_TRUE(editor.includeCompletedTasksCheckbox()->isChecked());
        // One row for the AND and three for its parts. Only an AND of two parts hands its
        // completed part to the check box; here that part stays an ordinary row.
        ASSERT_EQ(editor.predicateEditor()->numberOfRows(), 4);
        EXPECT_EQ(shown(editor.predicateEditor()->rowTemplateAt(1)), QStringList({"Completed Date", "is not set"}));
        // The box is on, yet the completed part must survive, because it is one of the rows. The
        // box alone does not say whether a filter leaves out completed tasks.
        editor.save();
    }
    EXPECT_EQ(g->predicate(), three);

    {
        KMDEditSmartFilterController editor(parent.get());
        editor.setupEditorWithSmartFilter(two);
        editor.loadWindow();
        editor.includeCompletedTasksCheckbox()->setChecked(true);
        editor.save();
    }
    // What remains is x itself, not an AND with a single part, so the next time the filter opens
    // it again takes one row.
    EXPECT_EQ(two->predicate(), x);

    // Cancel after changes writes nothing.
    {
        KMDEditSmartFilterController editor(parent.get());
        editor.setupEditorWithSmartFilter(g);
        editor.loadWindow();
        editor.titleField()->setText(QStringLiteral("Changed"));
        // Row 1 is the completedDate condition. Together with the new title this gives cancel()
        // two changes to throw away.
        editor.predicateEditor()->removeRow(1);
        editor.cancel();
        EXPECT_EQ(editor.result(), QDialog::Rejected);
    }
    EXPECT_EQ(g->title(), QStringLiteral("Three"));
    EXPECT_EQ(g->predicate(), three);
    // Still the two groups made above: the edits were written into the stored objects and added
    // none.
    EXPECT_EQ(groups().size(), 2);
    // This covers the whole test, so cancelling with unsaved changes asks nothing either.
    EXPECT_TRUE(prompter->questions.isEmpty());
}

// A row that cannot build its comparison keeps the editor open with a message; a smart group deleted
// meanwhile ends the editor with Cancel and a message; contexts and projects bring their rows.
TEST_F(SmartFilterEditorTest, FaultsKeepTheEditorOpenOrEndItWithAMessage)
{
    // Saved before the editor loads, since the rows for contexts and projects are offered only
    // when the store has some.
    named(QStringLiteral("KMContext"), QStringLiteral("Home"));
    project(QStringLiteral("Plan"));
    save();
    KMSmartGroup *g = storedGroup(QStringLiteral("Gone"), P("actionInteger == 1"));
    KMDEditSmartFilterController editor(parent.get());
    editor.setupEditorWithSmartFilter(g);
    editor.loadWindow();
    QStringList classes;
    for (const RowTemplatePtr &t : editor.predicateEditor()->rowTemplates())
        classes << t->className();
    // Checks the order too, because a template is picked by its position: addRow below takes the
    // index found in this list.
    EXPECT_EQ(classes, QStringList({"KMDActionListPredicateEditorRow", "KMDListItemNotSetPredicateEditorRow",
                                    "KMDContextListPredicateEditorRow", "KMDProjectListPredicateEditorRow",
                                    "KMDateNotSetPredicateEditorRow", "KMTodayPredicateEditorRow",
                                    "KMRelativeDateRangeEditorRow", "KMWasExactlyDateRangeEditorRow",
                                    "KMDateEqualityEditorRow", "RowTemplate"}));

    // A Today row whose operator pop-up lost its choice.
    editor.predicateEditor()->addRow(int(classes.indexOf("KMTodayPredicateEditorRow")));
    // addRow appends, so the new row is the last one.
    auto *today = dynamic_cast<KMTodayPredicateEditorRow *>(
        editor.predicateEditor()->rowTemplateAt(editor.predicateEditor()->numberOfRows() - 1));
    ASSERT_TRUE(today);
    // -1 clears the pop-up's choice. The row then has its views but no operator to read, and fails
    // to build.
    today->operatorPopupButton()->setCurrentIndex(-1);
    editor.save();
    EXPECT_EQ(editor.predicateEditor()->failedRowCount(), 1);
    // The label is asked with isHidden() because the dialog is never opened on the screen, so
    // isVisible() would be false in either case.
    EXPECT_FALSE(editor.messageLabel()->isHidden());
    // 0 is the result of a dialog that has not ended, but Rejected has the same value. The message
    // label above is what tells this state from a cancelled one.
    EXPECT_EQ(editor.result(), 0);
    // The rows are checked before anything is written: one bad row leaves the stored predicate
    // untouched.
    EXPECT_EQ(g->predicate(), P("actionInteger == 1"));

    // The broken row has to go first, or the next save would stop at it again and never reach the
    // deleted group.
    editor.predicateEditor()->removeRow(editor.predicateEditor()->numberOfRows() - 1);
    // The editor was set up with this group and still refers to it. Its save has to notice the
    // deletion, not write to the object.
    ctx()->deleteObject(g);
    save();
    // Queued before save(), since the question is asked and answered inside that call.
    prompter->answer(0);
    editor.save();
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, L("The smart filter could not be saved."));
    // The failed save must not bring the group back or insert a new one in its place.
    EXPECT_TRUE(groups().isEmpty());
}

TEST(PredicateBuilderPropertyTest, SortedSelectListKeys)
{
    PredicateBuilderProperty p;
    p.selectListValues = {{QStringLiteral("b"), 1}, {QStringLiteral("a"), 3}, {QStringLiteral("C"), 2}};
    // Sorted by key with regard to case, so the capital C comes before a.
    EXPECT_EQ(p.sortedSelectListKeys(), QStringList({"C", "a", "b"}));
    p.sortSelectListByValue = true;
    // Sorted by value instead: b is 1, C is 2 and a is 3. The flag takes effect on the next call,
    // with no need to set the list again.
    EXPECT_EQ(p.sortedSelectListKeys(), QStringList({"b", "C", "a"}));
}

} // namespace smart_filter_editor_test
