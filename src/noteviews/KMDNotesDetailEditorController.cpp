/*
 * Moves a note's values between the owner and the editing widgets: setters fill the members,
 * refreshFields() copies them into the fields, and edits come back into the members through signal
 * handlers. Those handlers end in setDirty(), which the note editor turns into a delayed save.
 * Filling the fields must not look like an edit, so the title listens only for typing and the date
 * controls are muted by m_refreshing. Tags exist both as tokens in the field and as m_fieldTags;
 * the token field asks this class for completions, for the tag behind typed text and for the
 * tokens to accept. New tags are written to the store from here.
 */
#include "noteviews/KMDNotesDetailEditorController.h"

#include "filters/KMGroupManager.h"
#include "filters/KMGroupMenuItemController.h"
#include "intermediary/BXTag.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"

#include <QKeyEvent>
#include <algorithm>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QToolButton>

KMDNotesDetailEditorController::KMDNotesDetailEditorController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KMDNotesDetailEditorController"));
    auto *layout = new QFormLayout(this);
    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(KMLocalizedString(QStringLiteral("Title")));
    layout->addRow(m_titleField);

    m_iconLabel = new QToolButton(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    connect(m_iconLabel, &QToolButton::clicked, this, [this] { iconSelector(); });
    layout->addRow(KMLocalizedString(QStringLiteral("Icon")), m_iconLabel);

    m_projectPopup = new QToolButton(this);
    m_projectPopup->setObjectName(QStringLiteral("projectPopup"));
    m_projectPopup->setPopupMode(QToolButton::InstantPopup);
    m_projectMenu = new QMenu(m_projectPopup);
    m_projectPopup->setMenu(m_projectMenu);
    layout->addRow(KMLocalizedString(QStringLiteral("Notebook")), m_projectPopup);

    m_pinnedCheck = new QCheckBox(KMLocalizedString(QStringLiteral("Pin to calendar")), this);
    m_pinnedCheck->setObjectName(QStringLiteral("pinnedCheck"));
    m_dateToPin = new QDateTimeEdit(this);
    m_dateToPin->setObjectName(QStringLiteral("dateToPin"));
    m_dateToPin->setCalendarPopup(true);
    // The day and time as the item editors write them.
    m_dateToPin->setDisplayFormat(QStringLiteral("M/d/yyyy h:mm AP"));
    layout->addRow(m_pinnedCheck);
    layout->addRow(m_dateToPin);
    connect(m_pinnedCheck, &QCheckBox::toggled, this, [this] { pinnedControlsChanged(); });
    connect(m_dateToPin, &QDateTimeEdit::dateTimeChanged, this, [this] { pinnedControlsChanged(); });

    m_tokenField = new TokenField(this);
    m_tokenField->setObjectName(QStringLiteral("tokenField"));
    m_tokenField->setPlaceholderString(KMLocalizedString(QStringLiteral("Add Tag")));
    m_tokenField->setDelegate(this);
    connect(m_tokenField, &TokenField::tokensChanged, this, [this] { tokensEdited(); });
    m_tagListButton = new QToolButton(this);
    m_tagListButton->setObjectName(QStringLiteral("tagListButton"));
    m_tagListButton->setText(QStringLiteral("▾"));
    connect(m_tagListButton, &QToolButton::clicked, this, [this] {
        // Taken before the menu runs because an action carries only an index, and tagMenu()
        // numbers this same list from 0. The None entry carries no data; an invalid QVariant would
        // read as 0, the first tag, hence the isValid() test.
        const BXTagList offered = tagsNotInField();
        std::unique_ptr<QMenu> menu = tagMenu();
        if (QAction *chosen = menu->exec(m_tagListButton->mapToGlobal(m_tagListButton->rect().bottomLeft())))
            if (const int i = chosen->data().toInt(); chosen->data().isValid() && i >= 0 && i < offered.size())
                tagSelectedFromMenu(offered.at(i));
    });
    auto *tagRow = new QHBoxLayout;
    tagRow->addWidget(m_tokenField, 1);
    tagRow->addWidget(m_tagListButton);
    layout->addRow(KMLocalizedString(QStringLiteral("Tags")), tagRow);

    // The darker panel colour of the palette.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::AlternateBase));
    setPalette(p);
    setMinimumWidth(220);
    // textEdited is emitted for typing but not for setText(), so refreshFields() can fill the
    // title without marking the pane dirty.
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text == m_name)
            return;
        setName(text);
        setDirty(true);
    });
    // Puts the empty state on screen: no icon, an unticked box and a disabled date field. The
    // signals are already connected, but showPinnedDate() mutes its own controls, so the new pane
    // is not dirty.
    showIcon();
    showPinnedDate();
}

KMDNotesDetailEditorController::~KMDNotesDetailEditorController()
{
    // The field reports nothing while the pane goes.
    m_tokenField->setDelegate(nullptr);
    disconnect(m_tokenField, nullptr, this, nullptr);
    // The QPointer reads null when the popover has already gone, so it is not deleted twice.
    if (m_emojiPickerPopover)
        delete m_emojiPickerPopover.data();
}

// Changes neither the title field nor dirty: the field follows at the next refreshFields(), and
// the typing handler marks the pane itself. A pane that is its own window gets no window title
// here.
void KMDNotesDetailEditorController::setName(const QString &name)
{
    m_name = name;
    if (QWidget *w = window(); w && w != this)
        w->setWindowTitle(name);
}

void KMDNotesDetailEditorController::setIcon(std::optional<QString> icon)
{
    // An empty string becomes nullopt, so "no icon" has one form and compares equal to a note
    // whose stored icon is null.
    if (icon && icon->isEmpty())
        icon.reset();
    m_icon = std::move(icon);
    showIcon();
}

void KMDNotesDetailEditorController::setPinnedDate(std::optional<km::Date> date)
{
    m_pinnedDate = date;
    setDirty(true);
}

void KMDNotesDetailEditorController::setDirty(bool dirty)
{
    m_dirty = dirty;
    emit dirtyChanged(dirty);
}

void KMDNotesDetailEditorController::showIcon()
{
    m_iconLabel->setText(m_icon ? *m_icon : KMLocalizedString(QStringLiteral("(No Icon)")));
}

void KMDNotesDetailEditorController::showPinnedDate()
{
    // Setting the controls emits their change signals. Unmuted, ticking the box would run
    // pinnedControlsChanged() while the date field still holds its former value, and that value
    // would replace m_pinnedDate before it is shown.
    m_refreshing = true;
    m_pinnedCheck->setChecked(bool(m_pinnedDate));
    m_dateToPin->setEnabled(bool(m_pinnedDate));
    if (m_pinnedDate)
        m_dateToPin->setDateTime(m_pinnedDate->toQDateTime().toLocalTime());
    m_refreshing = false;
}

void KMDNotesDetailEditorController::pinnedControlsChanged()
{
    if (m_refreshing)
        return;
    // Unticking clears the pinned date but leaves the date field's value in place, so ticking
    // again pins the note to the same moment.
    m_dateToPin->setEnabled(m_pinnedCheck->isChecked());
    setPinnedDate(m_pinnedCheck->isChecked() ? std::optional<km::Date>(km::Date::fromQDateTime(m_dateToPin->dateTime()))
                                             : std::nullopt);
}

// Built on first use with the notebook known at that time. A later setNotebook() reaches the menu
// only through showNotebook(), which selects the entry again.
KMGroupMenuItemController *KMDNotesDetailEditorController::notebookMenuItemController()
{
    if (!m_notebookMenuItemController) {
        m_notebookMenuItemController = new KMGroupMenuItemController(
            m_projectMenu, m_notebook.value_or(AlmanderID()),
            m_notebook ? m_notebook->projectCalendarID() : km::ostore::ObjectID(), this);
        m_notebookMenuItemController->setGroupList(KMGroupManager::sharedManager()->projectGroupsForNotesShowAll(true));
        m_notebookMenuItemController->setDelegate(this);
        m_notebookMenuItemController->setIncludeNoneOption(true);
        m_notebookMenuItemController->setIdentifier(QStringLiteral("ProjectPopupKey"));
    }
    return m_notebookMenuItemController;
}

void KMDNotesDetailEditorController::showNotebook()
{
    KMGroupMenuItemController *menu = notebookMenuItemController();
    menu->selectItemWithAlmanderIDInCalendarID(m_notebook.value_or(AlmanderID()),
                                               m_notebook ? m_notebook->projectCalendarID() : km::ostore::ObjectID());
    menu->updateMenu();
    // Read after updateMenu(), so the button's text comes from the current entries. The first
    // entry is the fallback, both without a notebook and when no entry carries the selected tag.
    const QList<QAction *> actions = m_projectMenu->actions();
    QAction *shown = actions.isEmpty() ? nullptr : actions.first();
    if (m_notebook) {
        const qint64 tag = menu->tagOfSelectedItem();
        for (QAction *a : actions)
            if (KMGroupMenuItemController::tagOfAction(a) == tag)
                shown = a;
    }
    m_projectPopup->setText(shown ? shown->text() : QString());
}

void KMDNotesDetailEditorController::refreshFields()
{
    showIcon();
    m_titleField->setText(m_name);
    // nullopt means setTags() was never called, and the field is then left as it is. Otherwise the
    // tags given there replace the field's, including tags the user has added since.
    if (m_originalTags) {
        m_fieldTags = *m_originalTags;
        showTags();
    }
    showNotebook();
    showPinnedDate();
    if (QWidget *w = window(); w && w != this)
        w->setWindowTitle(m_name);
    // Must stay last: it also clears the dirty mark that the owner's setPinnedDate() or any step
    // above has set.
    setDirty(false);
}

void KMDNotesDetailEditorController::iconSelector()
{
    m_emojiPickerPopover = KMEmojiKeyboardView::emojiPickerPopoverWithDelegateAtRectOfView(this, m_iconLabel->rect(), m_iconLabel);
}

// An empty emoji removes the icon. Picking the icon already shown changes nothing and leaves dirty
// alone, but the picker closes in both cases; backspace, in contrast, removes the icon and keeps
// the picker open.
void KMDNotesDetailEditorController::emojiKeyDidUseEmoji(const QString &emoji)
{
    const std::optional<QString> chosen = emoji.isEmpty() ? std::nullopt : std::optional<QString>(emoji);
    if (chosen != m_icon) {
        setIcon(chosen);
        setDirty(true);
    }
    emojiKeyDidClose();
}

void KMDNotesDetailEditorController::emojiKeyBoardViewDidPressBackSpace()
{
    if (!m_icon)
        return;
    setIcon(std::nullopt);
    setDirty(true);
}

void KMDNotesDetailEditorController::emojiKeyDidClose()
{
    if (Popover *popover = m_emojiPickerPopover.data()) {
        // Cleared before close(), so that a report of the closing which comes back into this
        // method finds no popover and ends.
        m_emojiPickerPopover.clear();
        popover->close();
        // Later: the close is reported from inside the popover.
        popover->deleteLater();
    }
}

void KMDNotesDetailEditorController::groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(
    KMGroupMenuItemController *, const AlmanderID &identifier, const km::ostore::ObjectID &)
{
    // dirtyChanged goes out before m_notebook changes. The note editor only restarts a timer on it
    // and reads the notebook at the save; a listener that reads notebook() inside the signal would
    // still get the former one.
    setDirty(true);
    m_notebook = identifier.isNull() ? std::nullopt : std::optional<AlmanderID>(identifier);
    showNotebook();
}

namespace {
// A token that holds something else yields a null pointer, which the callers test for.
std::shared_ptr<BXTag> tagOfToken(const QVariant &token) { return token.value<std::shared_ptr<BXTag>>(); }
} // namespace

void KMDNotesDetailEditorController::showTags()
{
    QVariantList tokens;
    for (const auto &tag : std::as_const(m_fieldTags))
        tokens << QVariant::fromValue(tag);
    m_tokenField->setObjectValue(tokens);
}

void KMDNotesDetailEditorController::tokensEdited()
{
    BXTagList tags;
    for (const QVariant &token : m_tokenField->objectValue())
        if (auto tag = tagOfToken(token))
            tags << tag;
    // Rebuilt from the tokens in field order. The order matters to completionsForSubstring(),
    // which offers the last tag first.
    m_fieldTags = tags;
    setDirty(true);
}

const BXTagList &KMDNotesDetailEditorController::availableTags()
{
    if (!m_available) {
        BXTagList tags;
        km::ostore::FetchRequest request(QStringLiteral("KMTag"));
        for (const km::ostore::ObjectRef<> &tag : KMCalCalendarStore::defaultCalendarStore()->objectsForFetchRequest(request))
            if (auto snapshot = BXTag::initWithKMTag(tag.get()))
                tags << snapshot;
        // Compares by character code, so capitals come before small letters: "Zoo" sorts ahead of
        // "apple". Tags of equal title keep the order in which they were fetched.
        std::stable_sort(tags.begin(), tags.end(), [](const auto &a, const auto &b) {
            return QString::compare(a->title(), b->title(), Qt::CaseSensitive) < 0;
        });
        m_available = tags;
    }
    return *m_available;
}

BXTagList KMDNotesDetailEditorController::tagsNotInField()
{
    BXTagList left = availableTags();
    for (const auto &tag : std::as_const(m_fieldTags)) {
        // Matched by identifier, since the field's tags and the available ones can be separate
        // snapshots of one stored tag. The search works on a copy, so m_available stays complete.
        const auto same = std::find_if(left.begin(), left.end(),
                                       [&](const auto &t) { return t->almanderID() == tag->almanderID(); });
        if (same != left.end())
            left.erase(same);
    }
    return left;
}

std::unique_ptr<QMenu> KMDNotesDetailEditorController::tagMenu()
{
    auto menu = std::make_unique<QMenu>();
    const BXTagList offered = tagsNotInField();
    for (int i = 0; i < offered.size(); ++i)
        menu->addAction(offered.at(i)->titleWithIcon())->setData(i);
    if (menu->actions().isEmpty())
        menu->addAction(KMLocalizedString(QStringLiteral("None")))->setEnabled(false);
    return menu;
}

void KMDNotesDetailEditorController::tagSelectedFromMenu(const std::shared_ptr<BXTag> &tag)
{
    if (!tag)
        return;
    // Text being typed becomes its tag first.
    m_tokenField->tokenizeEditText();
    // Appended only after the typed text is committed: a tokensChanged from that step rebuilds
    // m_fieldTags from the field, which does not hold the chosen tag yet and would drop it.
    m_fieldTags << tag;
    showTags();
    m_tokenField->setFocus();
    setDirty(true);
}

namespace {
bool titleBeginsWith(const QString &title, const QString &prefix)
{
    static const km::pred::Predicate predicate = km::pred::Predicate::parse(u"title beginswith[cd] %@", {QVariant(QStringLiteral("\x01"))});
    (void)predicate;
    // The typed text is passed as an argument, not pasted into the format, so quotes or operators
    // in it do not become part of the expression. With [cd], "eco" matches "École".
    const km::pred::Predicate p = km::pred::Predicate::parse(u"title beginswith[cd] %@", {QVariant(prefix)});
    return p.evaluate(QVariantMap{{QStringLiteral("title"), title}});
}
} // namespace

std::shared_ptr<BXTag> KMDNotesDetailEditorController::representedObjectForEditingString(const QString &text)
{
    // The list is sorted, so the earlier title wins: with "Wood" and "Work" available, typing "wo"
    // gives "Wood".
    for (const auto &tag : availableTags())
        if (titleBeginsWith(tag->title(), text))
            return tag;
    // A random colour and no identifier yet: stored when added.
    return BXTag::initWithTitle(text);
}

QStringList KMDNotesDetailEditorController::completionsForSubstring(const QString &substring)
{
    // last() below needs at least one element, so an empty field has no completions.
    if (m_fieldTags.isEmpty())
        return {};
    BXTagList candidates{m_fieldTags.last()};
    candidates << tagsNotInField();
    QStringList titles;
    for (const auto &tag : std::as_const(candidates))
        if (titleBeginsWith(tag->title(), substring))
            titles << tag->title();
    return titles;
}

BXTagList KMDNotesDetailEditorController::shouldAddObjects(const BXTagList &tags)
{
    BXTagList added;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // Called for its effect: it fills m_available, which is dereferenced below.
    availableTags();
    for (const auto &tag : tags) {
        // A null or temporary identifier marks a tag that exists only in memory, as
        // representedObjectForEditingString() makes for unknown text.
        if (tag->almanderID().isNull() || tag->almanderID().isTemporaryID()) {
            km::ostore::ObjectRef<> stored = store->managedObjectContext()->insert(QStringLiteral("KMTag"));
            stored->setValue(u"title", tag->title());
            stored->setValue(u"color", QVariant::fromValue(tag->color()));
            if (const km::Error error = store->saveChanges())
                KM_LOG_ERROR(QStringLiteral("[KMDNotesDetailEditorController tag] save failed: %1").arg(error.toString()));
            // Taken after the save so that it can carry the stored identifier, by which the note
            // editor later finds the tag. A failed save is only logged, and the tag is still
            // added.
            auto snapshot = BXTag::initWithKMTag(stored.get());
            const auto same = std::find_if(m_available->begin(), m_available->end(),
                                           [&](const auto &t) { return t->title() == tag->title(); });
            if (same != m_available->end())
                *same = snapshot;
            added << snapshot;
            continue;
        }
        if (std::any_of(m_available->begin(), m_available->end(), [&](const auto &t) { return t->title() == tag->title(); }))
            added << tag;
    }
    setDirty(true);
    return added;
}

void KMDNotesDetailEditorController::commitTypedTag() { m_tokenField->tokenizeEditText(); }

std::optional<QStringList> KMDNotesDetailEditorController::tokenFieldCompletionsForSubstring(TokenField *, const QString &substring,
                                                                                             int, int *)
{
    const QStringList titles = completionsForSubstring(substring);
    // nullopt, not an empty list, tells the field that there is nothing to offer.
    if (titles.isEmpty())
        return std::nullopt;
    return titles;
}

QVariant KMDNotesDetailEditorController::tokenFieldRepresentedObjectForEditingString(TokenField *, const QString &text)
{
    return QVariant::fromValue(representedObjectForEditingString(text));
}

std::optional<QString> KMDNotesDetailEditorController::tokenFieldDisplayStringForRepresentedObject(TokenField *,
                                                                                                  const QVariant &object)
{
    // The token shows the icon with the title, while completions and matching use the bare title.
    if (const auto tag = tagOfToken(object))
        return tag->titleWithIcon();
    return std::nullopt;
}

QVariantList KMDNotesDetailEditorController::tokenFieldShouldAddObjectsAtIndex(TokenField *, const QVariantList &objects, int)
{
    BXTagList tags;
    for (const QVariant &object : objects)
        if (auto tag = tagOfToken(object))
            tags << tag;
    // The result stands in for the tokens passed in: a new tag comes back as its stored snapshot,
    // and a refused one is missing.
    QVariantList added;
    for (const auto &tag : shouldAddObjects(tags))
        added << QVariant::fromValue(tag);
    return added;
}
