// The program's one way to the user's address book: the vCard folders of the contact cards, as
// one object shared by every thread (its reads are locked), vCard bytes read into a contact
// record, and an address formatted as postal text.
#pragma once

#include "platform/base/Error.h"
#include "platform/contacts/VCardFolder.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

class ABAddressBook {
public:
    explicit ABAddressBook(QStringList folders) : m_folders(std::move(folders)) {}
    const QStringList &folders() const { return m_folders; }
    // Every card of the folders, in folder order.
    QList<km::contacts::VCard> people() const;

private:
    QStringList m_folders;
    mutable std::mutex m_mutex;
};

class ABStandin {
public:
    // The address book over the configured folders that exist; none (and a log line) when no
    // folder exists.
    static std::shared_ptr<ABAddressBook> addressBook();
    static std::shared_ptr<ABAddressBook> currentAddressBook() { return addressBook(); }
    // The folders (the contact cards' default folder and "KMContactCardFolders") are read from
    // the settings at first use; this replaces them (start-up, tests).
    static void setFolders(const QStringList &folders);
    // The folder being readable is the access right.
    static bool authorizationGranted() { return true; }
    // One record from vCard bytes; none when they cannot be read.
    static std::optional<QList<km::contacts::VCard>> createPeopleWithVCardRepresentation(const QByteArray &vCard);
    // Nothing is written to the folders: true with an address book, false without; the error
    // place is cleared and never filled.
    static bool save(km::Error *error);
    // The address of a dictionary with address-book keys as lines in its country's order.
    static QString addressBookStringFromDictionary(const QVariantMap &dictionary);
};
