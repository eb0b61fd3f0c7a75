/*
 * Runs a dialog that creates or edits a smart filter: a title, a predicate built from rows, and a
 * box for completed tasks. The widgets are built on the first show or save, and after that
 * loadWindow does nothing. The completed-tasks box is not stored as a field of its own:
 * loadPredicate splits a leading "completedDate is nil" test off the predicate and
 * composedPredicate puts it back. The editor works on predicates whose managed objects were
 * replaced by URIs, and save turns them back into objects before storing. A held m_filterID
 * decides whether save updates that group or inserts a new one.
 */
#include "filters/KMDEditSmartFilterController.h"

#include "filters/SmartFilterRows.h"
#include "foundation/NSAlertBlocks.h"
#include "model/KMSmartGroup.h"
#include "platform/base/LocalizedKey.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreObjectResolver.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using km::pred::Expression;
using km::pred::ExprKind;
using km::pred::Op;
using km::pred::Predicate;

namespace {

Predicate completedDateIsNil()
{
    return Predicate::comparison(Expression::keyPath(QStringLiteral("completedDate")), Op::Equal, Expression());
}

// The request is built first, but a null store or a type without a request gives false before it
// is dereferenced.
bool storeHasObjectsOfType(KMCalCalendarStore *store, const QString &type)
{
    const std::optional<KMFetchRequest> request = KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(type);
    return store && request && KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &*request) > 0;
}

} // namespace

KMDEditSmartFilterController::KMDEditSmartFilterController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditSmartFilter"));
    setWindowTitle(L("Smart Filter"));
    // Window modality is set only with a parent, the same condition by which endSheet decides
    // whether to close the dialog.
    if (parent)
        setWindowModality(Qt::WindowModal);
}

KMDEditSmartFilterController::~KMDEditSmartFilterController() = default;

// The content is built before the base class handles the show, so the dialog has its widgets and
// predicate when it appears. Showing it again keeps what the user entered.
void KMDEditSmartFilterController::showEvent(QShowEvent *event)
{
    loadWindow();
    QDialog::showEvent(event);
}

// Builds the widgets once, then the row templates, then the first predicate. The order matters:
// showGroup and loadPredicate write into the title field, box and editor created here.
void KMDEditSmartFilterController::loadWindow()
{
    if (m_loaded)
        return;
    m_loaded = true;
    auto *layout = new QVBoxLayout(this);
    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(L("Smart Filter"));
    layout->addWidget(m_titleField);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_predicateEditor = new PredicateEditor(scroll);
    scroll->setWidget(m_predicateEditor);
    layout->addWidget(scroll, 1);
    m_includeCompletedTasksCheckbox = new QCheckBox(L("Include completed tasks"), this);
    m_includeCompletedTasksCheckbox->setObjectName(QStringLiteral("includeCompletedTasksCheckbox"));
    layout->addWidget(m_includeCompletedTasksCheckbox);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();
    layout->addWidget(m_messageLabel);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *saveButton = buttons->addButton(L("Save"), QDialogButtonBox::AcceptRole);
    saveButton->setDefault(true);
    QPushButton *cancelButton = buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    connect(saveButton, &QPushButton::clicked, this, &KMDEditSmartFilterController::save);
    connect(cancelButton, &QPushButton::clicked, this, &KMDEditSmartFilterController::cancel);
    layout->addWidget(buttons);

    setupRowTemplates();
    // The first predicate.
    if (m_filterID) {
        // The group is looked up by its identifier rather than through a kept pointer. If the
        // object is not a KMSmartGroup, the cast gives null and the fields stay as they are.
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            KMCalCalendarStore::defaultCalendarStore(), *m_filterID, [this](km::ostore::ManagedObject *object, KMCalCalendarStore *) {
                if (auto *group = dynamic_cast<KMSmartGroup *>(object))
                    showGroup(group);
            });
    } else if (composedPredicate().isNull()) {
        // A new filter starts from the default predicate, but only while the editor holds no rows.
        loadPredicate(PredicateByReplacingManagedObjectWithURIForPredicate(defaultFilterPredicate()));
    }
}

// Context and project rows are offered only when the store holds at least one such object at the
// time this runs; the other rows are always there.
void KMDEditSmartFilterController::setupRowTemplates()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<RowTemplatePtr> rows;
    rows << std::make_shared<KMDActionListPredicateEditorRow>();
    if (storeHasObjectsOfType(store, QStringLiteral("KMContext"))) {
        rows << std::make_shared<KMDListItemNotSetPredicateEditorRow>();
        rows << std::make_shared<KMDContextListPredicateEditorRow>();
    }
    if (storeHasObjectsOfType(store, QStringLiteral("KMProject")))
        rows << std::make_shared<KMDProjectListPredicateEditorRow>();
    rows << std::make_shared<KMDateNotSetPredicateEditorRow>();
    rows << std::make_shared<KMTodayPredicateEditorRow>();
    rows << std::make_shared<KMRelativeDateRangeEditorRow>();
    rows << std::make_shared<KMWasExactlyDateRangeEditorRow>();
    rows << std::make_shared<KMDateEqualityEditorRow>();
    // The layout's own rows: the compound row holding the others.
    rows << std::make_shared<RowTemplate>(QList<Predicate::CompoundType>{
        Predicate::CompoundType::And, Predicate::CompoundType::Or, Predicate::CompoundType::Not});
    m_predicateEditor->setRowTemplates(rows);
}

Predicate KMDEditSmartFilterController::defaultFilterPredicate()
{
    // The constant is a relative day token with offset 0, not a date computed here.
    const Predicate dueToday = Predicate::comparison(Expression::keyPath(QStringLiteral("endDateInternal")), Op::Equal,
                                                     Expression::constant(KMSmartGroup::RelativeDayTokenFor(0, QStringLiteral("day"))));
    // The outer pair has the shape loadPredicate looks for: the nil test first, the rows second.
    // Loading it therefore clears the completed-tasks box and hands the editor only the inner
    // group with the due date row.
    return Predicate::andOf({completedDateIsNil(), Predicate::andOf({dueToday})});
}

void KMDEditSmartFilterController::showGroup(KMSmartGroup *group)
{
    m_titleField->setText(group->title());
    loadPredicate(PredicateByReplacingManagedObjectWithURIForPredicate(group->predicate()));
}

// Before the window is built only the identifier is kept, and loadWindow fetches the group by it
// later. Once built, the group is shown at once. A null group changes nothing.
void KMDEditSmartFilterController::setupEditorWithSmartFilter(KMSmartGroup *group)
{
    if (!group)
        return;
    m_filterID = AlmanderID::AlmanderIDFromObject(group);
    if (m_loaded)
        showGroup(group);
}

// Takes apart what composedPredicate builds. For example, (completedDate == nil) AND rows clears
// the box and loads just rows; a predicate of another shape is loaded whole with the box checked.
void KMDEditSmartFilterController::loadPredicate(const Predicate &predicate)
{
    if (predicate.isCompound() && predicate.subpredicates().size() == 2) {
        const Predicate first = predicate.subpredicates().first();
        if (first.isComparison() && first.left().kind() == ExprKind::KeyPath
            && first.left().keyPath() == QStringLiteral("completedDate") && constantValueIsNil(first.right())) {
            m_includeCompletedTasksCheckbox->setChecked(false);
            m_predicateEditor->setObjectValue(predicate.subpredicates()[1]);
            return;
        }
    }
    m_includeCompletedTasksCheckbox->setChecked(true);
    m_predicateEditor->setObjectValue(predicate);
}

Predicate KMDEditSmartFilterController::composedPredicate()
{
    const Predicate rows = m_predicateEditor->objectValue();
    // No rows means no predicate, whatever the box says; otherwise an empty editor would yield a
    // lone completedDate test.
    if (rows.isNull())
        return rows;
    if (!m_includeCompletedTasksCheckbox->isChecked())
        return Predicate::andOf({completedDateIsNil(), rows});
    return rows;
}

void KMDEditSmartFilterController::save()
{
    // save may run before the dialog was ever shown, and the lines below use the widgets.
    loadWindow();
    m_messageLabel->hide();
    const Predicate composed = composedPredicate();
    // This return comes before both branches, so nothing is written and the dialog stays open with
    // its message.
    if (const int failed = m_predicateEditor->failedRowCount()) {
        // A row that cannot build its comparison would save a filter that matches nothing.
        m_messageLabel->setText(failed == 1 ? L("The marked row is incomplete. Complete or remove it to save.")
                                            : L("The marked rows are incomplete. Complete or remove them to save."));
        m_messageLabel->show();
        return;
    }
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (m_filterID) {
        // Set inside the callback and read right after the call, so this relies on the callback
        // having run by then. It stays false when no group was there to write.
        bool written = false;
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            store, *m_filterID, [&](km::ostore::ManagedObject *object, KMCalCalendarStore *holder) {
                auto *group = dynamic_cast<KMSmartGroup *>(object);
                if (!group || !holder)
                    return;
                group->setValue(u"title", m_titleField->text());
                // URIs are resolved against the store handed in with the object, and that same
                // store is saved.
                group->setPredicate(composed.isNull() ? Predicate()
                                                      : PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(
                                                            composed, KMCalCalendarStoreObjectResolver(holder)));
                holder->saveChanges();
                written = true;
            });
        if (!written) {
            km::AlertRequest alert;
            alert.window = parentWidget() ? parentWidget()->window() : nullptr;
            alert.message = L("The smart filter could not be saved.");
            alert.informativeText = L("It was deleted while you edited it.");
            alert.buttons = {L("OK")};
            km::alertPrompter()->present(alert, [](int) {});
            endSheet(QDialog::Rejected);
            return;
        }
    } else {
        auto *group = dynamic_cast<KMSmartGroup *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMSmartGroup")));
        if (group) {
            const QString title = m_titleField->text();
            // An empty title falls back to the text the field shows as its placeholder.
            group->setValue(u"title", title.isEmpty() ? L("Smart Filter") : title);
            group->setPredicate(composed.isNull() ? Predicate()
                                                  : PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(
                                                        composed, KMCalCalendarStoreObjectResolver(store)));
            // The entity name and icon are set only on insertion; editing an existing group leaves
            // both alone.
            group->setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
            group->setValue(u"icon", KMSmartGroup::defaultIcon());
            store->saveChanges();
        }
    }
    endSheet(QDialog::Accepted);
}

void KMDEditSmartFilterController::cancel() { endSheet(QDialog::Rejected); }

// done() hides the dialog and emits its finished signals, while setResult() only records the code.
void KMDEditSmartFilterController::endSheet(int returnCode)
{
    // Only a sheet ends; a free-standing window stays open.
    if (parentWidget())
        done(returnCode);
    else
        setResult(returnCode);
}
