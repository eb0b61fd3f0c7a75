// The item editors' templates: the template menu, a chosen template applied, and what events and
// tasks take alike from a template.
#include "editors/KMDCalendarItemEditorController.h"

#include "editors/TagChooserController.h"
#include "model/KMLocation.h"
#include "model/KMTag.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QAction>
#include <QMenu>
#include <QTextDocumentFragment>

// Each action carries the template's identifier instead of its pointer. templateSelected fetches
// the object again when the entry is chosen, so the menu doesn't depend on the template objects
// staying alive.
void KMDCalendarItemEditorController::fillTemplatesMenu(const QList<KMTemplate *> &templates, const QString &emptyTitle)
{
    QMenu *menu = templateMenu();
    if (!menu)
        return;
    // QMenu deletes the actions it owns here, and their connections go with them, so the item
    // pointer captured below is not used after its action is gone.
    menu->clear();
    for (KMTemplate *t : templates) {
        QAction *item = menu->addAction(t->displayTitle());
        item->setData(QVariant::fromValue(AlmanderID::AlmanderIDFromObject(t)));
        connect(item, &QAction::triggered, this, [this, item] { templateSelected(item); });
    }
    // The disabled entry shows that there are no templates. It also keeps the menu from being
    // empty, which would make showTemplatesMenu return without opening it.
    if (menu->isEmpty())
        menu->addAction(emptyTitle)->setEnabled(false);
}

// Values the template lacks, and empty texts, leave the editor's own values alone. The title is
// joined to what is there, while location, notes, icon, colour and sensitivity replace it.
void KMDCalendarItemEditorController::applyCommonTemplateProperties(const KMTemplate *templ, const TemplateProperties &p,
                                                                    TemplateTitle currentTitle)
{
    if (p.title && !p.title->isEmpty()) {
        // A title the user typed is kept in front: "Lunch" with the template title "Call" becomes
        // "Lunch Call". An empty title, the same title or the template's own name is replaced.
        // With Trimmed, a title made only of spaces counts as empty.
        const QString current = currentTitle == TemplateTitle::Trimmed ? itemTitle().trimmed() : itemTitle();
        if (current.isEmpty() || current == *p.title || current == templ->title())
            setItemTitle(*p.title);
        else
            setItemTitle(QStringLiteral("%1 %2").arg(current, *p.title));
    }
    // The location title decides for the whole group. The three values change together, so the
    // address and coordinates of an earlier place don't stay beside a new title.
    if (!p.locationTitle().isEmpty()) {
        setLocationTitle(p.locationTitle());
        setLocationDescription(p.locationAddress());
        const TemplateProperties::Coordinate c = p.locationCoordinates();
        setLocationCoordinates(KMLocation::Coordinates{c.latitude, c.longitude});
    }
    if (p.notes && !p.notes->isEmpty()) {
        // Template notes are plain text. The flag has to be off as well, because rawNotesString
        // goes by it when it chooses between HTML and plain text for the store.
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
    // An identifier that no longer leads to an object, or leads to one of another type, gives null
    // from the cast and the choice is ignored.
    if (auto *t = dynamic_cast<KMTemplate *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, item->data().value<AlmanderID>())))
        applyTemplate(t);
}

void KMDCalendarItemEditorController::showTemplatesMenu(QWidget *sender)
{
    // The menu is rebuilt on each opening, and only then checked, so the test sees its present
    // entries.
    rebuildTemplatesMenu();
    if (!m_templateMenu || m_templateMenu->isEmpty())
        return;
    // The point (0, height) is the anchor's lower left corner, so the menu opens just beneath it.
    QWidget *anchor = sender ? sender : m_templateButton.data();
    m_templateMenu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Only adds tags and removes none. A title for which no tag is found is kept as a bare title,
// which tagSetFetchUsingStore resolves when the item is saved.
void KMDCalendarItemEditorController::addTemplateTags(const TemplateProperties &p, KMCalCalendarStore *store)
{
    if (!p.tags)
        return;
    QVariantList tags = this->tags();
    for (const QString &title : *p.tags) {
        if (title.trimmed().isEmpty())
            continue;
        QVariantMap dictionary;
        if (const KMTag *tag = KMTag::tagNamed(title, false, store))
            dictionary = TagChooserController::DictionaryForTag(tag);
        else
            dictionary = {{QStringLiteral("title"), title}};
        // A tag with an identifier is matched by that alone. One without is matched by title,
        // ignoring case, and only against entries that have no identifier either: "work" is not
        // added beside a bare "Work". The list grows during the loop, so a title repeated in the
        // template is caught too.
        const QString id = dictionary.value(QStringLiteral("almanderID")).toString();
        const bool present = std::any_of(tags.begin(), tags.end(), [&](const QVariant &v) {
            const QVariantMap m = v.toMap();
            if (!id.isEmpty())
                return m.value(QStringLiteral("almanderID")).toString() == id;
            return !m.contains(QStringLiteral("almanderID")) &&
                   m.value(QStringLiteral("title")).toString().compare(title, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            tags << dictionary;
    }
    setTags(tags);
}
