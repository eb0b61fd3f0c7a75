/*
 * Keeps one list of attendees in step between the editor's properties, a token field and the menu
 * of each token. Typed tokens, picked contacts and the Optional command all end in setAttendees,
 * which stores the list, refills the field and then tells observers. Attendees pass through the
 * field and the menu actions as QVariants and are unwrapped by attendeeOf. A completion search
 * leaves its results in m_foundTokens, and the later request for a token's attendee reads them, so
 * the search has to come first. Account type 1 turns editing off.
 */
#include "invitations/AttendeeChooserController.h"

#include "app/IDesktopOpener.h"
#include "intermediary/VCardContactCards.h"
#include "invitations/ContactCardDialog.h"
#include "invitations/ContactPickerDialog.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

namespace {

// The type must match exactly, so no conversion is tried. The result is null for any other type
// and also for a variant that holds a null pointer, which is why callers test it.
std::shared_ptr<BXAttendee> attendeeOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<std::shared_ptr<BXAttendee>>())
        return value.value<std::shared_ptr<BXAttendee>>();
    return nullptr;
}

QVariant valueOf(const std::shared_ptr<BXAttendee> &attendee) { return QVariant::fromValue(attendee); }

} // namespace

AttendeeChooserController::AttendeeChooserController(QObject *parent) : SubEditorViewController(parent)
{
    // The setting is read once, here. A later change to it does not reach this object; only
    // setContactFolders replaces the list.
    m_folders = VCardContactCards::foldersFromSetting(
        KMDefaultKeys::sharedGroupDefaults()->arrayForKey(QStringLiteral("KMContactCardFolders")));

    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AttendeeChooserController"));
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(10, 4, 10, 4);
    m_attendeeField = new LVTokenGrowthField(view);
    m_attendeeField->setObjectName(QStringLiteral("attendeeField"));
    m_attendeeField->setDelegate(this);
    layout->addWidget(m_attendeeField, 1);
    m_showContactViewPicker = new QPushButton(QStringLiteral("+"), view);
    m_showContactViewPicker->setObjectName(QStringLiteral("showContactViewPicker"));
    m_showContactViewPicker->setToolTip(KMLocalizedString(QStringLiteral("Add a contact")));
    m_showContactViewPicker->setFixedWidth(28);
    layout->addWidget(m_showContactViewPicker, 0, Qt::AlignTop);
    connect(m_showContactViewPicker, &QPushButton::clicked, this, [this] { showContactPicker(m_showContactViewPicker); });
    // The tokens in the field become the new list, and tokens that hold no attendee are dropped.
    // setAttendees writes the list back to the field; should that raise tokensChanged again with
    // the same pointers, its equality test ends the round.
    connect(m_attendeeField, &LVTokenGrowthField::tokensChanged, this, [this] {
        AttendeeList edited;
        for (const QVariant &v : m_attendeeField->objectValue())
            if (auto a = attendeeOf(v))
                edited.append(a);
        setAttendees(edited);
    });
    // isReadOnly is computed from the account type and has no setter of its own, so its change
    // signal has to be sent from here.
    connect(this, &SubEditorViewController::accountTypeChanged, this, [this] {
        applyFieldState();
        emit isReadOnlyChanged();
    });
    setView(view);
    // These hooks need the field and the view in place. Called from a constructor, they run this
    // class's or a base's version, never an override in a subclass.
    viewDidLoad();
    awakeFromNib();
    applyFieldState();
}

AttendeeChooserController::~AttendeeChooserController()
{
    // The field belongs to the view and may still exist at this point, so it must let go of its
    // delegate before this object is gone.
    if (m_attendeeField)
        m_attendeeField->setDelegate(nullptr);
    // A parent window may already have deleted these dialogs. The QPointers are then null and
    // delete does nothing. Deleting the picker also ends its callback, which captures this.
    delete m_picker;
    delete m_cardDialog;
}

void AttendeeChooserController::viewDidLoad()
{
    if (m_attendeeField)
        m_attendeeField->setCompletionDelay(0.5);
}

void AttendeeChooserController::viewBecameActive()
{
    SubEditorViewController::viewBecameActive();
    applyFieldState();
    // Focus is taken only in a window already on screen and only when editing is possible.
    // window() returns the view itself when it has no parent, so it needs no null test.
    if (accountType() != 1 && becomeFirstResponderWhenBecomingActive() && view() && view()->window()->isVisible() &&
        m_attendeeField)
        m_attendeeField->editLine()->setFocus(Qt::OtherFocusReason);
}

void AttendeeChooserController::applyFieldState()
{
    if (!m_attendeeField)
        return;
    // The account type decides text, editing and button together. This runs at construction, on a
    // change of type and on activation, so the three cannot drift apart.
    const bool readOnly = accountType() == 1;
    const QString text = readOnly ? KMLocalizedString(QStringLiteral("Apple Calendar events cannot edit attendees"))
                                  : KMLocalizedString(QStringLiteral("add attendees\u2026"));
    m_attendeeField->setPlaceholderString(text);
    m_attendeeField->setToolTip(text);
    m_attendeeField->setEditable(!readOnly);
    if (m_showContactViewPicker)
        m_showContactViewPicker->setEnabled(!readOnly);
}

// ---- properties ----

void AttendeeChooserController::setAttendees(const AttendeeList &attendees)
{
    // Compares shared pointers, not contents: an attendee changed in place goes unnoticed, while a
    // new object in its place counts as a change. The list is stored before the field and the
    // observers hear of it, so a slot that calls attendees() sees the new one.
    if (attendees == m_attendees)
        return;
    m_attendees = attendees;
    syncFieldFromAttendees();
    emit attendeesChanged();
}

QVariantList AttendeeChooserController::attendeeValues() const
{
    QVariantList out;
    for (const auto &a : m_attendees)
        out.append(valueOf(a));
    return out;
}

void AttendeeChooserController::setAttendeeValues(const QVariantList &values)
{
    // For example the text "Ann", a map with only the name "Bob" and the number 7 give two
    // attendees: Ann with "Ann" as both name and e-mail, and Bob with an empty e-mail. The 7 is
    // skipped, as are an empty text and a map with neither entry.
    AttendeeList list;
    for (const QVariant &v : values) {
        if (auto a = attendeeOf(v)) {
            list.append(a);
        } else if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) {
            list.append(BXAttendee::initWithName(v.toString(), QString(), v.toString(), true, 0));
        } else if (v.typeId() == QMetaType::QVariantMap) {
            // The stand-in list's form: a name and an address.
            const QVariantMap m = v.toMap();
            const QString name = m.value(QStringLiteral("name")).toString(), email = m.value(QStringLiteral("email")).toString();
            if (!name.isEmpty() || !email.isEmpty())
                list.append(BXAttendee::initWithName(name, QString(), email, true, 0));
        }
    }
    setAttendees(list);
}

void AttendeeChooserController::setOrganizer(const std::shared_ptr<BXAttendee> &organizer)
{
    if (organizer == m_organizer)
        return;
    m_organizer = organizer;
    emit organizerChanged();
}

// Without an organizer the variant is invalid instead of one that holds a null pointer, so
// isValid() answers whether there is one.
QVariant AttendeeChooserController::organizerValue() const { return m_organizer ? valueOf(m_organizer) : QVariant(); }

// A value that is no attendee unwraps to null and therefore clears the organizer.
void AttendeeChooserController::setOrganizerValue(const QVariant &value) { setOrganizer(attendeeOf(value)); }

void AttendeeChooserController::syncFieldFromAttendees()
{
    if (m_attendeeField)
        m_attendeeField->setObjectValue(attendeeValues());
}

// ---- completions ----

QStringList AttendeeChooserController::readableFolders() const
{
    // Access is asked for again on each call and nothing is cached, so a folder that becomes
    // readable later is picked up by the next search or picker.
    QStringList out;
    for (const QString &folder : VCardContactCards(m_folders).readFolders())
        if (km::contacts::VCardFolder(folder).isAuthorized())
            out.append(folder);
    return out;
}

std::optional<QStringList> AttendeeChooserController::completionsForSubstring(const QString &substring, int *selectedIndex)
{
    // Cleared before the early return, so the hash never holds results of an older search. No
    // value means that no folder can be read; an empty list means that folders were read but
    // nothing matched.
    m_foundTokens.clear();
    const QStringList folders = readableFolders();
    if (folders.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const QString &folder : folders) {
        for (const km::contacts::VCard &card : km::contacts::VCardFolder(folder).cardsMatchingName(substring)) {
            // Both parts are needed: representedObjectForEditingString accepts a found token only
            // with a name and an e-mail.
            if (card.emails.isEmpty() || card.fullName.isEmpty())
                continue;
            for (const QString &email : card.emails) {
                const QString text = card.fullName + QStringLiteral(" \u2013 ") + email;
                texts.append(text);
                // The key is the shown text itself, so sorting the texts afterwards does not
                // disturb the lookup. A card with two e-mails gives two texts and two entries.
                m_foundTokens.insert(text, FoundToken{card.fullName, email});
            }
        }
    }
    // The index is optional for callers. -1 is no position in the list, so no completion is
    // preselected.
    if (selectedIndex)
        *selectedIndex = -1;
    // Ordinal order of the UTF-16 code units.
    std::sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) { return a < b; });
    return texts;
}

std::shared_ptr<BXAttendee> AttendeeChooserController::representedObjectForEditingString(const QString &text) const
{
    // The text must equal a completion of the latest search. Then "Ann Lee – x" becomes the name
    // "Ann Lee" with the e-mail "x". Once another search has replaced the hash, or for freely
    // typed text, the whole text serves as both name and e-mail.
    const auto it = m_foundTokens.constFind(text);
    if (it != m_foundTokens.cend() && !it->name.isEmpty() && !it->email.isEmpty())
        return BXAttendee::initWithName(it->name, QString(), it->email, true, 0);
    return BXAttendee::initWithName(text, QString(), text, true, 0);
}

std::optional<QString> AttendeeChooserController::displayStringForAttendee(const BXAttendee &attendee) const
{
    // The attendee's own name wins, and the card is looked up only when that is empty. The e-mail
    // is used only when no card is found.
    if (!attendee.commonName().isEmpty())
        return attendee.commonName();
    if (const auto card = attendee.resolveCNContact()) {
        if (card->fullName.isEmpty())
            return std::nullopt;
        return card->fullName;
    }
    return attendee.email();
}

std::optional<QStringList> AttendeeChooserController::tokenFieldCompletionsForSubstring(LVTokenGrowthField *,
                                                                                        const QString &substring, int,
                                                                                        int *selectedIndex)
{
    return completionsForSubstring(substring, selectedIndex);
}

QVariant AttendeeChooserController::tokenFieldRepresentedObjectForEditingString(LVTokenGrowthField *, const QString &text)
{
    return valueOf(representedObjectForEditingString(text));
}

std::optional<QString> AttendeeChooserController::tokenFieldDisplayStringForRepresentedObject(LVTokenGrowthField *,
                                                                                              const QVariant &object)
{
    if (const auto a = attendeeOf(object))
        return displayStringForAttendee(*a);
    return std::nullopt;
}

QMenu *AttendeeChooserController::tokenFieldMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &object)
{
    const auto a = attendeeOf(object);
    return a ? menuForAttendee(a) : nullptr;
}

// ---- the token menu ----

QMenu *AttendeeChooserController::menuForAttendee(const std::shared_ptr<BXAttendee> &attendee)
{
    // The menu has no parent, hence the caller's ownership. Each command action carries the
    // attendee in its data, which keeps it alive while the menu exists, even if the list is
    // replaced meanwhile. In the first entry "&" is doubled because a menu takes a single one as a
    // shortcut mark.
    auto *menu = new QMenu;
    const QVariant represented = valueOf(attendee);
    const auto add = [&](const QString &key, void (AttendeeChooserController::*command)(const QVariant &)) {
        QAction *action = menu->addAction(KMLocalizedString(key));
        action->setData(represented);
        // Captures by value, because the signal arrives after this method has returned and its
        // locals are gone. The action belongs to the menu, and the connection ends with it.
        connect(action, &QAction::triggered, this, [this, action, command] { (this->*command)(action->data()); });
        return action;
    };
    // Plain text: the address comes from other people's invitations.
    QAction *address = menu->addAction(QString(attendee->email()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    address->setObjectName(QStringLiteral("address"));
    menu->addSeparator();
    QAction *optional = add(QStringLiteral("Optional"), &AttendeeChooserController::attendeeCommandOptional);
    optional->setCheckable(true);
    optional->setChecked(attendee->isRequired());
    // Only this entry changes the event, so only this one is disabled for account type 1.
    optional->setEnabled(accountType() != 1);
    add(QStringLiteral("Copy Address"), &AttendeeChooserController::attendeeCommandCopyAddress);
    if (attendee->resolveCNContact())
        add(QStringLiteral("Show Contact"), &AttendeeChooserController::attendeeCommandShowContact);
    add(QStringLiteral("Send Email"), &AttendeeChooserController::attendeeCommandSendEmail);
    return menu;
}

void AttendeeChooserController::attendeeCommandOptional(const QVariant &representedObject)
{
    const auto old = attendeeOf(representedObject);
    if (!old)
        return;
    // A new attendee is built with the flag turned round and the other four values kept. Changing
    // the old one in place would leave the pointers equal, and setAttendees would return without
    // telling anyone.
    auto flipped = BXAttendee::initWithName(old->commonName(), old->address(), old->email(), !old->isRequired(), old->status());
    AttendeeList list = m_attendees;
    // Matched by isEqual and not by pointer, so it still works when the list was rebuilt after the
    // menu opened. The first match is replaced; if the attendee has been removed, nothing happens.
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &a) { return a && a->isEqual(*old); });
    if (it == list.end())
        return;
    *it = flipped;
    setAttendees(list);
}

void AttendeeChooserController::attendeeCommandCopyAddress(const QVariant &representedObject)
{
    const auto a = attendeeOf(representedObject);
    if (!a)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(a->email());
}

std::optional<km::contacts::VCard> AttendeeChooserController::contactCardForAttendee(const BXAttendee &attendee) const
{
    const auto contact = attendee.resolveCNContact();
    if (!contact)
        return std::nullopt;
    // The resolved contact supplies only the identifier here, and the full card comes from the
    // folders. They are tried in order and the first hit wins.
    for (const QString &folder : readableFolders())
        if (auto card = km::contacts::VCardFolder(folder).cardWithIdentifier(contact->identifier))
            return card;
    return std::nullopt;
}

void AttendeeChooserController::attendeeCommandShowContact(const QVariant &representedObject)
{
    const auto a = attendeeOf(representedObject);
    if (!a)
        return;
    const auto contact = a->resolveCNContact();
    if (!contact)
        return;
    const auto card = contactCardForAttendee(*a);
    // Tested before the old dialog is deleted, so a command that finds no card leaves an open one
    // alone.
    if (!card || contact->fullName.isEmpty())
        return;
    // Closing the dialog only hides it, so the previous one is deleted here and at most one exists
    // at a time.
    delete m_cardDialog;
    m_cardDialog = new ContactCardDialog(*card, contact->fullName, view() ? view()->window() : nullptr);
    m_cardDialog->setWindowModality(Qt::ApplicationModal);
    m_cardDialog->show();
}

std::optional<QUrl> AttendeeChooserController::mailtoURLForAddress(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // lastIndexOf gives -1 without an "@" and 0 when the only one leads, and both are refused, as
    // is an "@" at the end.
    if (at <= 0 || at == address.size() - 1)
        return std::nullopt;
    // Such characters are refused, not encoded. Other_Format catches invisible ones such as
    // U+200B, which isSpace does not report.
    for (const QChar c : address) {
        if (c == u'?' || c == u'&' || c == u'#' || c.isSpace() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format)
            return std::nullopt;
    }
    // "@" stays as it is and other reserved characters are encoded: "a+b" becomes "a%2Bb", and a
    // "%" becomes "%25". The result is already encoded, hence fromEncoded.
    const QUrl url = QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(address, "@"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void AttendeeChooserController::attendeeCommandSendEmail(const QVariant &representedObject)
{
    const auto a = attendeeOf(representedObject);
    if (!a)
        return;
    if (const auto url = mailtoURLForAddress(a->email()))
        IDesktopOpener::openIfAllowed(*url);
}

// ---- the contact picker ----

void AttendeeChooserController::showContactPicker(QWidget *sender)
{
    // Built on first use and then reused, so the search text survives between openings. If the
    // parent window has deleted it, the QPointer is null and a new one is made.
    if (!m_picker) {
        m_picker = new ContactPickerDialog(view() ? view()->window() : nullptr);
        m_picker->setChoice([this](const QString &name, const QString &email) { contactPickerDidSelectContactProperty(name, email); });
    }
    // Cards are read afresh at each opening, so changed folders show up.
    QList<km::contacts::VCard> cards;
    for (const QString &folder : readableFolders())
        cards += km::contacts::VCardFolder(folder).allCards();
    m_picker->setCards(cards);
    if (sender)
        m_picker->move(sender->mapToGlobal(QPoint(sender->width(), 0)));
    // The picker may already be open behind another window; show alone would not bring it forward.
    m_picker->show();
    m_picker->raise();
}

void AttendeeChooserController::contactPickerDidSelectContactProperty(const QString &fullName, const QVariant &value)
{
    if (fullName.isEmpty() || value.typeId() != QMetaType::QString)
        return;
    // Works on a copy, since setAttendees must still find the old list in m_attendees to notice
    // the change.
    AttendeeList list = m_attendees;
    list.append(BXAttendee::initWithName(fullName, QString(), value.toString(), true, 0));
    setAttendees(list);
}
