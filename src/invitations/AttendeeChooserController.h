// The event editor's "Attendees" pane: a token field of attendees with completions from the
// user's contact cards ("name – address", one per address), a menu per token (required or
// optional, copy address, show contact, send e-mail) and a contact picker. For events of system
// calendars (account type 1) it is read-only. The editor binds "attendees", "accountType" and
// "organizer"; the pane saves nothing itself.
#pragma once

#include "editors/SubEditorViewController.h"
#include "foundation/LVTokenGrowthField.h"
#include "invitations/ContactCardDialog.h"
#include "invitations/ContactPickerDialog.h"
#include "intermediary/BXAttendee.h"
#include "platform/contacts/VCardFolder.h"

#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>



class AttendeeChooserController : public SubEditorViewController, public LVTokenFieldDelegate {
    Q_OBJECT
    // Each element a QVariant of std::shared_ptr<BXAttendee>. Set also takes the read-only list's
    // forms (a text, a map of "name" and "email"), as required attendees; anything else is left out.
    Q_PROPERTY(QVariantList attendees READ attendeeValues WRITE setAttendeeValues NOTIFY attendeesChanged)
    // A std::shared_ptr<BXAttendee>, or invalid.
    Q_PROPERTY(QVariant organizer READ organizerValue WRITE setOrganizerValue NOTIFY organizerChanged)
    Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY isReadOnlyChanged)
public:
    using AttendeeList = QList<std::shared_ptr<BXAttendee>>;
    struct FoundToken {
        QString name, email;
    };

    // The contact folders are the contact cards' (the default folder and "KMContactCardFolders").
    explicit AttendeeChooserController(QObject *parent = nullptr);
    ~AttendeeChooserController() override;

    // Replaces the folders the completions and cards come from (tests).
    void setContactFolders(const QStringList &folders) { m_folders = folders; }
    const QStringList &contactFolders() const { return m_folders; }

    // An absent list is empty; set copies, and tells observers when it changed.
    const AttendeeList &attendees() const { return m_attendees; }
    void setAttendees(const AttendeeList &attendees);
    QVariantList attendeeValues() const;
    void setAttendeeValues(const QVariantList &values);
    std::shared_ptr<BXAttendee> organizer() const { return m_organizer; }
    void setOrganizer(const std::shared_ptr<BXAttendee> &organizer);
    QVariant organizerValue() const;
    void setOrganizerValue(const QVariant &value);
    bool isReadOnly() const { return accountType() == 1; }

    LVTokenGrowthField *attendeeField() const { return m_attendeeField; }
    QPushButton *showContactViewPicker() const { return m_showContactViewPicker; }
    const QHash<QString, FoundToken> &foundTokens() const { return m_foundTokens; }

    void viewDidLoad();
    void viewBecameActive() override;

    // Token field delegate.
    std::optional<QStringList> tokenFieldCompletionsForSubstring(LVTokenGrowthField *, const QString &substring,
                                                                 int tokenIndex, int *selectedIndex) override;
    QVariant tokenFieldRepresentedObjectForEditingString(LVTokenGrowthField *, const QString &text) override;
    std::optional<QString> tokenFieldDisplayStringForRepresentedObject(LVTokenGrowthField *, const QVariant &object) override;
    bool tokenFieldHasMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &) override { return true; }
    QMenu *tokenFieldMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &object) override;

    // The completions and the attendee of a text, as the token field asks for them.
    std::optional<QStringList> completionsForSubstring(const QString &substring, int *selectedIndex = nullptr);
    std::shared_ptr<BXAttendee> representedObjectForEditingString(const QString &text) const;
    // None for an attendee with neither name nor address nor card name.
    std::optional<QString> displayStringForAttendee(const BXAttendee &attendee) const;
    // A new menu (the caller owns it) for the attendee.
    QMenu *menuForAttendee(const std::shared_ptr<BXAttendee> &attendee);

    // Menu commands: each reads the attendee from the represented object and does nothing for
    // anything else.
    void attendeeCommandOptional(const QVariant &representedObject);
    void attendeeCommandCopyAddress(const QVariant &representedObject);
    void attendeeCommandShowContact(const QVariant &representedObject);
    void attendeeCommandSendEmail(const QVariant &representedObject);
    // Shows the contact picker at the sender's right edge.
    void showContactPicker(QWidget *sender);
    // The picker's choice: the contact's full name and the chosen value (an address string).
    void contactPickerDidSelectContactProperty(const QString &fullName, const QVariant &value);

    // "mailto:" with the percent-encoded address; none for anything but a plain address
    // (local@domain without '?', '&', '#', white space or control characters): addresses come
    // from other people's invitations, and mail programs honour fields such as "attach=".
    static std::optional<QUrl> mailtoURLForAddress(const QString &address);
    // The card of the attendee's contact in the folders (for the card dialog).
    std::optional<km::contacts::VCard> contactCardForAttendee(const BXAttendee &attendee) const;
    ContactPickerDialog *picker() const { return m_picker; }
    ContactCardDialog *lastCardDialog() const { return m_cardDialog; }

signals:
    void attendeesChanged();
    void organizerChanged();
    void isReadOnlyChanged();

private:
    // Placeholder, tool tip and picker button for the account type.
    void applyFieldState();
    void syncFieldFromAttendees();
    // The folders that exist, and whether any can be read.
    QStringList readableFolders() const;

    QPointer<QPushButton> m_showContactViewPicker;
    QPointer<LVTokenGrowthField> m_attendeeField;
    QHash<QString, FoundToken> m_foundTokens;
    AttendeeList m_attendees;
    std::shared_ptr<BXAttendee> m_organizer;
    QPointer<ContactPickerDialog> m_picker;
    QPointer<ContactCardDialog> m_cardDialog;
    QStringList m_folders;
};
