#include "editors/KMDCalendarItemEditorController.h"

#include "editors/BRQTextGrowth.h"
#include "editors/EditorContainerView.h"
#include "editors/KMDEditorContactSearch.h"
#include "editors/PropertyBinding.h"
#include "editors/TimeChooserController.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/TornelBlockTimer.h"
#include "intermediary/BXTemplate.h"
#include "model/KMTag.h"
#include "model/KMLocation.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QApplication>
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

bool localizedCaseInsensitiveEqual(const QString &a, const QString &b)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b) == 0;
}

QVariant listOf(const KMCalNumberList &numbers)
{
    if (!numbers)
        return {};
    QVariantList out;
    for (int n : *numbers)
        out << n;
    return out;
}

KMCalNumberList numbersOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    QList<int> out;
    for (const QVariant &n : v.toList())
        out << n.toInt();
    return out;
}

// An option's image: our own icon of the name, else the theme's, else the type's initial.
QIcon optionImage(const SubEditorSectionInfo &info)
{
    const QString own = QStringLiteral(":/editor-icons/%1.svg").arg(info.iconName);
    if (QFile::exists(own))
        return QIcon(own);
    const QIcon themed = QIcon::fromTheme(info.iconName);
    if (!themed.isNull())
        return themed;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(pixmap.rect(), Qt::AlignCenter, info.type.left(1));
    return QIcon(pixmap);
}

constexpr int kStarWidth = 20;
constexpr int kStarSpacing = 6;
constexpr int kCalendarTopWithoutAddress = 31;
constexpr int kCalendarTopWithAddress = 26;

} // namespace

KMDCalendarItemEditorController::KMDCalendarItemEditorController(QWidget *parent) : TLViewController(parent)
{
    setObjectName(QStringLiteral("KMDCalendarItemEditor"));
    setWindowTitle(L("Edit"));
    // Ctrl+S saves and closes from any field, as Return does.
    auto *save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] { dismissEditorInResponseToReturnKey(); });
}

KMDCalendarItemEditorController::~KMDCalendarItemEditorController()
{
    _cleanupLiveLocationSearch();
    for (km::NotificationCenter::Token token : m_tokens)
        km::NotificationCenter::defaultCenter().removeObserver(token);
    km::unbindAll(this);
    // The stack's widget holds the panes' views, which their panes own.
    if (m_stack && m_stack->stackView())
        for (SubEditorViewController *pane : m_stack->visibleSubEditors())
            if (pane && pane->view())
                pane->view()->setParent(nullptr);
}

template <class T>
void KMDCalendarItemEditorController::change(T &member, const T &value, void (KMDCalendarItemEditorController::*signal)())
{
    if (member == value)
        return;
    member = value;
    emit(this->*signal)();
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
    m_locationField = new KMDTextFieldWithAutocomplete(m_locationBlock);
    m_locationField->setObjectName(QStringLiteral("locationField"));
    m_locationField->setTag(kLocationFieldTag);
    m_addressField = new QLabel(m_locationBlock);
    m_addressField->setObjectName(QStringLiteral("locationAddressField"));
    m_addressField->setWordWrap(true);
    m_addressField->setMaximumWidth(kAddressFieldWidth);
    m_addressField->hide();
    m_calendarPopUp = new QComboBox(m_locationBlock);
    m_calendarPopUp->setObjectName(QStringLiteral("calendarPopUp"));
    root->addWidget(m_locationBlock);

    m_fieldPicker = new KMDEditorFieldPicker(this);
    m_fieldPicker->setDelegate(this);
    m_stack->setFieldPicker(m_fieldPicker);
    root->addWidget(m_fieldPicker);
    root->addWidget(m_stack->scrollView(), 1);

    m_templateMenu = new QMenu(this);
    m_calendarMenu = new QMenu(this);
    connect(m_templateButton, &QToolButton::clicked, this, [this] { showTemplatesMenu(m_templateButton); });
    connect(m_titleField, &KMDTextFieldWithAutocomplete::textEdited, this, [this](const QString &text) { change(m_itemTitle, text, &KMDCalendarItemEditorController::itemTitleChanged); });
    connect(m_locationField, &KMDTextFieldWithAutocomplete::textEdited, this, [this] { locationTitleTextFieldValueChanged(); });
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
    if (m_addressField->isVisibleTo(m_locationBlock)) {
        const int w = std::min(width, kAddressFieldWidth);
        const int h = m_addressField->heightForWidth(w) > 0 ? m_addressField->heightForWidth(w) : m_addressField->sizeHint().height();
        m_addressField->setGeometry(0, fieldHeight + 2, w, h);
        bottom = fieldHeight + 2 + h;
    }
    if (m_calendarPopUp->isVisibleTo(m_locationBlock)) {
        const int h = m_calendarPopUp->sizeHint().height();
        m_calendarPopUp->setGeometry(0, m_calendarPopUpTop, std::min(width, 200), h);
        bottom = std::max(bottom, m_calendarPopUpTop + h);
    }
    m_locationBlock->setMinimumHeight(bottom + 2);
}

void KMDCalendarItemEditorController::resizeEvent(QResizeEvent *event)
{
    TLViewController::resizeEvent(event);
    QTimer::singleShot(0, this, [this] { layoutLocationBlock(); });
    layoutLocationBlock();
}

void KMDCalendarItemEditorController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    m_stack = std::make_unique<KMDSubEditorStack>(
        [this](const QString &type) { return m_factory ? m_factory->paneForSectionType(type) : nullptr; });
    buildView();
    connect(m_stack.get(), &KMDSubEditorStack::subEditorsChanged, this, [this] { updateKeyboardOrder(); });
    awakeFromNib();
    updateKeyboardOrder();
}

QList<QWidget *> KMDCalendarItemEditorController::keyboardOrder() const
{
    QList<QWidget *> out;
    const auto add = [&out](QWidget *w) {
        if (w && !out.contains(w))
            out << w;
    };
    add(m_titleField);
    add(m_locationField);
    add(m_calendarPopUp);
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

void KMDCalendarItemEditorController::updateKeyboardOrder()
{
    const QList<QWidget *> order = keyboardOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void KMDCalendarItemEditorController::awakeFromNib()
{
    if (!m_skipSetup) {
        m_skipSetup = true;
        _initialAwakeSetup();
    }
    setFocusProxy(m_titleField);
}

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
    QList<SubEditorViewController *> permanent;
    if (SubEditorViewController *time = timeChooserController())
        permanent << time;
    if (SubEditorViewController *status = m_factory ? m_factory->statusChooser() : nullptr)
        permanent << status;
    m_stack->setPermanentSubEditors(permanent);
    // 8. Every tag of the default store for the tag chooser.
    if (auto *chooser = dynamic_cast<KMDAvailableTagsChooser *>(m_factory ? m_factory->tagChooser() : nullptr)) {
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
    updateKeyboardOrder();
    m_fieldPicker->setPreferenceKey(expandedSubEditorPreferenceKey());
    m_locationField->setText(m_location.locationTitle);
    // 14. Observers.
    QPointer<KMDCalendarItemEditorController> self(this);
    m_tokens << km::NotificationCenter::defaultCenter().observe(
        SubEditorRequestingToDismiss, nullptr, this, [self](const km::Notification &n) {
            if (self && self->isOwnPane(n.sender))
                self->dismissEditorInResponseToReturnKey();
        });
    // 15. The triggers, by display title.
    m_allTriggers.clear();
    if (const auto request = triggerFetchRequest()) {
        for (const auto &o : KMCalCalendarStoreBXFetching::bxObjectsForFetchRequest(defaultStore(), *request))
            if (auto t = std::dynamic_pointer_cast<BXTemplate>(o))
                m_allTriggers << t;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(m_allTriggers.begin(), m_allTriggers.end(), [&](const auto &a, const auto &b) {
            return collator.compare(a->displayTitle(), b->displayTitle()) < 0;
        });
    }
}

std::unique_ptr<SubEditorFactory> KMDCalendarItemEditorController::makeSubEditorFactory()
{
    return std::make_unique<SubEditorFactory>();
}

bool KMDCalendarItemEditorController::isOwnPane(const void *sender)
{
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
    if (!other)
        return;
    if (add)
        km::bindTwoWay(other, otherKey, this, editorKey);
    else
        km::unbind(this, editorKey);
}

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
    if (QObject *time = timeChooserController())
        for (const char *key : kTimeKeys)
            bindPair(time, key, key, add);
    if (!m_factory)
        return;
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
    m_refusesFirstResponder = true;
    m_titleField->setRefusesFirstResponder(true);
    m_locationField->setRefusesFirstResponder(true);
    m_addressField->setFocusPolicy(Qt::NoFocus);
}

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

bool KMDCalendarItemEditorController::userCanceledEditor()
{
    if (!m_cancelKeyPending)
        return false;
    if (QWidget *w = window())
        if (QWidget *focus = w->focusWidget())
            focus->clearFocus();
    return true;
}

bool KMDCalendarItemEditorController::confirmCancelChanges()
{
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
    return answer == 0;
}

bool KMDCalendarItemEditorController::confirmCancelChangesIfNecessary()
{
    if (_changesHaveBeenMade() && !confirmCancelChanges())
        return false;
    _editorWillCloseWithoutSaving();
    return true;
}

void KMDCalendarItemEditorController::_editorWillCloseWithoutSaving()
{
    m_discardChanges = true;
    _editorIsClosing();
}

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

void KMDCalendarItemEditorController::dismissEditorInResponseToReturnKey()
{
    QPointer<KMDCalendarItemEditorController> self(this);
    if (saveEditorChanges() && self && m_delegate)
        m_delegate->cancelEditor(this);
}

bool KMDCalendarItemEditorController::saveEditorChanges()
{
    _editorIsClosing();
    return true;
}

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

void KMDCalendarItemEditorController::fillTemplatesMenu(const QList<KMTemplate *> &templates, const QString &emptyTitle)
{
    QMenu *menu = templateMenu();
    if (!menu)
        return;
    menu->clear();
    for (KMTemplate *t : templates) {
        QAction *item = menu->addAction(t->displayTitle());
        item->setData(QVariant::fromValue(AlmanderID::AlmanderIDFromObject(t)));
        connect(item, &QAction::triggered, this, [this, item] { templateSelected(item); });
    }
    if (menu->isEmpty())
        menu->addAction(emptyTitle)->setEnabled(false);
}

void KMDCalendarItemEditorController::applyCommonTemplateProperties(const KMTemplate *templ, const TemplateProperties &p,
                                                                    TemplateTitle currentTitle)
{
    if (p.title && !p.title->isEmpty()) {
        const QString current = currentTitle == TemplateTitle::Trimmed ? itemTitle().trimmed() : itemTitle();
        if (current.isEmpty() || current == *p.title || current == templ->title())
            setItemTitle(*p.title);
        else
            setItemTitle(QStringLiteral("%1 %2").arg(current, *p.title));
    }
    if (!p.locationTitle().isEmpty()) {
        setLocationTitle(p.locationTitle());
        setLocationDescription(p.locationAddress());
        const TemplateProperties::Coordinate c = p.locationCoordinates();
        setLocationCoordinates(KMLocation::Coordinates{c.latitude, c.longitude});
    }
    if (p.notes && !p.notes->isEmpty()) {
        setNotesAreRichText(false);
        setNotes(QTextDocumentFragment::fromPlainText(*p.notes));
    }
    if (p.icon && !p.icon->isEmpty())
        setIcon(*p.icon);
    if (p.color)
        setItemColor(p.color->toQColor());
    if (p.hasSensitivity())
        setSensitivity(int(p.objcSensitivity()));
}

void KMDCalendarItemEditorController::templateSelected(QAction *item)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!item || !store || !item->data().canConvert<AlmanderID>())
        return;
    if (auto *t = dynamic_cast<KMTemplate *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, item->data().value<AlmanderID>())))
        applyTemplate(t);
}

void KMDCalendarItemEditorController::showTemplatesMenu(QWidget *sender)
{
    rebuildTemplatesMenu();
    if (!m_templateMenu || m_templateMenu->isEmpty())
        return;
    QWidget *anchor = sender ? sender : m_templateButton.data();
    m_templateMenu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void KMDCalendarItemEditorController::showFlaggedButton(bool show)
{
    if (show == m_starShown)
        return;
    m_starShown = show;
    m_flaggedButton->setVisible(show);
    m_flaggedButton->setFixedWidth(show ? m_starWidth : 0);
    if (QLayout *root = layout())
        if (auto *row = qobject_cast<QHBoxLayout *>(root->itemAt(0) ? root->itemAt(0)->layout() : nullptr))
            row->setSpacing(show ? m_starSpacing : 0);
    updateKeyboardOrder();
}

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
    updateLocationConstraints();
}

// ---- keys ----

bool KMDCalendarItemEditorController::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_titleField || watched == m_locationField) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // With the suggestions showing, Return picks one (the field's own key).
        const bool listShown = static_cast<KMDTextFieldWithAutocomplete *>(watched)->isCompletionListShown();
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
        if (escape || controlPeriod) {
            // Asked by the host while this key travels on to the window; gone on the next turn.
            m_cancelKeyPending = true;
            QPointer<KMDCalendarItemEditorController> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->m_cancelKeyPending = false;
            });
            if (controlPeriod && window() && window() != this) {
                QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(window(), &cancel);
                return true;
            }
            event->ignore();
            return false;
        }
    }
    return TLViewController::event(event);
}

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
    if (!m_refusesFirstResponder && m_titleField)
        m_titleField->setFocus(Qt::OtherFocusReason);
}

void KMDCalendarItemEditorController::hideEvent(QHideEvent *event)
{
    TLViewController::hideEvent(event);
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

bool KMDCalendarItemEditorController::enableSubEditorOptionAtIndex(int index)
{
    if (!m_stack || index < 0 || index >= m_stack->options().size())
        return false;
    const SubEditorSectionInfo &info = m_stack->options()[index];
    if (!info.enabled)
        return false;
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

QStringList KMDCalendarItemEditorController::_sectionsRequiredForCurrentInfo() const
{
    KMDEditorSectionInputs in;
    in.icon = m_icon;
    in.hasItemColor = m_itemColor.isValid();
    in.tagCount = int(m_values.tags.size());
    in.URL = m_URL;
    in.notes = m_values.notes.toPlainText();
    in.attachmentCount = int(m_attachments.size());
    in.photoCount = int(m_photos.size());
    return sectionsRequiredForInfo(in);
}

void KMDCalendarItemEditorController::_addSectionsRequiredForCurrentInfo()
{
    if (m_stack)
        m_stack->addSections(_sectionsRequiredForCurrentInfo(),
                             [this](int index) { return enableSubEditorOptionAtIndex(index); });
}

void KMDCalendarItemEditorController::_addSectionsFromUserPreferences()
{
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
    if (field->tag() == kLocationFieldTag) {
        searchLocation();
        return;
    }
    if (field->tag() != kTitleFieldTag)
        return;
    const QString text = field->text();
    if (text.size() < 2 || m_allTriggers.isEmpty())
        return;
    QVariantList items;
    QStringList titles;
    for (const auto &trigger : m_allTriggers) {
        const QStringList keywords = trigger->keywords();
        if (std::any_of(keywords.begin(), keywords.end(),
                        [&](const QString &k) { return localizedCaseInsensitiveEqual(k, text); })) {
            items << trigger->almanderID().stringValue();
            titles << trigger->displayTitle();
        }
    }
    // After the current key event has been handled.
    QPointer<KMDTextFieldWithAutocomplete> target(field);
    QMetaObject::invokeMethod(
        this,
        [target, items, titles] {
            if (target)
                target->completeWithItemsAndTitles(items, titles);
        },
        Qt::QueuedConnection);
}

void KMDCalendarItemEditorController::textFieldSelectedObject(KMDTextFieldWithAutocomplete *field, const QVariant &item)
{
    if (!field)
        return;
    if (field->tag() == kTitleFieldTag)
        chooseTrigger(item.toString());
    else if (field->tag() == kLocationFieldTag)
        chooseLocationResult(item);
}

void KMDCalendarItemEditorController::chooseTrigger(const QString &identifier)
{
    const AlmanderID id = AlmanderID::AlmanderIDFromString(identifier);
    auto *trigger = id ? dynamic_cast<KMTemplate *>(KMCalCalendarStoreLookups::fetchObjectWithID(defaultStore(), id))
                       : nullptr;
    if (!trigger)
        return;
    const QString title = m_titleField->text();
    const QStringList words = title.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString last = words.isEmpty() ? QString() : words.last();
    if (!last.isEmpty()) {
        for (const QString &keyword : trigger->value(u"keywords").toStringList()) {
            if (!localizedCaseInsensitiveEqual(keyword, last))
                continue;
            const qsizetype at = title.lastIndexOf(last, -1, Qt::CaseInsensitive);
            if (at >= 0) {
                setItemTitle(title.left(at));
                break;
            }
        }
    }
    applyTemplate(trigger);
}

// ---- values ----

void KMDCalendarItemEditorController::setItemTitle(const QString &title)
{
    if (m_titleField && m_titleField->text() != title)
        m_titleField->setText(title);
    change(m_itemTitle, title, &KMDCalendarItemEditorController::itemTitleChanged);
}

void KMDCalendarItemEditorController::setTitleColor(const QColor &color)
{
    change(m_titleColor, color, &KMDCalendarItemEditorController::titleColorChanged);
}
void KMDCalendarItemEditorController::setIcon(const QString &icon)
{
    change(m_icon, icon, &KMDCalendarItemEditorController::iconChanged);
}
void KMDCalendarItemEditorController::setItemColor(const QColor &color)
{
    change(m_itemColor, color, &KMDCalendarItemEditorController::itemColorChanged);
}
void KMDCalendarItemEditorController::setStartDate(const QDateTime &date)
{
    change(m_values.startDate, date, &KMDCalendarItemEditorController::startDateChanged);
}
void KMDCalendarItemEditorController::setEndDate(const QDateTime &date)
{
    change(m_values.endDate, date, &KMDCalendarItemEditorController::endDateChanged);
}
void KMDCalendarItemEditorController::setIsAllDay(bool allDay)
{
    change(m_isAllDay, allDay, &KMDCalendarItemEditorController::isAllDayChanged);
}
void KMDCalendarItemEditorController::setURL(const QString &url)
{
    change(m_URL, url, &KMDCalendarItemEditorController::URLChanged);
}
void KMDCalendarItemEditorController::setNotes(const QTextDocumentFragment &notes)
{
    if (notes.toHtml() == m_values.notes.toHtml())
        return;
    m_values.setNotes(notes);
    emit notesChanged();
}
void KMDCalendarItemEditorController::setNotesAreRichText(bool rich)
{
    change(m_values.notesAreRichText, rich, &KMDCalendarItemEditorController::notesAreRichTextChanged);
}
void KMDCalendarItemEditorController::setTags(const QVariantList &tags)
{
    change(m_values.tags, tags, &KMDCalendarItemEditorController::tagsChanged);
}
void KMDCalendarItemEditorController::setAlarms(const QVariantList &alarms)
{
    change(m_values.alarms, alarms, &KMDCalendarItemEditorController::alarmsChanged);
}
void KMDCalendarItemEditorController::setBusyStatus(int status)
{
    change(m_busyStatus, status, &KMDCalendarItemEditorController::busyStatusChanged);
}
void KMDCalendarItemEditorController::setSensitivity(int sensitivity)
{
    change(m_sensitivity, sensitivity, &KMDCalendarItemEditorController::sensitivityChanged);
}
void KMDCalendarItemEditorController::setHasRecurrence(bool has)
{
    change(m_values.hasRecurrence, has, &KMDCalendarItemEditorController::hasRecurrenceChanged);
}
void KMDCalendarItemEditorController::setRecurrenceReferenceTime(double t)
{
    change(m_recurrenceReferenceTime, t, &KMDCalendarItemEditorController::recurrenceReferenceTimeChanged);
}
void KMDCalendarItemEditorController::setRecurrenceType(int type)
{
    change(m_values.recurrenceType, qint64(type), &KMDCalendarItemEditorController::recurrenceTypeChanged);
}
void KMDCalendarItemEditorController::setRecurrenceInterval(int interval)
{
    change(m_values.recurrenceInterval, quint32(std::max(interval, 0)),
           &KMDCalendarItemEditorController::recurrenceIntervalChanged);
}

QVariant KMDCalendarItemEditorController::recurrenceEnd() const
{
    return m_values.recurrenceEnd ? QVariant::fromValue(*m_values.recurrenceEnd) : QVariant();
}
void KMDCalendarItemEditorController::setRecurrenceEnd(const QVariant &end)
{
    std::optional<KMCalRecurrenceEnd> value;
    if (end.canConvert<KMCalRecurrenceEnd>() && end.isValid() && !end.isNull())
        value = end.value<KMCalRecurrenceEnd>();
    const bool same = (value.has_value() == m_values.recurrenceEnd.has_value()) &&
                      (!value || value->isEqualToRecurrenceEnd(*m_values.recurrenceEnd));
    if (same)
        return;
    m_values.recurrenceEnd = value;
    emit recurrenceEndChanged();
}

QVariant KMDCalendarItemEditorController::recurrenceDaysOfTheWeek() const { return listOf(m_values.recurrenceDaysOfTheWeek); }
void KMDCalendarItemEditorController::setRecurrenceDaysOfTheWeek(const QVariant &days)
{
    change(m_values.recurrenceDaysOfTheWeek, numbersOf(days), &KMDCalendarItemEditorController::recurrenceDaysOfTheWeekChanged);
}
QVariant KMDCalendarItemEditorController::recurrenceDaysOfTheMonth() const { return listOf(m_values.recurrenceDaysOfTheMonth); }
void KMDCalendarItemEditorController::setRecurrenceDaysOfTheMonth(const QVariant &days)
{
    change(m_values.recurrenceDaysOfTheMonth, numbersOf(days), &KMDCalendarItemEditorController::recurrenceDaysOfTheMonthChanged);
}
QVariant KMDCalendarItemEditorController::recurrenceMonthsOfTheYear() const { return listOf(m_values.recurrenceMonthsOfTheYear); }
void KMDCalendarItemEditorController::setRecurrenceMonthsOfTheYear(const QVariant &months)
{
    change(m_values.recurrenceMonthsOfTheYear, numbersOf(months), &KMDCalendarItemEditorController::recurrenceMonthsOfTheYearChanged);
}

QVariant KMDCalendarItemEditorController::nthWeekDaysOfTheMonth() const
{
    if (m_values.nthWeekDaysOfTheMonth.isEmpty())
        return {};
    QVariantList out;
    for (const KMDEditorNthWeekDay &d : m_values.nthWeekDaysOfTheMonth)
        out << QVariantMap{{QStringLiteral("dayOfTheWeek"), d.dayOfTheWeek}, {QStringLiteral("weekNumber"), d.weekNumber}};
    return out;
}
void KMDCalendarItemEditorController::setNthWeekDaysOfTheMonth(const QVariant &days)
{
    QList<KMDEditorNthWeekDay> value;
    for (const QVariant &v : days.toList()) {
        const QVariantMap m = v.toMap();
        value << KMDEditorNthWeekDay{m.value(QStringLiteral("dayOfTheWeek")).toInt(),
                                     m.value(QStringLiteral("weekNumber")).toInt()};
    }
    change(m_values.nthWeekDaysOfTheMonth, value, &KMDCalendarItemEditorController::nthWeekDaysOfTheMonthChanged);
}

// ---- location ----

void KMDCalendarItemEditorController::setLocation(const KMLocation *location)
{
    KMDEditorLocation loaded;
    loaded.setLocation(location);
    setLocationTitle(loaded.locationTitle);
    setLocationDescription(loaded.locationDescription);
    m_location.locationCoordinates = loaded.locationCoordinates;
    m_location.locationObjectID = loaded.locationObjectID;
}

void KMDCalendarItemEditorController::setLocationTitle(const QString &title)
{
    if (title == m_location.locationTitle)
        return;
    m_location.locationTitle = title;
    if (m_locationField && m_locationField->text() != title)
        m_locationField->setText(title);
    if (title.isEmpty())
        updateLocationPlaceholder();
    emit locationTitleChanged();
}

void KMDCalendarItemEditorController::setLocationDescription(const QString &description)
{
    const bool changed = description != m_location.locationDescription;
    m_location.locationDescription = description;
    if (m_addressField)
        m_addressField->setText(description);
    updateLocationPlaceholder();
    updateLocationConstraints();
    if (changed)
        emit locationDescriptionChanged();
}

void KMDCalendarItemEditorController::updateLocationPlaceholder()
{
    if (!m_locationField)
        return;
    const bool titleOnly = m_location.locationTitle.isEmpty() && !m_location.locationDescription.isEmpty();
    m_locationField->setPlaceholderText(titleOnly ? L("Location Title") : L("Location"));
}

void KMDCalendarItemEditorController::updateLocationConstraints()
{
    if (!m_addressField)
        return;
    if (m_location.locationDescription.isEmpty()) {
        m_addressField->hide();
        m_calendarPopUpTop = m_showCalendarPicker ? kCalendarTopWithoutAddress : 0;
    } else {
        m_addressField->show();
        // The pop-up sits below the address line: the distance from the location field down to
        // the address field, plus the gap.
        const int fieldHeight = m_locationField->sizeHint().height();
        const int locationY = 0;
        const int addressY = fieldHeight + 2;
        m_calendarPopUpTop = int((m_showCalendarPicker ? kCalendarTopWithAddress : 0) + double(addressY - locationY));
    }
    layoutLocationBlock();
}

void KMDCalendarItemEditorController::locationTitleTextFieldValueChanged()
{
    const QString text = m_locationField->text();
    if (text != m_location.locationTitle) {
        m_location.locationTitle = text;
        emit locationTitleChanged();
    }
    if (text.isEmpty())
        updateLocationPlaceholder();
}

void KMDCalendarItemEditorController::setPlacesClient(std::unique_ptr<PlacesClient> client) { m_places = std::move(client); }

void KMDCalendarItemEditorController::searchLocation()
{
    if (!m_locationField)
        return;
    const QString text = m_locationField->text();
    if (text.size() <= 2) {
        initLocation();
        return;
    }
    if (m_locationTimer)
        m_locationTimer->invalidate();
    QPointer<KMDCalendarItemEditorController> self(this);
    if (m_recentLocation) {
        const KMDPosition position = *m_recentLocation;
        m_locationTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(m_searchDelay, [self, text, position] {
            if (!self)
                return;
            self->searchContacts(text);
            if (!self->m_places)
                self->m_places = std::make_unique<PlacesClient>(PlacesClient::configFromSettings());
            if (!self->m_places->isAvailable())
                return;
            self->m_places->autocomplete(
                text, position.latitude, position.longitude,
                [self](const QList<PlacesPlace> &places, const std::optional<PlacesError> &error) {
                    if (!self || error || !self->m_locationField)
                        return;
                    QWidget *focus = QApplication::focusWidget();
                    if (focus != self->m_locationField && !(focus && focus == self->m_locationField->parentWidget()))
                        return;
                    QVariantList items;
                    QStringList titles;
                    for (const PlacesPlace &p : places) {
                        items << QVariant::fromValue(p);
                        titles << p.name;
                    }
                    self->m_locationField->completeWithItemsAndTitles(items, titles);
                });
        });
    } else {
        m_locationTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(m_searchDelay, [self, text] {
            if (self)
                self->searchContacts(text);
        });
        initLocation();
    }
}

void KMDCalendarItemEditorController::searchContacts(const QString &text)
{
    const QStringList folders = m_contactFolders ? *m_contactFolders : KMDEditorContactSearch::defaultFolders();
    const KMDEditorContactRows rows = KMDEditorContactSearch::search(text, folders);
    if (rows.accessDenied) {
        KM_LOG_VERBOSE(QStringLiteral("Cannot search contacts - access denied"));
        return;
    }
    QPointer<KMDTextFieldWithAutocomplete> field(m_locationField);
    QMetaObject::invokeMethod(
        this,
        [field, rows] {
            if (field)
                field->completeWithItemsAndTitles(rows.items, rows.titles);
        },
        Qt::QueuedConnection);
}

void KMDCalendarItemEditorController::startPositionSource()
{
    if (m_positionSource)
        return;
    m_positionSource = PositionSource::create();
    if (!m_positionSource)
        return;
    connect(m_positionSource.get(), &PositionSource::positionUpdated, this, [this] {
        if (setCurrentLocation()) {
            m_positionSource->stop();
            m_locationUpdating = false;
            KM_LOG_INFO(QStringLiteral("EditorBaseController: Stopped Updating Location"));
        }
    });
    connect(m_positionSource.get(), &PositionSource::authorisationChanged, this,
            [this](PositionSource::Authorisation status) {
                if (status == PositionSource::Authorisation::Authorized && !m_recentLocation) {
                    m_positionSource->start();
                    KM_LOG_INFO(QStringLiteral("EditorBaseController: Location is starting up"));
                }
            });
}

void KMDCalendarItemEditorController::initLocation()
{
    if (m_recentLocation)
        return;
    startPositionSource();
    if (m_positionSource && m_positionSource->servicesEnabled() &&
        m_positionSource->authorisation() != PositionSource::Authorisation::Denied) {
        if (setCurrentLocation() || m_locationUpdating)
            return;
        m_locationUpdating = true;
        m_positionSource->start();
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Location is starting up"));
    } else {
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Location is disabled"));
    }
}

bool KMDCalendarItemEditorController::setCurrentLocation()
{
    const std::optional<KMDPosition> last = m_positionSource ? m_positionSource->lastKnown() : std::nullopt;
    // Positions stay out of the log.
    if (last && km::Date::now().timeIntervalSince(last->timestamp) < kFreshPositionSeconds) {
        m_recentLocation = last;
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Set Editor Location"));
        QMetaObject::invokeMethod(this, &KMDCalendarItemEditorController::searchLocation, Qt::QueuedConnection);
        return true;
    }
    if (last)
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Could not use recent location"));
    return false;
}

void KMDCalendarItemEditorController::_cleanupLiveLocationSearch()
{
    if (m_locationTimer) {
        m_locationTimer->invalidate();
        m_locationTimer.reset();
    }
    if (m_places)
        m_places->dropPendingAnswers();
    if (m_locationUpdating) {
        if (m_positionSource) {
            m_positionSource->disconnect(this);
            m_positionSource->stop();
        }
        m_locationUpdating = false;
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Stopped Updating Location"));
    }
}

void KMDCalendarItemEditorController::chooseLocationResult(const QVariant &item)
{
    if (item.canConvert<PlacesPlace>() && item.metaType() == QMetaType::fromType<PlacesPlace>()) {
        const PlacesPlace place = item.value<PlacesPlace>();
        if (!m_places)
            m_places = std::make_unique<PlacesClient>(PlacesClient::configFromSettings());
        QPointer<KMDCalendarItemEditorController> self(this);
        // Without a geocoder the details answer gives both kinds their address and position.
        m_places->details(place.reference, [self, place](const PlacesDetails &details,
                                                         const std::optional<PlacesError> &error) {
            if (!self)
                return;
            if (error) {
                KM_LOG_ERROR(QStringLiteral("resolveToPlacemark error: %1").arg(error->description));
                self->setLocationTitle(place.name);
                km::AlertRequest request;
                request.window = self->window();
                request.style = km::AlertStyle::Warning;
                request.message = error->description;
                request.buttons = {L("OK")};
                km::runModalAlert(request);
                return;
            }
            const QString name = place.kind == PlacesPlace::Kind::Establishment ? details.name : place.name;
            self->setLocationTitle(name);
            self->setLocationDescription(QString(details.formattedAddress).replace(QLatin1Char('\n'), QStringLiteral(", ")));
            if (details.coordinates)
                self->m_location.locationCoordinates = {details.coordinates->first, details.coordinates->second};
        });
        return;
    }
    const QVariantMap contact = item.toMap();
    if (contact.isEmpty())
        return;
    // No geocoder here: the coordinates stay as they were.
    setLocationTitle(contact.value(QStringLiteral("title")).toString());
    setLocationDescription(contact.value(QStringLiteral("address")).toString());
}

bool KMDCalendarItemEditorController::_applyEditorLocationToCalendarItemUsingStore(km::ostore::ManagedObject *item,
                                                                                   KMCalCalendarStore *store) const
{
    return m_location.applyToCalendarItem(item, store);
}

bool KMDCalendarItemEditorController::_editorLocationIsSameAsItemLocation(const km::ostore::ObjectList &locations) const
{
    return m_location.isSameAsItemLocation(locations);
}
