/*
 * Lets the user choose the font, text size and default project for notes and writes each choice to
 * the shared defaults. viewWillAppear reloads the stored values and has the base class rebuild the
 * project menu, which calls back into _getDefaultProjectAndSyncAccount to resolve the stored URIs.
 * A choice in that menu returns through the group menu delegate method. The two default project
 * identifiers inherited from the base class carry the current choice between these calls.
 */
#include "preferences/NotePreferencesViewController.h"

#include "filters/KMGroupManager.h"
#include "model/KMCalCalendar.h"
#include "model/KMProject.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>
#include <algorithm>

namespace {
// Two null identifiers count as the same calendar, without relying on how the identifier type
// compares nulls.
bool sameCalendar(const km::ostore::ObjectID &a, const km::ostore::ObjectID &b)
{
    return (a.isNull() && b.isNull()) || a == b;
}
} // namespace

NotePreferencesViewController::NotePreferencesViewController(QWidget *parent) : ProjectPreferencesPane(parent)
{
    setObjectName(QStringLiteral("NotePreferences"));
    fontMenuButton = new QPushButton(this);
    fontMenuButton->setObjectName(QStringLiteral("fontMenuButton"));
    auto *menu = new QMenu(KMLocalizedString(QStringLiteral("Typeface")), fontMenuButton);
    // The title goes back to the untranslated word because menuNeedsUpdate compares it with that
    // literal; a translated title would leave the menu unfilled.
    menu->setTitle(QStringLiteral("Typeface"));
    fontMenuButton->setMenu(menu);
    // Filling waits for the menu to open, so making the pane does not list the installed fonts.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    fontSize = new QLineEdit(this);
    fontSize->setReadOnly(true);
    fontSize->setMaximumWidth(60);
    fontSizeStepper = new QSpinBox(this);
    fontSizeStepper->setRange(6, 72);
    fontSizeStepper->setButtonSymbols(QSpinBox::UpDownArrows);
    // Connected after setRange on purpose: a new spin box holds 0, and the range moves it to 6.
    // With the connection already in place, that move would overwrite the stored size.
    connect(fontSizeStepper, &QSpinBox::valueChanged, this, [this](int v) { fontSizeSelected(v); });
    auto *size = new QWidget(this);
    auto *sizeLayout = new QHBoxLayout(size);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->addWidget(fontSize);
    sizeLayout->addWidget(fontSizeStepper);
    sizeLayout->addStretch(1);
    // Rows 0 and 1 push the project and icon rows, added by the base constructor, below these two.
    form()->insertRow(0, KMLocalizedString(QStringLiteral("Typeface:")), fontMenuButton);
    form()->insertRow(1, KMLocalizedString(QStringLiteral("Text size:")), size);
    // Called here and not in the base constructor, because it uses builtInCalendar(), which is
    // pure virtual there.
    awakeFromNib();
}

QString NotePreferencesViewController::toolbarItemLabel() const { return KMLocalizedString(QStringLiteral("Notes")); }

KMCalCalendar *NotePreferencesViewController::builtInCalendar() const { return KMCalCalendar::KMBuiltInNotesCalendar(); }

KMGroupList NotePreferencesViewController::projectGroups() const
{
    return KMGroupManager::sharedManager()->projectGroupsForNotesShowAll(false);
}

void NotePreferencesViewController::viewWillAppear()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString family = defaults->stringForKey(kFontFamilyKey);
    // With no stored family the button keeps the text it has.
    if (!family.isEmpty())
        fontMenuButton->setText(family);
    const qint64 size = defaults->integerForKey(kTextSizeKey);
    fontSize->setText(QString::asprintf("%lld", static_cast<long long>(size)));
    {
        // Without the blocker, setValue would emit valueChanged and save the clamped number: a
        // stored 100 would become 72 just by opening the pane.
        const QSignalBlocker block(fontSizeStepper);
        fontSizeStepper->setValue(int(size));
    }
    buildProjectPopup();
}

// Finds the default in three steps: the stored project, then the default folder of an Evernote
// account on the stored calendar, then the Inbox on that calendar. The calendar is null when its
// URI is unset or finds nothing, and the account step is then skipped.
void NotePreferencesViewController::_getDefaultProjectAndSyncAccount()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const QUrl calendarURL = defaults->URLForKey(kCalendarKey);
    km::ostore::ManagedObject *calendar =
        store && !calendarURL.isEmpty() ? KMCalCalendarStoreLookups::objectWithURI(store, calendarURL) : nullptr;
    defaultProjectCalendarID = calendar ? calendar->objectID() : km::ostore::ObjectID();
    km::ostore::ManagedObject *project = nullptr;
    const QUrl projectURL = defaults->URLForKey(kProjectKey);
    if (store && !projectURL.isEmpty())
        project = KMCalCalendarStoreLookups::objectWithURI(store, projectURL);
    // Called even when no project was found; whether the resulting identifier is set decides if
    // the fallbacks run.
    defaultProjectAlmanderID = AlmanderID::AlmanderIDFromProject(project, calendar);
    if (defaultProjectAlmanderID)
        return;
    if (!calendarURL.isEmpty() && calendar) {
        for (const auto &accountRef : calendar->toMany(u"syncAccounts")) {
            km::ostore::ManagedObject *account = accountRef.get();
            // Other kinds of account are passed over, and the first Evernote account that has a
            // default folder wins.
            if (!account->isKindOfEntity(u"KMSyncAccountEvernote"))
                continue;
            if (km::ostore::ManagedObject *folder = KMProject::defaultFolderForAccount(account)) {
                defaultProjectAlmanderID = AlmanderID::AlmanderIDFromObject(folder);
                defaultProjectCalendarID = calendar->objectID();
                return;
            }
        }
    }
    defaultProjectAlmanderID = inboxIDOnCalendar(calendar);
}

void NotePreferencesViewController::groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(
    KMGroupMenuItemController *, const AlmanderID &identifier, const km::ostore::ObjectID &calendarID)
{
    // Identifiers match when both are unset or both are set and equal. Choosing the current entry
    // again then writes nothing.
    const bool sameID = (!identifier && !defaultProjectAlmanderID) ||
                        (identifier && defaultProjectAlmanderID && identifier.isEqual(defaultProjectAlmanderID));
    if (sameID && sameCalendar(calendarID, defaultProjectCalendarID))
        return;
    defaultProjectAlmanderID = identifier;
    defaultProjectCalendarID = calendarID;
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // No identifier means no project was chosen. Only the project key goes; the calendar key
    // stays, so the next lookup still starts from that calendar.
    if (!identifier) {
        defaults->removeObjectForKey(kProjectKey);
        return;
    }
    km::ostore::ManagedObject *project = store ? KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier) : nullptr;
    // A project that can't be fetched is stored as if none had been chosen, so no URI is written
    // for it.
    if (!project) {
        defaults->removeObjectForKey(kProjectKey);
        return;
    }
    defaults->setURLForKey(KMCalCalendarStoreLookups::URIForObject(project), kProjectKey);
    // Projects of this entity get the fixed reminders URI, whatever calendar the menu passed. For
    // others the passed calendar is stored, and a null one removes the key so that no earlier
    // calendar stays paired with the new project.
    if (project->isKindOfEntity(u"KMProjectEK"))
        defaults->setURLForKey(QUrl(KMCalCalendarStoreDefaultCalendars::kRemindersURI), kCalendarKey);
    else if (!calendarID.isNull())
        defaults->setURLForKey(calendarID.uriRepresentation(), kCalendarKey);
    else
        defaults->removeObjectForKey(kCalendarKey);
}

void NotePreferencesViewController::menuNeedsUpdate(QMenu *menu)
{
    // Once more than five families are listed, reopening the menu keeps them, so fonts installed
    // later don't show up in it. With five or fewer, each opening fills it again.
    if (menu->title() == QLatin1String("Typeface") && menu->actions().size() <= 5)
        setupFontMenu(menu);
}

void NotePreferencesViewController::setupFontMenu(QMenu *menu)
{
    // The button's text serves as the current family and decides which item gets the check mark.
    const QString remembered = fontMenuButton->text();
    QStringList families = QFontDatabase::families();
    // This comparison is case-sensitive, so upper-case names come before lower-case ones: "Zebra"
    // sorts ahead of "arial".
    std::sort(families.begin(), families.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    menu->clear();
    const int systemSize = QFont().pointSize();
    for (const QString &family : families) {
        QAction *item = menu->addAction(family);
        item->setCheckable(true);
        QFont face(family);
        // pointSize() is -1 for a font sized in pixels, in which case 13 is used.
        face.setPointSize(systemSize > 0 ? systemSize : 13);
        // QFontInfo tells which family was really matched. If the system substitutes another one,
        // the item keeps the menu's normal font.
        if (QFontInfo(face).family().compare(family, Qt::CaseInsensitive) == 0)
            item->setFont(face);
        item->setChecked(family == remembered);
    }
    // setupFontMenu can run more than once; without the disconnect each refill would add a handler
    // and one click would store the family several times.
    disconnect(menu, &QMenu::triggered, this, nullptr);
    connect(menu, &QMenu::triggered, this, [this](QAction *item) { fontFamilySelected(item); });
}

void NotePreferencesViewController::fontFamilySelected(QAction *item)
{
    if (!item)
        return;
    fontMenuButton->setText(item->text());
    // The items are in no exclusive group, and a click toggles the one hit. Setting them all
    // clears the old mark and restores it when the checked family is picked again.
    if (QMenu *menu = fontMenuButton->menu())
        for (QAction *a : menu->actions())
            a->setChecked(a == item);
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(item->text(), kFontFamilyKey);
}

// Runs for each stepper change by the user; viewWillAppear blocks the signal while it loads the
// stored size.
void NotePreferencesViewController::fontSizeSelected(int size)
{
    KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(size, kTextSizeKey);
    fontSize->setText(QString::asprintf("%ld", long(size)));
}
