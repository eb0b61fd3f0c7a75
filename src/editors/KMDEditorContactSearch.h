// The location field's contact rows: the user's contacts (the vCard folders) whose name matches
// the typed text, one row per postal address, and the mailing-address text of an address.
#pragma once

#include "platform/contacts/VCardFolder.h"

#include <QStringList>
#include <QVariantList>

// Formats a postal address as a mailing address: one line per part, the city line in the order
// of the address's country ("postal code city" in most of Europe, "city, region postal code"
// otherwise).
class KMDPostalAddressFormatter {
public:
    static QString mailingAddress(const km::contacts::VCardPostalAddress &address);
};

struct KMDEditorContactRows {
    // {"title": full name, "address": one line} per row
    QVariantList items;
    // "🏢 name, address" or "👤 name, address"
    QStringList titles;
    // No folder could be read: nothing was searched.
    bool accessDenied = false;
};

class KMDEditorContactSearch {
public:
    // The folders of the setting "KMContactCardFolders" with the default folder.
    static QStringList defaultFolders();
    static KMDEditorContactRows search(const QString &text, const QStringList &folders);
    // The rows of cards already found.
    static KMDEditorContactRows rowsForCards(const QList<km::contacts::VCard> &cards);
};
