/*
 * Asks for a calendar in a modal dialog and imports .ics files, with an alert when the outcome
 * needs explaining. Model code can reach the dialog through a registered service, which builds one
 * chooser per request and blocks until it is answered. The chosen calendar starts as the default
 * event calendar, changes when the selector reports a choice, and goes to the completion through
 * finish(). The static import functions use none of the dialog's state: they run the file import
 * and turn its result into an alert and a bool.
 */
#include "export/KMPickCalendarForCalendarItem.h"

#include "foundation/NSAlertBlocks.h"
#include "model/ICSImportError.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <utility>

using km::ostore::ManagedObject;

namespace {

class ChooserService final : public km::model::IPickCalendarForCalendarItem {
public:
    // The chooser can live on the stack because its runModal() returns only after the completion
    // has run.
    void runModal(bool showReadOnly, const Completion &completion) override
    {
        KMPickCalendarForCalendarItem chooser(completion);
        chooser.showReadOnly = showReadOnly;
        chooser.runModal();
    }
};

ChooserService &chooserService()
{
    // Static, so the pointer handed to setRegistered() stays valid after registration.
    static ChooserService service;
    return service;
}

} // namespace

KMPickCalendarForCalendarItem::KMPickCalendarForCalendarItem(Completion completion, QWidget *parent)
    : QDialog(parent), m_completion(std::move(completion))
{
    // Without a store nothing is preselected, and Import then answers with null just as Cancel
    // does.
    if (KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore())
        m_selectedCalendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store);
    m_calendarPopup = new QPushButton(this);
    m_menu = new QMenu(m_calendarPopup);
    m_calendarPopup->setMenu(m_menu);
    m_importButton = new QPushButton(KMLocalizedString(QStringLiteral("Import")), this);
    m_cancelButton = new QPushButton(KMLocalizedString(QStringLiteral("Cancel")), this);
    m_importButton->setDefault(true);
    connect(m_importButton, &QPushButton::clicked, this, &KMPickCalendarForCalendarItem::importAction);
    connect(m_cancelButton, &QPushButton::clicked, this, &KMPickCalendarForCalendarItem::cancelAction);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_importButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_calendarPopup);
    layout->addLayout(buttons);
}

KMPickCalendarForCalendarItem::~KMPickCalendarForCalendarItem() = default;

void KMPickCalendarForCalendarItem::runModal()
{
    setWindowModality(Qt::ApplicationModal);
    // The buttons and reject() have already called finish() when this returns, so the call below
    // takes effect only for a loop that ended without them.
    exec();
    // Closed some other way (the modal loop ended unanswered): no calendar.
    finish(nullptr);
}

void KMPickCalendarForCalendarItem::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setWindowTitle(KMLocalizedString(kTitle));
    // Built on the first show only, so showing the dialog again keeps the menu and the choice. The
    // delegate is set after construction, which is why showSelectedItem() has to put the initial
    // choice on the button.
    if (!m_selector) {
        m_selector = std::make_unique<KMDCalendarSelector>(m_menu, AlmanderID::AlmanderIDFromObject(m_selectedCalendar));
        m_selector->setDelegate(this);
    }
    showSelectedItem();
}

void KMPickCalendarForCalendarItem::showSelectedItem()
{
    QAction *selected = m_selector ? m_selector->selectedMenuItem() : nullptr;
    m_calendarPopup->setText(selected ? selected->text() : QString());
    m_calendarPopup->setIcon(selected ? selected->icon() : QIcon());
}

void KMPickCalendarForCalendarItem::calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *, const AlmanderID &identifier)
{
    // A null identifier leaves the previous selection in place.
    if (!identifier) {
        KM_LOG_ERROR(QStringLiteral("calendarSelector passed nil almanderID to KMPickCalendarForCalendarItem - this is unexpected"));
        return;
    }
    if (KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore())
        m_selectedCalendar = KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier);
    // The button takes its text and icon from the selector's menu item, not from the calendar just
    // fetched.
    showSelectedItem();
}

// Answers at most once. After Import, for example, runModal() still calls finish(nullptr), which
// returns early here.
void KMPickCalendarForCalendarItem::finish(ManagedObject *calendar)
{
    if (m_answered)
        return;
    // Set before the completion runs, so a finish() call made from inside the completion cannot
    // answer a second time.
    m_answered = true;
    if (m_completion)
        m_completion(calendar);
}

void KMPickCalendarForCalendarItem::importAction()
{
    finish(m_selectedCalendar);
    done(QDialog::Accepted);
}

void KMPickCalendarForCalendarItem::cancelAction()
{
    finish(nullptr);
    // done() rather than reject(): reject() is overridden to call this method and would recurse.
    done(QDialog::Rejected);
}

void KMPickCalendarForCalendarItem::reject()
{
    // Escape and the title bar's close answer as Cancel.
    cancelAction();
}

void KMPickCalendarForCalendarItem::registerWithImport()
{
    km::model::IPickCalendarForCalendarItem::setRegistered(&chooserService());
}

// True when items were imported without a stopping error, and also when the import was cancelled;
// false for an error or a file that gave no items.
bool KMPickCalendarForCalendarItem::importCalendarFileAtPath(const QString &path)
{
    const KMCalCalendarItemCommonMethods::ICSFileImportResult result =
        KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(path);
    km::Error failure = result.error;
    if (failure && failure.is(ICSImportError::kDomain, ICSImportError::Cancelled))
        return true;
    // Events whose rule could not be kept came in as single events: saved, and said.
    km::Error readIssue;
    // Moving the error into readIssue empties `failure`, so everything below treats the import as
    // a success with a remark. With 12 items imported, the alert says "imported with changes" and
    // the result is true; with 0 items, the empty-file text takes precedence over the remark.
    if (failure.is(ICSImportError::kDomain, ICSImportError::RuleDropped))
        readIssue = std::exchange(failure, km::Error());
    QString problem;
    if (failure) {
        problem = failure.localizedDescription();
        // Only when the import could not take back what it had saved.
        if (result.imported > 0)
            problem += QLatin1Char('\n')
                + KMLocalizedString(QStringLiteral("%1 items of the file were imported before the import stopped."))
                      .arg(result.imported);
    } else if (result.imported == 0) {
        problem = KMLocalizedString(QStringLiteral("The file holds no events or tasks."));
    } else if (readIssue) {
        problem = readIssue.localizedDescription();
    } else {
        // An import with nothing to report shows no alert.
        return true;
    }
    km::AlertRequest alert;
    alert.style = km::AlertStyle::Warning;
    // The same test as the return value, inverted: "could not be imported" goes with false,
    // "imported with changes" with true.
    alert.message = failure || result.imported == 0
                        ? KMLocalizedString(QStringLiteral("The calendar file could not be imported."))
                        : KMLocalizedString(QStringLiteral("The calendar file was imported with changes."));
    alert.informativeText = problem;
    alert.buttons << KMLocalizedString(QStringLiteral("OK"));
    km::runModalAlert(alert);
    return !failure && result.imported > 0;
}

void KMPickCalendarForCalendarItem::importCalendarFile(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(
        parent, KMLocalizedString(QStringLiteral("Import Calendar File")),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        KMLocalizedString(QStringLiteral("Calendar files (*.ics)")));
    // Cancelling the file dialog gives an empty path. The bool is dropped because the alert has
    // already told the user.
    if (!path.isEmpty())
        importCalendarFileAtPath(path);
}
