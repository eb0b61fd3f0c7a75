// The item editors' base: the view and its one-time set-up, the bindings, hosting (Return, cancel,
// close), the keys, the panes and the title field's template triggers.
#include "editors/KMDCalendarItemEditorController.h"

#include "editors/BRQTextGrowth.h"
#include "editors/EditorContainerView.h"
#include "editors/PropertyBinding.h"
#include "editors/TimeChooserController.h"
#include "foundation/NSAlertBlocks.h"
#include "intermediary/BXTemplate.h"
#include "model/KMTag.h"
#include "model/KMTemplate.h"
#include "platform/base/LocalizedKey.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

KMCalCalendarStore *defaultStore() { return KMCalCalendarStore::defaultCalendarStore(); }

// Compares by the locale's collation rules with case ignored, so "Lunch" and "lunch" count as
// equal. Both strings must match in full; a prefix is not enough.
bool localizedCaseInsensitiveEqual(const QString &a, const QString &b)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b) == 0;
}

// An option's image: our own icon of the name, else the theme's, else the type's initial.
QIcon optionImage(const SubEditorSectionInfo &info)
{
    // The icon name goes straight into the resource path, so a name of "tag" looks for
    // ":/editor-icons/tag.svg".
    const QString own = QStringLiteral(":/editor-icons/%1.svg").arg(info.iconName);
    // The existence test comes first because a QIcon made from a path does not report a missing
    // file by itself; without it the fallbacks below could be passed over for a blank icon.
    if (QFile::exists(own))
        return QIcon(own);
    const QIcon themed = QIcon::fromTheme(info.iconName);
    // QIcon::fromTheme gives a null icon for a name the theme lacks, which leads on to the drawn
    // initial.
    if (!themed.isNull())
        return themed;
    QPixmap pixmap(32, 32);
    // A new pixmap's pixels are uninitialised, so it is cleared before the letter is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    // An empty type gives an empty string from left(1), and the image then stays fully
    // transparent.
    p.drawText(pixmap.rect(), Qt::AlignCenter, info.type.left(1));
    return QIcon(pixmap);
}

// Width and gap of the star in pixels while it is shown. _initialAwakeSetup copies both into
// members, from which showFlaggedButton restores them after the star has been hidden.
constexpr int kStarWidth = 20;
constexpr int kStarSpacing = 6;

} // namespace

// Builds no fields, panes or bindings. Those come from loadViewIfNeeded, so a method that uses the
// fields without a check needs that call to have run first.
KMDCalendarItemEditorController::KMDCalendarItemEditorController(QWidget *parent) : TLViewController(parent)
{
    setObjectName(QStringLiteral("KMDCalendarItemEditor"));
    setWindowTitle(L("Edit"));
    // Ctrl+S saves and closes from any field, as Return does.
    auto *save = new QShortcut(QKeySequence::Save, this);
    // Limits the shortcut to the times when the focus is in the editor or one of its descendants,
    // so the same keys pressed elsewhere in the window are not taken.
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] { dismissEditorInResponseToReturnKey(); });
}

// Repeats part of the work of _editorIsClosing, because an editor can be destroyed without having
// been closed first. The location search clean-up may therefore run twice and has to tolerate
// that. Observers and bindings go while the object is still whole, and the panes' views are
// unparented before the QWidget destructor deletes the remaining children.
KMDCalendarItemEditorController::~KMDCalendarItemEditorController()
{
    _cleanupLiveLocationSearch();
    for (km::NotificationCenter::Token token : m_tokens)
        km::NotificationCenter::defaultCenter().removeObserver(token);
    // Drops whatever bindings are still registered for this object, whether or not the closing
    // path has already taken them down.
    km::unbindAll(this);
    // The stack's widget holds the panes' views, which their panes own.
    if (m_stack && m_stack->stackView())
        for (SubEditorViewController *pane : m_stack->visibleSubEditors())
            if (pane && pane->view())
                pane->view()->setParent(nullptr);
}

// ---- view ----

void KMDCalendarItemEditorController::buildView()
{
    // The content sits in a container that takes the focus on a click, ending a field's editing.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_containerView = new EditorContainerView(this);
    m_containerView->setObjectName(QStringLiteral("editorContainerView"));
    outer->addWidget(m_containerView);
    auto *root = new QVBoxLayout(m_containerView);
    root->setContentsMargins(10, 10, 10, 6);
    root->setSpacing(6);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(kStarSpacing);
    // A long title wraps and the field grows instead of hiding the rest.
    auto *growingTitle = new BRQTextGrowth(this);
    growingTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleField = growingTitle;
    m_titleField->setObjectName(QStringLiteral("titleField"));
    // beginAutoCompleteForTextField and textFieldSelectedObject tell the two fields apart by this
    // tag alone, not by pointer, so it has to differ from the location field's tag.
    m_titleField->setTag(kTitleFieldTag);
    m_titleField->setPlaceholderText(L("New Item"));
    m_flaggedButton = new QToolButton(this);
    m_flaggedButton->setObjectName(QStringLiteral("flaggedButton"));
    m_flaggedButton->setText(QStringLiteral("☆"));
    m_flaggedButton->setCheckable(true);
    m_flaggedButton->setAutoRaise(true);
    m_flaggedButton->setFixedWidth(kStarWidth);
    m_templateButton = new QToolButton(this);
    m_templateButton->setObjectName(QStringLiteral("templateButton"));
    m_templateButton->setText(QStringLiteral("▾"));
    m_templateButton->setAutoRaise(true);
    m_templateButton->setToolTip(L("Templates"));
    titleRow->addWidget(m_titleField, 1);
    titleRow->addWidget(m_flaggedButton);
    titleRow->addWidget(m_templateButton);
    root->addLayout(titleRow);

    // Location field, address line and calendar pop-up are placed by hand: the pop-up's top
    // follows the address line (updateLocationConstraints).
    m_locationBlock = new QWidget(this);
    m_locationBlock->setObjectName(QStringLiteral("locationBlock"));
    // A child of the block rather than of the editor, so the geometry set in layoutLocationBlock
    // is relative to the block's own corner.
    m_locationField = new KMDTextFieldWithAutocomplete(m_locationBlock);
    m_locationField->setObjectName(QStringLiteral("locationField"));
    m_locationField->setTag(kLocationFieldTag);
    m_addressField = new QLabel(m_locationBlock);
    m_addressField->setObjectName(QStringLiteral("locationAddressField"));
    m_addressField->setWordWrap(true);
    m_addressField->setMaximumWidth(kAddressFieldWidth);
    // Starts hidden and so takes no room: layoutLocationBlock adds the address line's height only
    // while the label is not hidden.
    m_addressField->hide();
    m_calendarPopUp = new QComboBox(m_locationBlock);
    m_calendarPopUp->setObjectName(QStringLiteral("calendarPopUp"));
    root->addWidget(m_locationBlock);

    m_fieldPicker = new KMDEditorFieldPicker(this);
    m_fieldPicker->setDelegate(this);
    // Needs m_stack to exist already, which is why loadViewIfNeeded creates the stack before it
    // calls buildView.
    m_stack->setFieldPicker(m_fieldPicker);
    root->addWidget(m_fieldPicker);
    // The stretch of 1 gives the panes the height left over by the title, the location block and
    // the picker.
    root->addWidget(m_stack->scrollView(), 1);

    m_templateMenu = new QMenu(this);
    m_calendarMenu = new QMenu(this);
    connect(m_templateButton, &QToolButton::clicked, this, [this] { showTemplatesMenu(m_templateButton); });
    connect(m_titleField, &KMDTextFieldWithAutocomplete::textEdited, this, [this](const QString &text) { change(m_itemTitle, text, &KMDCalendarItemEditorController::itemTitleChanged); });
    connect(m_locationField, &KMDTextFieldWithAutocomplete::textEdited, this, [this] { locationTitleTextFieldValueChanged(); });
    // Both fields report their key presses to eventFilter, which is how Return saves from inside
    // them.
    m_titleField->installEventFilter(this);
    m_locationField->installEventFilter(this);
    updateLocationPlaceholder();
    updateLocationConstraints();
}

void KMDCalendarItemEditorController::layoutLocationBlock()
{
    if (!m_locationBlock)
        return;
    const int width = m_locationBlock->width();
    const int fieldHeight = m_locationField->sizeHint().height();
    m_locationField->setGeometry(0, 0, width, fieldHeight);
    int bottom = fieldHeight;
    // isVisibleTo asks whether the label would show if the block did. Plain isVisible would be
    // false until the window is on screen, and the first layout would leave the address out.
    if (m_addressField->isVisibleTo(m_locationBlock)) {
        const int w = std::min(width, kAddressFieldWidth);
        // heightForWidth answers -1 for a widget whose height does not depend on its width, so the
        // size hint stands in then.
        const int h = m_addressField->heightForWidth(w) > 0 ? m_addressField->heightForWidth(w) : m_addressField->sizeHint().height();
        m_addressField->setGeometry(0, fieldHeight + 2, w, h);
        bottom = fieldHeight + 2 + h;
    }
    if (m_calendarPopUp->isVisibleTo(m_locationBlock)) {
        const int h = m_calendarPopUp->sizeHint().height();
        m_calendarPopUp->setGeometry(0, m_calendarPopUpTop, std::min(width, 200), h);
        // The pop-up's top is set elsewhere and need not lie below the address line, so the larger
        // of the two edges counts.
        bottom = std::max(bottom, m_calendarPopUpTop + h);
    }
    // Setting the minimum height makes the surrounding layout reserve the space, since the block
    // has no layout of its own to report a size.
    m_locationBlock->setMinimumHeight(bottom + 2);
}

void KMDCalendarItemEditorController::resizeEvent(QResizeEvent *event)
{
    TLViewController::resizeEvent(event);
    // Lays out once more on the next turn of the event loop, in case the surrounding layouts
    // change the block's width after this event. With the editor as the timer's context, the call
    // is dropped if the editor is destroyed before then.
    QTimer::singleShot(0, this, [this] { layoutLocationBlock(); });
    layoutLocationBlock();
}

// Runs its body once. The order is fixed: the stack first, because buildView puts its scroll view
// into the layout; then the view, because awakeFromNib works on the fields; and the keyboard order
// last, when the permanent panes are in place.
void KMDCalendarItemEditorController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Set before the work starts, so a nested call made during set-up returns at once instead of
    // building a second view.
    m_viewLoaded = true;
    // The lambda looks at m_factory each time it is called, not now. The factory is made later, in
    // _initialAwakeSetup, and until then a request for a pane answers null.
    m_stack = std::make_unique<KMDSubEditorStack>(
        [this](const QString &type) { return m_factory ? m_factory->paneForSectionType(type) : nullptr; });
    buildView();
    connect(m_stack.get(), &KMDSubEditorStack::subEditorsChanged, this, [this] { updateKeyboardOrder(); });
    awakeFromNib();
    updateKeyboardOrder();
}

// Lists the widgets in the order Tab visits them: the title row and location block, then the focus
// chain of each visible pane from top to bottom, then the picker's buttons.
QList<QWidget *> KMDCalendarItemEditorController::keyboardOrder() const
{
    QList<QWidget *> out;
    const auto add = [&out](QWidget *w) {
        // Skips null and repeated widgets. A widget listed twice would be moved in the tab chain
        // by the second setTabOrder call and lose its first place.
        if (w && !out.contains(w))
            out << w;
    };
    add(m_titleField);
    add(m_locationField);
    add(m_calendarPopUp);
    // The star is left out while hidden, so showFlaggedButton has to rebuild the order whenever it
    // changes the star.
    if (m_starShown)
        add(m_flaggedButton);
    add(m_templateButton);
    if (m_stack)
        for (SubEditorViewController *pane : m_stack->visibleSubEditors())
            if (pane)
                for (QWidget *w : pane->focusChain())
                    add(w);
    if (m_fieldPicker)
        for (QWidget *b : m_fieldPicker->buttons())
            add(b);
    return out;
}

// Links neighbours in pairs, so five widgets take four calls, and a list of one or none changes
// nothing. It has to run again whenever panes or buttons come or go; the stack's subEditorsChanged
// signal covers the panes.
void KMDCalendarItemEditorController::updateKeyboardOrder()
{
    const QList<QWidget *> order = keyboardOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// The flag keeps the set-up to a single run, since a second one would bind and observe everything
// twice. The focus proxy passes focus given to the editor itself on to the title field.
void KMDCalendarItemEditorController::awakeFromNib()
{
    if (!m_skipSetup) {
        m_skipSetup = true;
        _initialAwakeSetup();
    }
    setFocusProxy(m_titleField);
}

// The steps depend on each other. The factory must exist before the status pane, the tag chooser
// or any binding is asked for, and the stack needs its options before the picker reloads its
// buttons from them.
void KMDCalendarItemEditorController::_initialAwakeSetup()
{
    // 1-2. The fields' autocomplete delegate; the trigger image.
    m_locationField->setAutocompleteDelegate(this);
    m_titleField->setAutocompleteDelegate(this);
    m_titleField->setAutocompleteImage(QIcon::fromTheme(QStringLiteral("template")));
    // 3. The address line's width is kAddressFieldWidth (set with the view).
    // 4. The star's width and spacing, then hidden.
    m_starWidth = kStarWidth;
    m_starSpacing = kStarSpacing;
    showFlaggedButton(false);
    // 5-7. The closing divider is the stack's own; the factory; the permanent panes.
    m_factory = makeSubEditorFactory();
    // Panes that the editor or the factory does not supply are skipped, so the list never holds a
    // null and may be empty.
    QList<SubEditorViewController *> permanent;
    if (SubEditorViewController *time = timeChooserController())
        permanent << time;
    if (SubEditorViewController *status = m_factory ? m_factory->statusChooser() : nullptr)
        permanent << status;
    m_stack->setPermanentSubEditors(permanent);
    // 8. Every tag of the default store for the tag chooser.
    if (auto *chooser = dynamic_cast<KMDAvailableTagsChooser *>(m_factory ? m_factory->tagChooser() : nullptr)) {
        // Reached only when the factory has a tag chooser of the expected class; dynamic_cast
        // gives null for a null pointer as well as for another class.
        QList<KMTag *> tags;
        if (auto request = KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(QStringLiteral("KMTag")))
            for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(defaultStore(), &*request))
                if (auto *tag = dynamic_cast<KMTag *>(o.get()))
                    tags << tag;
        chooser->setAvailableTags(tags);
    }
    // 9-10. Options and bindings.
    m_stack->setOptions(allSubEditors());
    _setupAllBindings();
    // 11. The pop-up's border shows while the mouse is in it (the style's hover state).
    m_calendarPopUp->setAttribute(Qt::WA_Hover);
    // 12-13. The field picker's buttons and preference key; the location text.
    m_fieldPicker->reloadAllOptions();
    // Reloading can replace the picker's buttons, which are part of the tab chain, so the chain is
    // linked again.
    updateKeyboardOrder();
    m_fieldPicker->setPreferenceKey(expandedSubEditorPreferenceKey());
    m_locationField->setText(m_location.locationTitle);
    // 14. Observers.
    QPointer<KMDCalendarItemEditorController> self(this);
    // Observed without naming a sender, so a pane of another open editor can trigger it as well;
    // isOwnPane lets through only this editor's panes. The token is kept so the destructor can
    // remove the observer.
    m_tokens << km::NotificationCenter::defaultCenter().observe(
        SubEditorRequestingToDismiss, nullptr, this, [self](const km::Notification &n) {
            if (self && self->isOwnPane(n.sender))
                self->dismissEditorInResponseToReturnKey();
        });
    // 15. The triggers, by display title.
    m_allTriggers.clear();
    if (const auto request = triggerFetchRequest()) {
        // Objects that are not a BXTemplate are dropped, so later code can use every entry without
        // checking its type.
        for (const auto &o : KMCalCalendarStoreBXFetching::bxObjectsForFetchRequest(defaultStore(), *request))
            if (auto t = std::dynamic_pointer_cast<BXTemplate>(o))
                m_allTriggers << t;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The stable sort leaves templates whose titles compare equal, such as "Call" and "call",
        // in the order the store returned them.
        std::stable_sort(m_allTriggers.begin(), m_allTriggers.end(), [&](const auto &a, const auto &b) {
            return collator.compare(a->displayTitle(), b->displayTitle()) < 0;
        });
    }
}

std::unique_ptr<SubEditorFactory> KMDCalendarItemEditorController::makeSubEditorFactory()
{
    return std::make_unique<SubEditorFactory>();
}

// Compares addresses only and never dereferences the sender, which arrives as an untyped pointer.
bool KMDCalendarItemEditorController::isOwnPane(const void *sender)
{
    // Null must be refused first: a pane that does not exist is null too, and would otherwise
    // match a notification posted without a sender.
    if (!sender)
        return false;
    if (sender == timeChooserController())
        return true;
    if (!m_factory)
        return false;
    if (sender == m_factory->statusChooser())
        return true;
    for (const QString &type : SubEditorSectionInfo::knownTypes())
        if (sender == m_factory->paneForSectionType(type))
            return true;
    return false;
}

// ---- bindings ----

void KMDCalendarItemEditorController::bindPair(QObject *other, const char *editorKey, const char *otherKey, bool add)
{
    // An editor may lack some panes, and a missing one is passed in as null. Its key is then
    // simply not bound.
    if (!other)
        return;
    // Binding needs both objects and both keys, while unbinding needs only the editor's key, so an
    // editor key belongs to one pair at a time.
    if (add)
        km::bindTwoWay(other, otherKey, this, editorKey);
    else
        km::unbind(this, editorKey);
}

// The same tables serve for adding and removing, so a key added here is also taken down again. The
// time chooser uses the same names on both sides; the other panes may use their own names.
void KMDCalendarItemEditorController::_updateAllBindingsAddBinding(bool add)
{
    static const char *const kTimeKeys[] = {"startDate",
                                            "endDate",
                                            "isAllDay",
                                            "alarms",
                                            "hasRecurrence",
                                            "recurrenceReferenceTime",
                                            "recurrenceType",
                                            "recurrenceInterval",
                                            "recurrenceEnd",
                                            "recurrenceDaysOfTheWeek",
                                            "recurrenceDaysOfTheMonth",
                                            "recurrenceMonthsOfTheYear",
                                            "nthWeekDaysOfTheMonth"};
    // The time chooser comes from the editor rather than the factory, so its keys are handled
    // before the factory check below.
    if (QObject *time = timeChooserController())
        for (const char *key : kTimeKeys)
            bindPair(time, key, key, add);
    if (!m_factory)
        return;
    // The editor's key comes first and the pane's second: notesAreRichText here is isRichText in
    // the notes editor, just as tags further down is selectedTags in the tag chooser.
    bindPair(m_factory->notesEditor(), "notesAreRichText", "isRichText", add);
    bindPair(m_factory->notesEditor(), "notes", "notes", add);
    bindPair(m_factory->iconChooser(), "icon", "icon", add);
    bindPair(m_factory->iconChooser(), "itemColor", "itemColor", add);
    bindPair(m_factory->URLEditor(), "URL", "URL", add);
    bindPair(m_factory->tagChooser(), "tags", "selectedTags", add);
}

// ---- hosting ----

void KMDCalendarItemEditorController::refuseFirstResponder()
{
    // Also read by showEvent, which otherwise would give the title field the focus as soon as the
    // editor appears.
    m_refusesFirstResponder = true;
    m_titleField->setRefusesFirstResponder(true);
    m_locationField->setRefusesFirstResponder(true);
    m_addressField->setFocusPolicy(Qt::NoFocus);
}

// Takes the focus only for an empty title, as with a new item. When the title already has text,
// the focus stays where it is.
void KMDCalendarItemEditorController::allowFirstResponder()
{
    m_refusesFirstResponder = false;
    m_titleField->setRefusesFirstResponder(false);
    m_locationField->setRefusesFirstResponder(false);
    if (m_titleField->text().isEmpty())
        m_titleField->setFocus(Qt::OtherFocusReason);
}

void KMDCalendarItemEditorController::setSetupIsDone(bool done)
{
    m_setupIsDone = done;
    if (m_stack)
        m_stack->setSetupIsDone(done);
}

// Answers true only in the same event-loop turn as an Escape or Ctrl+Period that passed through
// event(). A host can so tell a cancel by key from other reasons for closing.
bool KMDCalendarItemEditorController::userCanceledEditor()
{
    if (!m_cancelKeyPending)
        return false;
    // Clearing the focus ends the editing of the current field before the host goes on with the
    // cancel.
    if (QWidget *w = window())
        if (QWidget *focus = w->focusWidget())
            focus->clearFocus();
    return true;
}

// True means the changes may be dropped, either because the user pressed OK or because the
// question has been switched off.
bool KMDCalendarItemEditorController::confirmCancelChanges()
{
    // Without defaults the question is asked every time and the suppression choice is not stored.
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    if (defaults && defaults->boolForKey(kSuppressDiscardKey))
        return true;
    km::AlertRequest request;
    request.window = window();
    request.style = km::AlertStyle::Informational;
    request.message = L("Discard Changes");
    request.informativeText = L("Discard Changes Alert Text");
    request.buttons = {L("OK"), L("Cancel")};
    request.hasCancelButton = true;
    request.suppressionTitle = L("Do not show this message again");
    bool suppressed = false;
    const int answer = km::runModalAlert(request, &suppressed);
    if (suppressed && defaults)
        defaults->setBoolForKey(true, kSuppressDiscardKey);
    // Buttons are numbered in the order of the list above, so OK is 0 and Cancel is 1.
    return answer == 0;
}

// Asks only when there are changes. A true answer means the editor has already been torn down for
// closing; after false it is untouched and stays open.
bool KMDCalendarItemEditorController::confirmCancelChangesIfNecessary()
{
    if (_changesHaveBeenMade() && !confirmCancelChanges())
        return false;
    _editorWillCloseWithoutSaving();
    return true;
}

// The discard flag is set before the teardown so that code run by _editorIsClosing can already see
// it.
void KMDCalendarItemEditorController::_editorWillCloseWithoutSaving()
{
    m_discardChanges = true;
    _editorIsClosing();
}

// The focus is cleared before looking for changes, so that text still being typed is counted. If
// the user keeps the changes, neither the teardown nor the delegate call happens. Unlike
// confirmCancelChangesIfNecessary, this one also tells the delegate.
void KMDCalendarItemEditorController::handleCancelMenuItem()
{
    if (QWidget *w = window())
        if (QWidget *focus = w->focusWidget())
            focus->clearFocus();
    if (_changesHaveBeenMade() && !confirmCancelChanges())
        return;
    _editorWillCloseWithoutSaving();
    if (m_delegate)
        m_delegate->cancelEditor(this);
}

// Saves first and asks the delegate to close only if that succeeded, so a save that answers false
// leaves the editor open. The QPointer is tested before m_delegate is read, because saving may end
// with the editor destroyed. cancelEditor here only closes; it is the same delegate call that a
// real cancel uses.
void KMDCalendarItemEditorController::dismissEditorInResponseToReturnKey()
{
    QPointer<KMDCalendarItemEditorController> self(this);
    if (saveEditorChanges() && self && m_delegate)
        m_delegate->cancelEditor(this);
}

// This class stores nothing itself: it tears the editor down and reports success.
bool KMDCalendarItemEditorController::saveEditorChanges()
{
    _editorIsClosing();
    return true;
}

// Can be reached by saving and by cancelling, so a second call does nothing. The bindings go
// before the panes are told, so that what a pane changes while closing does not flow back into the
// editor's values.
void KMDCalendarItemEditorController::_editorIsClosing()
{
    if (m_tearDownComplete)
        return;
    _cleanupLiveLocationSearch();
    _tearDownAllBindings();
    if (m_stack)
        for (SubEditorViewController *pane : m_stack->visibleSubEditors())
            if (pane)
                pane->parentEditorIsClosing();
    m_tearDownComplete = true;
}

void KMDCalendarItemEditorController::showFlaggedButton(bool show)
{
    if (show == m_starShown)
        return;
    // Recorded before the order is rebuilt at the end, because keyboardOrder reads this flag.
    m_starShown = show;
    m_flaggedButton->setVisible(show);
    m_flaggedButton->setFixedWidth(show ? m_starWidth : 0);
    if (QLayout *root = layout())
        if (auto *row = qobject_cast<QHBoxLayout *>(root->itemAt(0) ? root->itemAt(0)->layout() : nullptr))
            row->setSpacing(show ? m_starSpacing : 0);
    updateKeyboardOrder();
}

// Reports 0 while the star is hidden, so the answer agrees with the fixed width that
// showFlaggedButton sets.
int KMDCalendarItemEditorController::flaggedButtonWidth() const { return m_starShown ? m_starWidth : 0; }

int KMDCalendarItemEditorController::titleFieldToStarSpacing() const { return m_starShown ? m_starSpacing : 0; }

void KMDCalendarItemEditorController::setShowTemplatePicker(bool show)
{
    if (show == m_showTemplatePicker)
        return;
    m_showTemplatePicker = show;
    m_templateButton->setVisible(show);
}

void KMDCalendarItemEditorController::setShowUniversalCalendarProjectPicker(bool show)
{
    if (show == m_showCalendarPicker)
        return;
    m_showCalendarPicker = show;
    m_calendarPopUp->setVisible(show);
    // Showing or hiding the pop-up changes how much height the location block needs.
    updateLocationConstraints();
}

// ---- keys ----

bool KMDCalendarItemEditorController::eventFilter(QObject *watched, QEvent *event)
{
    // The cast below is valid because only the two autocomplete fields pass this test.
    if ((watched == m_titleField || watched == m_locationField) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // With the suggestions showing, Return picks one (the field's own key).
        const bool listShown = static_cast<KMDTextFieldWithAutocomplete *>(watched)->isCompletionListShown();
        // Key_Enter is the keypad's key. Returning true keeps the key from the field, so Return
        // saves and does not act as input.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !listShown) {
            dismissEditorInResponseToReturnKey();
            return true;
        }
    }
    return TLViewController::eventFilter(watched, event);
}

bool KMDCalendarItemEditorController::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool escape = key->key() == Qt::Key_Escape;
        const bool controlPeriod = (key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_Period;
        // Both keys are only marked here, not acted on: the editor does not close itself but
        // leaves the decision to its host, which can ask userCanceledEditor.
        if (escape || controlPeriod) {
            // Asked by the host while this key travels on to the window; gone on the next turn.
            m_cancelKeyPending = true;
            QPointer<KMDCalendarItemEditorController> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->m_cancelKeyPending = false;
            });
            // Ctrl+Period is turned into an Escape for the window. sendEvent delivers at once, so
            // the pending flag is still set when the host handles it. If the editor is itself the
            // window, no substitute key is sent and the original is ignored like an Escape.
            if (controlPeriod && window() && window() != this) {
                QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(window(), &cancel);
                return true;
            }
            // An ignored key travels on to the parent widget, which is how Escape gets to the
            // host.
            event->ignore();
            return false;
        }
    }
    return TLViewController::event(event);
}

// Catches a Return that the focused child did not accept, such as one from a pane. The title and
// location fields are dealt with earlier, in eventFilter.
void KMDCalendarItemEditorController::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        dismissEditorInResponseToReturnKey();
        event->accept();
        return;
    }
    TLViewController::keyPressEvent(event);
}

void KMDCalendarItemEditorController::showEvent(QShowEvent *event)
{
    TLViewController::showEvent(event);
    layoutLocationBlock();
    // Focus goes to the title each time the editor is shown, unless refuseFirstResponder was
    // called before.
    if (!m_refusesFirstResponder && m_titleField)
        m_titleField->setFocus(Qt::OtherFocusReason);
}

void KMDCalendarItemEditorController::hideEvent(QHideEvent *event)
{
    TLViewController::hideEvent(event);
    // Names the editor as sender, so an observer can tell which editor was hidden.
    km::NotificationCenter::defaultCenter().post(QDPVPShouldCloseExpandedDatePicker, this);
}

// ---- panes ----

void KMDCalendarItemEditorController::removeAllSubEditors()
{
    if (m_stack)
        m_stack->removeAllSubEditors();
}

void KMDCalendarItemEditorController::showSubEditor(const QString &type, bool animated)
{
    if (m_stack)
        m_stack->showSubEditor(type, animated);
}

// This and the following methods answer the field picker, whose delegate is this editor. An index
// is a position in the stack's options; one outside that range gives an empty result instead of
// failing.
QIcon KMDCalendarItemEditorController::imageForSubEditorOptionAtIndex(int index)
{
    const auto &options = m_stack->options();
    return index >= 0 && index < options.size() ? optionImage(options[index]) : QIcon();
}

QString KMDCalendarItemEditorController::toolTipForSubEditorOptionAtIndex(int index)
{
    const auto &options = m_stack->options();
    return index >= 0 && index < options.size() ? options[index].toolTip : QString();
}

QString KMDCalendarItemEditorController::identifierForSubEditorOptionAtIndex(int index)
{
    const auto &options = m_stack->options();
    return index >= 0 && index < options.size() ? options[index].type : QString();
}

// Decides whether an option can be opened. The picker's delegate interface uses it, and it is also
// handed to the stack when sections are opened automatically.
bool KMDCalendarItemEditorController::enableSubEditorOptionAtIndex(int index)
{
    if (!m_stack || index < 0 || index >= m_stack->options().size())
        return false;
    const SubEditorSectionInfo &info = m_stack->options()[index];
    if (!info.enabled)
        return false;
    // Comments needs more than its enabled flag: either a maker registered for the type or a notes
    // editor from the factory. Without both the option is refused.
    if (info.type == QLatin1String("Comments"))
        return SubEditorFactory::hasMaker(info.type) || (m_factory && m_factory->notesEditor());
    return true;
}

int KMDCalendarItemEditorController::numberOfSubEditorOptions() { return m_stack ? int(m_stack->options().size()) : 0; }

void KMDCalendarItemEditorController::showSubEditorAtIndex(int index)
{
    if (m_stack)
        m_stack->showSubEditorAtIndex(index, false, true);
}

void KMDCalendarItemEditorController::hideSubEditorAtIndex(int index)
{
    if (m_stack)
        m_stack->hideSubEditorAtIndex(index, false, true);
}

// Collects the item's current values into a plain struct and leaves the choice of panes to
// sectionsRequiredForInfo, so that rule does not depend on the editor.
QStringList KMDCalendarItemEditorController::_sectionsRequiredForCurrentInfo() const
{
    KMDEditorSectionInputs in;
    in.icon = m_icon;
    in.hasItemColor = m_itemColor.isValid();
    in.tagCount = int(m_values.tags.size());
    in.URL = m_URL;
    // Plain text is taken so that notes with formatting but no characters count as empty.
    in.notes = m_values.notes.toPlainText();
    in.attachmentCount = int(m_attachments.size());
    in.photoCount = int(m_photos.size());
    return sectionsRequiredForInfo(in);
}

void KMDCalendarItemEditorController::_addSectionsRequiredForCurrentInfo()
{
    // The callback lets the stack test each option by index with the same rule the picker uses.
    if (m_stack)
        m_stack->addSections(_sectionsRequiredForCurrentInfo(),
                             [this](int index) { return enableSubEditorOptionAtIndex(index); });
}

void KMDCalendarItemEditorController::_addSectionsFromUserPreferences()
{
    // An editor with no preference key opens nothing here.
    const QString key = expandedSubEditorPreferenceKey();
    if (m_stack && !key.isEmpty())
        m_stack->addSections(KMDSubEditorStack::subEditorsToAutomaticallyOpenForKey(key),
                             [this](int index) { return enableSubEditorOptionAtIndex(index); });
}

// ---- autocomplete ----

void KMDCalendarItemEditorController::beginAutoCompleteForTextField(KMDTextFieldWithAutocomplete *field)
{
    if (!field)
        return;
    // Location suggestions come from a search and take their own path; the rest of the method is
    // for the title's templates.
    if (field->tag() == kLocationFieldTag) {
        searchLocation();
        return;
    }
    if (field->tag() != kTitleFieldTag)
        return;
    const QString text = field->text();
    // A single character starts no lookup, and neither does any text when there are no templates.
    if (text.size() < 2 || m_allTriggers.isEmpty())
        return;
    QVariantList items;
    QStringList titles;
    for (const auto &trigger : m_allTriggers) {
        const QStringList keywords = trigger->keywords();
        // The whole title has to equal a keyword: with the keyword "lunch", typing "lun" offers
        // nothing and "Lunch" offers the template. One matching keyword is enough, so a template
        // is listed once even if several match.
        if (std::any_of(keywords.begin(), keywords.end(),
                        [&](const QString &k) { return localizedCaseInsensitiveEqual(k, text); })) {
            // Items and titles are filled together and must stay the same length. The item is the
            // template's ID as text, which chooseTrigger turns back into an ID.
            items << trigger->almanderID().stringValue();
            titles << trigger->displayTitle();
        }
    }
    // After the current key event has been handled.
    QPointer<KMDTextFieldWithAutocomplete> target(field);
    // The lists are copied into the call. It is dropped if the editor is gone by then, and does
    // nothing if only the field is. When no template matched, the empty lists are still passed on.
    QMetaObject::invokeMethod(
        this,
        [target, items, titles] {
            if (target)
                target->completeWithItemsAndTitles(items, titles);
        },
        Qt::QueuedConnection);
}

// For the title field the item is the ID string put in by beginAutoCompleteForTextField; for the
// location field it is passed on unchanged.
void KMDCalendarItemEditorController::textFieldSelectedObject(KMDTextFieldWithAutocomplete *field, const QVariant &item)
{
    if (!field)
        return;
    if (field->tag() == kTitleFieldTag)
        chooseTrigger(item.toString());
    else if (field->tag() == kLocationFieldTag)
        chooseLocationResult(item);
}

// Removes the typed keyword from the end of the title, then applies the template. An ID that
// cannot be read, or whose object is missing or not a KMTemplate, changes nothing.
void KMDCalendarItemEditorController::chooseTrigger(const QString &identifier)
{
    const AlmanderID id = AlmanderID::AlmanderIDFromString(identifier);
    auto *trigger = id ? dynamic_cast<KMTemplate *>(KMCalCalendarStoreLookups::fetchObjectWithID(defaultStore(), id))
                       : nullptr;
    if (!trigger)
        return;
    const QString title = m_titleField->text();
    // Splitting on runs of white space and skipping empty parts means trailing spaces do not hide
    // the last word.
    const QStringList words = title.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString last = words.isEmpty() ? QString() : words.last();
    if (!last.isEmpty()) {
        for (const QString &keyword : trigger->value(u"keywords").toStringList()) {
            if (!localizedCaseInsensitiveEqual(keyword, last))
                continue;
            // Searches from the end, so an earlier use of the same word stays. For "Lunch with Ann
            // lunch" the position is 15, and the title becomes "Lunch with Ann " with its trailing
            // space.
            const qsizetype at = title.lastIndexOf(last, -1, Qt::CaseInsensitive);
            if (at >= 0) {
                setItemTitle(title.left(at));
                // One match is enough; going on could set the title again from the same old text.
                break;
            }
        }
    }
    // Applied after the title has been cut, and also when the last word matches no keyword, in
    // which case the title is left as typed.
    applyTemplate(trigger);
}
