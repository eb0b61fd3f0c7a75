// The contact picker: the contact cards that hold e-mail addresses, one row per address
// ("name – address"), filtered by a search line; a chosen row is handed to the callback and the
// picker stays open for more.
#pragma once

#include "platform/contacts/VCardFolder.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;

class ContactPickerDialog : public QDialog {
    Q_OBJECT
public:
    using Choice = std::function<void(const QString &fullName, const QString &email)>;
    explicit ContactPickerDialog(QWidget *parent = nullptr);
    void setCards(const QList<km::contacts::VCard> &cards);
    void setChoice(Choice choice) { m_choice = std::move(choice); }
    QListWidget *list() const { return m_list; }
    QLineEdit *search() const { return m_search; }
    // Hands row i on as the user's choice.
    void chooseRow(int row);

private:
    void refill();
    QList<km::contacts::VCard> m_cards;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    Choice m_choice;
};
