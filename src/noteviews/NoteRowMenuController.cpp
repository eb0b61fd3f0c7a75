/*
 * Builds and runs the context menu for a set of selected notes: pinning to a date, choosing a
 * notebook, sharing the text, duplicating and deleting. The controller keeps note rows, but an
 * action takes only their identifiers and looks the notes up in the store when it runs, so a note
 * that can't be found is passed over. The menu is built with empty date and notebook submenus,
 * which are filled just before it shows. Changes are saved to the store by the action that makes
 * them. After a deletion the delegate is told on a later turn of the event loop.
 */
#include "noteviews/NoteRowMenuController.h"

#include "app/IDesktopOpener.h"
#include "app/LVWindowManager.h"
#include "filters/KMGroupManager.h"
#include "filters/KMGroupMenuItemController.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/dates/DateValue.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextDocument>
#include <QTimer>
#include <QUrlQuery>
#include <QWidgetAction>

using km::ostore::ManagedObject;
using Lookups = KMCalCalendarStoreLookups;

namespace {

// These keys are strings while the submenu tags are integers; itemWithTag checks the type, so the
// two kinds of action data can't be mistaken for each other.
const QString kDuplicate = QStringLiteral("duplicate:");
const QString kDelete = QStringLiteral("delete:");
const QString kShareCopy = QStringLiteral("shareCopy");
const QString kShareMail = QStringLiteral("shareMail");

KMCalCalendarStore *defaultStore() { return KMCalCalendarStore::defaultCalendarStore(); }

// Runs fn with each identifier's note in its store, in order; other objects are skipped.
void visitNotes(const QList<AlmanderID> &ids, const std::function<void(KMCalNote *, KMCalCalendarStore *, bool &)> &fn)
{
    // A callback that sets stop to true ends the walk early, as the read-only check in doDelete
    // does.
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultStore(), ids,
                                                [&](ManagedObject *object, KMCalCalendarStore *store, bool &stop) {
                                                    if (auto *note = dynamic_cast<KMCalNote *>(object))
                                                        fn(note, store, stop);
                                                });
}

// Blocks until the user answers. The caller reads 0 as the first entry of buttons, so the order of
// the list matters.
int runAlert(const QString &message, const QString &informative, const QStringList &buttons)
{
    km::AlertRequest request;
    request.style = km::AlertStyle::Warning;
    request.message = message;
    request.informativeText = informative;
    request.buttons = buttons;
    return km::runModalAlert(request);
}

} // namespace

NoteRowMenuController::NoteRowMenuController() : BXMenuController(QStringLiteral("NoteRowMenuController")) {}
NoteRowMenuController::~NoteRowMenuController() = default;

void NoteRowMenuController::setDelegate(NoteRowMenuControllerDelegate *delegate, QObject *lifetime)
{
    m_delegate = delegate;
    m_delegateLifetime = lifetime;
    // Remembers that a lifetime object was given. Without it, delegate() could not tell "none was
    // given", where the delegate stays valid until replaced, from "it has been destroyed", since
    // the guarded pointer is null in both cases.
    m_delegateHasLifetime = lifetime != nullptr;
}

NoteRowMenuControllerDelegate *NoteRowMenuController::delegate() const
{
    if (m_delegateHasLifetime && !m_delegateLifetime)
        return nullptr;
    return m_delegate;
}

// Gives an empty list both when no items were ever set and when the set is empty; menuNeedsUpdate
// and doDelete treat these cases themselves.
QList<AlmanderID> NoteRowMenuController::identifiers() const
{
    QList<AlmanderID> ids;
    if (m_noteItems)
        for (const NoteRow &row : *m_noteItems)
            ids.append(row.almanderID);
    return ids;
}

std::unique_ptr<QMenu> NoteRowMenuController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    // The tag goes on the submenu's own action in the top menu, which is where itemWithTag looks
    // for it.
    auto tagged = [&](const QString &title, int tag) {
        QMenu *sub = menu->addMenu(title);
        sub->menuAction()->setData(tag);
        return sub;
    };
    tagged(KMLocalizedString(QStringLiteral("Pin to Calendar")), kDatePickerMenuTag);
    tagged(KMLocalizedString(QStringLiteral("Notebook")), kProjectMenuItemTag);
    QMenu *share = tagged(KMLocalizedString(QStringLiteral("Share")), kShareMenuTag);
    // The desktop offers no sharing services: copying and mail take the text.
    QAction *copy = share->addAction(KMLocalizedString(QStringLiteral("Copy")));
    copy->setData(kShareCopy);
    // The text is gathered when the action is triggered, not when the menu is built, so it follows
    // the items set at that moment.
    connect(copy, &QAction::triggered, this, [this] { copyToClipboard(QGuiApplication::clipboard()); });
    QAction *mail = share->addAction(KMLocalizedString(QStringLiteral("Send by Mail")));
    mail->setData(kShareMail);
    connect(mail, &QAction::triggered, this, [this] { IDesktopOpener::openIfAllowed(mailURL()); });
    menu->addSeparator();
    QAction *duplicateItem = menu->addAction(KMLocalizedString(QStringLiteral("Duplicate")));
    duplicateItem->setData(kDuplicate);
    connect(duplicateItem, &QAction::triggered, this, [this] { duplicate(); });
    QAction *deleteItem = menu->addAction(KMLocalizedString(QStringLiteral("Delete")));
    deleteItem->setData(kDelete);
    connect(deleteItem, &QAction::triggered, this, [this] { deleteItems(); });
    return menu;
}

void NoteRowMenuController::menuDidLoad()
{
    // aboutToShow is emitted before the menu appears, so the notebook check mark and the picker
    // are up to date each time it opens.
    if (QMenu *m = menu())
        connect(m, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
}

QAction *NoteRowMenuController::itemWithTag(int tag)
{
    QMenu *m = menu();
    if (!m)
        return nullptr;
    // Searches the top level only; the entries inside Share are not reached. Separators carry no
    // data and fail the type check.
    for (QAction *item : m->actions())
        if (item->data().typeId() == QMetaType::Int && item->data().toInt() == tag)
            return item;
    return nullptr;
}

void NoteRowMenuController::menuNeedsUpdate()
{
    // Items never set leave the menu untouched, whereas an empty set goes on: it still gets the
    // picker, set to the current date.
    if (!m_noteItems || !menu())
        return;
    // The picker is put in once and reused on later openings; the notebook submenu below is
    // rebuilt each time.
    if (!m_pickerInstalled) {
        m_pickerInstalled = true;
        if (QAction *item = itemWithTag(kDatePickerMenuTag); item && item->menu()) {
            item->menu()->clear();
            if (!m_picker) {
                m_picker = new KMDMiniMonthViewPickerController();
                m_picker->setDelegate(this);
                m_picker->setShowNoDate(true);
            }
            // The action takes ownership of the picker and belongs to the submenu, so the picker
            // goes away with that submenu.
            auto *holder = new QWidgetAction(item->menu());
            holder->setDefaultWidget(m_picker);
            item->menu()->addAction(holder);
        }
    }
    QAction *project = itemWithTag(kProjectMenuItemTag);
    if (!project || !project->menu())
        return;
    const QList<AlmanderID> ids = identifiers();
    project->setEnabled(true);
    if (ids.isEmpty()) {
        if (m_picker)
            m_picker->setSelectedDate(km::Date::now());
        return;
    }
    // The notebook every note shares on the same calendar, or none.
    AlmanderID common;
    // Kept beside the identifier because the notebook menu needs both to mark the current choice.
    km::ostore::ObjectID commonCalendar;
    bool first = true;
    Lookups::fetchObjectsWithIDsAndPerformBlock(defaultStore(), ids,
                                                [&](ManagedObject *object, KMCalCalendarStore *, bool &stop) {
                                                    auto *note = dynamic_cast<KMCalNote *>(object);
                                                    ManagedObject *p = note ? note->toOne(u"project") : nullptr;
                                                    ManagedObject *c = note ? note->calendar() : nullptr;
                                                    const AlmanderID id = p && c ? AlmanderID::AlmanderIDFromProject(p, c)
                                                                                 : AlmanderID();
                                                    // One note without a notebook or calendar, or with a
                                                    // different one, settles the answer as none. With
                                                    // notebooks A, A, B the first note sets common to A,
                                                    // the second matches, and the third clears both
                                                    // values and stops the walk.
                                                    if (id.isNull() || (!first && id != common)) {
                                                        common = AlmanderID();
                                                        commonCalendar = km::ostore::ObjectID();
                                                        stop = true;
                                                        return;
                                                    }
                                                    if (first) {
                                                        common = id;
                                                        commonCalendar = c->objectID();
                                                        first = false;
                                                    }
                                                });
    // The previous submenu controller is deleted before a new one is made for the same submenu, so
    // only one at a time serves it.
    delete m_notebookMenu;
    m_notebookMenu = new KMGroupMenuItemController(project->menu(), common, commonCalendar, this);
    m_notebookMenu->setGroupList(KMGroupManager::sharedManager()->projectGroupsForNotesShowAll(true));
    m_notebookMenu->setDelegate(this);
    m_notebookMenu->setIncludeNoneOption(true);
    m_notebookMenu->setIdentifier(kMenuProjectPopupKey);
    m_notebookMenu->updateMenu();
}

void NoteRowMenuController::didSelectDatePicker(std::optional<km::Date> date, KMDMiniMonthViewPickerController *picker)
{
    if (picker)
        if (QWidget *submenu = picker->parentWidget())
            submenu->close();
    if (QMenu *m = menu())
        m->close();
    // The new pin is worked out note by note. A note that is already pinned has its current pin
    // combined with the picked date, an unpinned one takes the picked date as it is, and no date
    // clears the pin.
    visitNotes(identifiers(), [&](KMCalNote *note, KMCalCalendarStore *, bool &) {
        std::optional<km::Date> pin = date;
        if (date)
            if (const std::optional<km::Date> current = note->dateToPinOnCalendar())
                pin = km::DateValue::combiningTime(*date, *current);
        note->setValue(u"dateToPinOnCalendar", pin ? QVariant::fromValue(*pin) : QVariant());
    });
    if (const km::Error error = defaultStore()->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("Pinning the notes failed: %1").arg(error.toString()));
}

void NoteRowMenuController::groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *,
                                                                                      const AlmanderID &identifier,
                                                                                      const km::ostore::ObjectID &)
{
    const QList<AlmanderID> ids = identifiers();
    if (ids.isEmpty())
        return;
    // The block holds its own copies of the identifiers and does not touch the controller. A null
    // identifier leaves project null, which takes the notes out of their notebook; all notes are
    // then saved together.
    defaultStore()->performBlock([ids, identifier](KMCalCalendarStore *store) {
        auto *project = identifier.isNull() ? nullptr : dynamic_cast<KMProject *>(Lookups::fetchObjectWithID(store, identifier));
        for (const AlmanderID &id : ids)
            if (auto *note = dynamic_cast<KMCalNote *>(Lookups::fetchObjectWithID(store, id)))
                note->setProjectAndUpdateSyncAccountForProject(project);
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("Moving the notes failed: %1").arg(error.toString()));
    });
}

// Notes with empty text are left out, so the result can be shorter than the selection.
QList<NoteRowMenuController::SharedText> NoteRowMenuController::sharedTexts() const
{
    QList<SharedText> texts;
    visitNotes(identifiers(), [&](KMCalNote *note, KMCalCalendarStore *, bool &) {
        const QString notes = note->notes();
        if (notes.isEmpty())
            return;
        SharedText t;
        if (note->hasHTMLNotes()) {
            QTextDocument document;
            document.setHtml(notes);
            t.plain = document.toPlainText();
            t.html = notes;
        } else {
            // html stays empty here, which tells copyToClipboard that it must make the HTML form
            // itself.
            t.plain = notes;
        }
        texts.append(t);
    });
    return texts;
}

void NoteRowMenuController::copyToClipboard(QClipboard *clipboard) const
{
    const QList<SharedText> texts = sharedTexts();
    if (texts.isEmpty() || !clipboard)
        return;
    QStringList plain, html;
    for (const SharedText &t : texts) {
        plain << t.plain;
        // Escaping has to come before the line breaks are replaced, or the inserted tags would be
        // escaped too. The text "a<b", a newline and "c" becomes "a&lt;b<br>c".
        html << (t.html.isEmpty() ? t.plain.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) : t.html);
    }
    auto *data = new QMimeData;
    data->setText(plain.join(u'\n'));
    data->setHtml(html.join(QStringLiteral("<hr>")));
    // The clipboard takes ownership of the data, so it must not be deleted here.
    clipboard->setMimeData(data);
}

QUrl NoteRowMenuController::mailURL() const
{
    QStringList plain;
    for (const SharedText &t : sharedTexts())
        plain << t.plain;
    QUrlQuery query;
    // The limit applies to the joined text, so with several notes it is the last ones that are cut
    // or dropped.
    query.addQueryItem(QStringLiteral("body"), plain.join(u'\n').left(kMailBodyLimit));
    QUrl url(QStringLiteral("mailto:"));
    url.setQuery(query);
    return url;
}

void NoteRowMenuController::duplicate(QObject *) { duplicateAndApplyAction({}); }

// The identifiers are collected before the first copy is made, so the new notes are not duplicated
// in turn. The block runs on each copy before its save, so its changes are stored along with it;
// an empty block is skipped.
void NoteRowMenuController::duplicateAndApplyAction(const std::function<void(KMCalNote *)> &block)
{
    visitNotes(identifiers(), [&](KMCalNote *note, KMCalCalendarStore *store, bool &) {
        auto *copy = dynamic_cast<KMCalNote *>(Lookups::insertNewObjectOfType(store, QStringLiteral("KMCalNote")));
        if (!copy)
            return;
        copy->copyNoteDataFromNote(note);
        // Has to follow the copying, so that a value taken over from the source note does not stay
        // on the duplicate.
        copy->setValue(u"dateMarkedCompleteForEvernote", QVariant());
        if (block)
            block(copy);
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("Duplicating a note failed: %1").arg(error.toString()));
    });
}

std::optional<QList<AlmanderID>> NoteRowMenuController::deleteItems() { return doDelete(true); }

std::optional<QList<AlmanderID>> NoteRowMenuController::deleteItemsWithoutConfirmation()
{
    // Skips the question but not the read-only check, whose alert can still appear.
    doDelete(false);
    return std::nullopt;
}

// The result separates three outcomes: an empty list when there was nothing to delete, nullopt
// when a read-only note or the user's answer prevented it, and the identifiers when the deletion
// went ahead. NoteFocusRowActions::deleteNotes relies on this to decide whether the controller
// must be kept alive.
std::optional<QList<AlmanderID>> NoteRowMenuController::doDelete(bool confirm)
{
    if (!m_noteItems || m_noteItems->isEmpty())
        return QList<AlmanderID>();
    // Copied because the items may be replaced while the question is open, and because the
    // delegate is given these rows later.
    const QList<NoteRow> rows = *m_noteItems;
    const QList<AlmanderID> ids = identifiers();
    bool readOnly = false;
    // A single read-only note holds back the whole selection: with three notes chosen and one
    // read-only, none is deleted.
    visitNotes(ids, [&](KMCalNote *note, KMCalCalendarStore *, bool &stop) {
        if (!note->isEditable()) {
            readOnly = true;
            stop = true;
        }
    });
    if (readOnly) {
        runAlert(KMLocalizedString(QStringLiteral("Read Only")),
                 KMLocalizedString(QStringLiteral("Cannot Delete Read Only Items")), {KMLocalizedString(QStringLiteral("OK"))});
        return std::nullopt;
    }
    // Turns null if the controller is destroyed while the alert's event loop runs.
    QPointer<NoteRowMenuController> self(this);
    if (confirm) {
        const QString informative = rows.size() == 1
                                        ? KMLocalizedString(QStringLiteral("Are you sure you want to delete this note?"))
                                        : KMLocalizedString(QStringLiteral("DeleteSelectedNotesMessage"));
        const int answer = runAlert(KMLocalizedString(QStringLiteral("Delete Note")), informative,
                                    {KMLocalizedString(QStringLiteral("OK")), KMLocalizedString(QStringLiteral("Cancel"))});
        // self is tested first, since nothing of this object may be used once it is gone.
        if (!self || answer != 0)
            return std::nullopt;
    }
    QList<AlmanderID> deleted;
    for (const AlmanderID &id : ids) {
        // Windows are registered under the identifier's string form, and are closed while the note
        // still exists in the store.
        LVWindowManager::sharedManager()->closeWindow(id.stringValue());
        deleted.append(id);
    }
    // Looked up again: the question ran a nested event loop.
    visitNotes(ids, [&](KMCalNote *note, KMCalCalendarStore *store, bool &) {
        Lookups::deleteObject(store, note);
        // Each deletion is saved by itself, so a failed save is logged and the walk goes on to the
        // next note.
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("Deleting a note failed: %1").arg(error.toString()));
    });
    // The delegate hears of it only after this method has returned, and is looked up again then,
    // as it may have gone in between. The timer must be queued before returning:
    // NoteFocusRowActions::deleteNotes queues its own afterwards to keep the controller alive
    // until this one has run.
    QTimer::singleShot(0, this, [self, rows] {
        if (self)
            if (NoteRowMenuControllerDelegate *d = self->delegate())
                d->noteRowMenuControllerDidDeleteRows(self, rows);
    });
    return deleted;
}
