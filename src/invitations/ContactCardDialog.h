// One contact card shown in a modal window of 480 × 640 titled with the full name: its addresses
// and postal addresses as plain text.
#pragma once

#include "platform/contacts/VCardFolder.h"

#include <QDialog>

class ContactCardDialog : public QDialog {
    Q_OBJECT
public:
    ContactCardDialog(const km::contacts::VCard &card, const QString &fullName, QWidget *parent = nullptr);
    // The lines shown.
    QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
};
