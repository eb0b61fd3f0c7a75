/*
 * Lets the user pick tags as tokens, by typing or from a menu, and creates tags that do not exist
 * yet. Tags travel as dictionaries; one with an objectID stands for a stored tag, one without it
 * for typed text. Typed text is first matched to an available tag, then passes
 * tokenFieldShouldAddObjectsAtIndex, which drops unknown ids and saves new titles. The field and
 * m_selectedTags are kept equal through setSelectedTags, with m_loading stopping the echo. Call
 * setAvailableTags first, since the menu, completion and id checks all read that list.
 */
#include "editors/TagChooserController.h"

#include "foundation/NSAlertBlocks.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/TextMatching.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <algorithm>

using km::ostore::ObjectID;

namespace {

const QString kObjectID = QStringLiteral("objectID");
const QString kAlmanderID = QStringLiteral("almanderID");
const QString kTitle = QStringLiteral("title");
const QString kTitleAndIcon = QStringLiteral("titleAndIconString");

// A value that is no map, or has no id, gives a default ObjectID, which callers test with
// isNull().
ObjectID objectIDOf(const QVariant &tag) { return tag.toMap().value(kObjectID).value<ObjectID>(); }

// "title beginswith[cd] prefix"
bool titleBeginsWith(const QVariant &tag, const QString &prefix)
{
    // Both sides are folded, so "em" matches "Émile".
    const int options = km::pred::CaseInsensitive | km::pred::DiacriticInsensitive;
    return km::pred::foldString(tag.toMap().value(kTitle).toString(), options).startsWith(km::pred::foldString(prefix, options));
}

} // namespace

TagChooserController::TagChooserController(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("TagChooserController"));
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(10, 4, 10, 4);
    m_tagField = new TokenField(view);
    m_tagField->setObjectName(QStringLiteral("tagField"));
    m_tagField->setDelegate(this);
    m_tagField->setPlaceholderString(KMLocalizedString(QStringLiteral("Add Tags")));
    layout->addWidget(m_tagField, 1);
    m_tagMenuButton = new QToolButton(view);
    m_tagMenuButton->setObjectName(QStringLiteral("tagMenuButton"));
    m_tagMenuButton->setArrowType(Qt::DownArrow);
    m_tagMenuButton->setCheckable(true);
    m_tagMenuButton->setAutoRaise(true);
    layout->addWidget(m_tagMenuButton, 0, Qt::AlignTop);
    connect(m_tagMenuButton, &QToolButton::clicked, this, [this] { showTagMenu(m_tagMenuButton); });
    // The field's value is bound to selectedTags.
    connect(m_tagField, &TokenField::tokensChanged, this, [this] {
        if (!m_loading)
            setSelectedTags(m_tagField->objectValue());
    });
    setView(view);
    awakeFromNib();
}

TagChooserController::~TagChooserController()
{
    // The field may outlive the pane in the editor's window (and may be gone already).
    if (QWidget *v = view())
        for (TokenField *field : v->findChildren<TokenField *>())
            field->setDelegate(nullptr);
}

// Copies what the pane needs into plain values, so that no entry holds the tag pointer. A null tag
// gives an empty map.
QVariantMap TagChooserController::DictionaryForTag(const KMTag *tag)
{
    if (!tag)
        return {};
    const QString icon = tag->value(u"icon").toString();
    return {
        {kObjectID, QVariant::fromValue(tag->objectID())},
        {kAlmanderID, AlmanderID::AlmanderIDFromObject(tag).stringValue()},
        {kTitleAndIcon, tag->titleWithIcon()},
        {kTitle, tag->localizedTitle()},
        {QStringLiteral("color"), QVariant::fromValue(tag->color())},
        {QStringLiteral("icon"), icon.isNull() ? QStringLiteral("") : icon},
    };
}

// Replaces the whole list and skips null pointers. The sort is stable, so tags with equal titles
// keep the order they came in. The selection is not touched.
void TagChooserController::setAvailableTags(const QList<KMTag *> &tags)
{
    QList<KMTag *> sorted;
    for (KMTag *tag : tags)
        if (tag)
            sorted << tag;
    // By the localized title on both sides: a stored title against a localized one is no ordering
    // once "No Tag" is translated.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KMTag *a, const KMTag *b) {
        return km::pred::caseInsensitiveCompare(a->localizedTitle(), b->localizedTitle()) < 0;
    });
    m_availableTags.clear();
    for (const KMTag *tag : std::as_const(sorted))
        m_availableTags << DictionaryForTag(tag);
}

qsizetype TagChooserController::indexOfTagInAvailableTags(const QVariantMap &tag) const
{
    // Tags are matched by id alone, so a changed title or color does not matter; a dictionary
    // without an id is never found.
    const ObjectID id = tag.value(kObjectID).value<ObjectID>();
    if (id.isNull())
        return kNotFound;
    for (qsizetype i = 0; i < m_availableTags.size(); ++i)
        if (objectIDOf(m_availableTags[i]) == id)
            return i;
    return kNotFound;
}

// Reads the tokens in the field rather than m_selectedTags. With A, B and C available and B in the
// field, the result is A and C, in the order of the available list.
QVariantList TagChooserController::unusedTags() const
{
    QSet<ObjectID> used;
    for (const QVariant &token : m_tagField->objectValue())
        if (const ObjectID id = objectIDOf(token); !id.isNull())
            used.insert(id);
    QVariantList unused;
    for (const QVariant &tag : m_availableTags)
        if (!used.contains(objectIDOf(tag)))
            unused << tag;
    return unused;
}

void TagChooserController::setSelectedTags(const QVariantList &tags)
{
    // Ends the round trip between field and property. After an edit in the field, its value
    // already equals tags, so only the signal is sent; after a menu choice the field differs and
    // is written under m_loading.
    if (tags == m_selectedTags)
        return;
    m_selectedTags = tags;
    if (m_tagField->objectValue() != tags) {
        m_loading = true;
        m_tagField->setObjectValue(tags);
        m_loading = false;
    }
    emit selectedTagsChanged();
}

QWidget *TagChooserController::initialFirstResponder() const { return m_tagField->editLine(); }

void TagChooserController::viewBecameActive()
{
    // The base takes the focus into the field when asked.
    SubEditorViewController::viewBecameActive();
}

// Builds a new menu at each call, since the unused tags change with the field. The returned menu
// lasts until the next call, which deletes it.
QMenu *TagChooserController::showTagMenu(QWidget *sender, bool exec)
{
    // The button is checkable and a click toggles it, so it is reset here.
    m_tagMenuButton->setChecked(false);
    m_tagMenuButton->setFocus(Qt::OtherFocusReason);
    delete m_tagMenu;
    m_tagMenu = new QMenu(m_tagMenuButton);
    m_tagMenu->setObjectName(QStringLiteral("tagMenu"));
    for (const QVariant &value : unusedTags()) {
        const QVariantMap tag = value.toMap();
        // A tag added by createTag has no titleAndIconString entry, so its plain title is shown.
        const QString title = tag.contains(kTitleAndIcon) ? tag.value(kTitleAndIcon).toString() : tag.value(kTitle).toString();
        // Titles are plain text: an ampersand is no mnemonic.
        QAction *item = m_tagMenu->addAction(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(tag);
    }
    // This placeholder is disabled and carries no data, so _tagSelectedFromMenu would add nothing
    // for it.
    if (m_tagMenu->isEmpty())
        m_tagMenu->addAction(KMLocalizedString(QStringLiteral("None")))->setEnabled(false);
    connect(m_tagMenu, &QMenu::triggered, this, &TagChooserController::_tagSelectedFromMenu);
    if (exec) {
        QWidget *at = sender ? sender : m_tagMenuButton;
        // popup() returns at once; the choice arrives later through the triggered signal.
        m_tagMenu->popup(at->mapToGlobal(QPoint(0, at->height())));
    }
    return m_tagMenu;
}

void TagChooserController::_tagSelectedFromMenu(QAction *item)
{
    if (item && item->data().metaType().id() == QMetaType::QVariantMap) {
        // Appends to the field's current tokens and lets setSelectedTags write the longer list
        // back.
        QVariantList tags = m_tagField->objectValue();
        tags << item->data();
        setSelectedTags(tags);
    }
    m_tagField->setFocus(Qt::OtherFocusReason);
}

std::optional<QStringList> TagChooserController::tokenFieldCompletionsForSubstring(TokenField *, const QString &substring,
                                                                                   int, int *)
{
    // The typed text is not among the field's values yet: the candidates are the unused tags.
    QStringList titles;
    // Returns an empty list, not nullopt, when nothing matches.
    for (const QVariant &tag : unusedTags())
        if (titleBeginsWith(tag, substring))
            titles << tag.toMap().value(kTitle).toString();
    return titles;
}

// Turns typed text into a token value. The first available tag whose title begins with the text
// wins, so "wor" can become the dictionary of "Work". Otherwise the map holds only the title, and
// the missing id later leads to createTag.
QVariant TagChooserController::tokenFieldRepresentedObjectForEditingString(TokenField *, const QString &text)
{
    for (const QVariant &tag : std::as_const(m_availableTags))
        if (titleBeginsWith(tag, text))
            return tag;
    return QVariantMap{{kTitle, text}};
}

std::optional<QString> TagChooserController::tokenFieldDisplayStringForRepresentedObject(TokenField *, const QVariant &object)
{
    if (object.metaType().id() == QMetaType::QVariantMap)
        return object.toMap().value(kTitle).toString();
    return object.toString();
}

// Decides which tokens may enter the field. An object with an id is kept only if that tag is still
// available. One without an id is created first; a value that is no map has no title, so createTag
// refuses it and it is dropped.
QVariantList TagChooserController::tokenFieldShouldAddObjectsAtIndex(TokenField *, const QVariantList &objects, int)
{
    QVariantList kept;
    for (const QVariant &object : objects) {
        QVariantMap tag = object.toMap();
        if (tag.contains(kObjectID)) {
            if (indexOfTagInAvailableTags(tag) != kNotFound)
                kept << object;
            continue;
        }
        // On success tag has gained its id, so the completed map is kept instead of the original
        // object. Adding it to the available tags lets later id checks find it and the menu offer
        // it once its token is removed.
        if (createTag(tag)) {
            insertIntoAvailableTags(tag);
            kept << tag;
        }
    }
    return kept;
}

// Saves a new black tag with the given title and completes the dictionary. The dictionary is
// changed only on success. A blank title returns false without a log entry or an alert.
bool TagChooserController::createTag(QVariantMap &tag)
{
    const QString title = tag.value(kTitle).toString();
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    if (title.trimmed().isEmpty() || !defaultStore)
        return false;
    // Saved on its own: the default context may hold the user's other unsaved edits.
    ObjectID created;
    km::Error error;
    // The call waits for the block, which the captured references to created and error depend on.
    defaultStore->performBlockAndWait([&](KMCalCalendarStore *store) {
        auto *newTag = dynamic_cast<KMTag *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMTag")));
        if (!newTag)
            return;
        newTag->setTitle(title);
        newTag->setColor(km::Color::blackColor());
        error = store->saveChanges();
        // The id is taken only after a successful save, because an unsaved object's id may be
        // temporary; the check below refuses such an id.
        if (!error)
            created = newTag->objectID();
    });
    // Only the id leaves the block. The tag is fetched again through the default store, and a
    // failed lookup counts as a failed save.
    const KMTag *copy = created.isNull() || created.isTemporary() ? nullptr : dynamic_cast<KMTag *>(defaultStore->objectWithID(created));
    if (!copy) {
        KM_LOG_ERROR(QStringLiteral("The new tag could not be saved: %1").arg(error.toString()));
        // The alert appears once in the life of the pane; later failures are only logged.
        if (!m_toldFailure) {
            m_toldFailure = true;
            km::AlertRequest request;
            request.window = view() ? view()->window() : nullptr;
            request.message = KMLocalizedString(QStringLiteral("The tag could not be created."));
            request.informativeText = error.localizedDescription();
            request.buttons = {KMLocalizedString(QStringLiteral("OK"))};
            km::alertPrompter()->present(request, [](int) {});
        }
        return false;
    }
    tag.insert(kTitle, copy->localizedTitle());
    // With this id the token counts as an existing tag, so passing it through
    // tokenFieldShouldAddObjectsAtIndex again does not create a second one.
    tag.insert(kObjectID, QVariant::fromValue(copy->objectID()));
    tag.insert(kAlmanderID, AlmanderID::AlmanderIDFromObject(copy).stringValue());
    return true;
}

void TagChooserController::insertIntoAvailableTags(const QVariantMap &tag)
{
    const QString title = tag.value(kTitle).toString();
    const auto at = std::lower_bound(m_availableTags.begin(), m_availableTags.end(), title,
                                     [](const QVariant &a, const QString &t) { return a.toMap().value(kTitle).toString() < t; });
    m_availableTags.insert(at, tag);
}
