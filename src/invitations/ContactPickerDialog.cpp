/*
 * Lists contacts by name and address, narrows them by the search line and passes an activated row
 * to a callback. setCards and each edit of the search text rebuild the rows through refill, and
 * chooseRow reads the choice back from the row's data.
 */
#include "invitations/ContactPickerDialog.h"

#include "platform/base/KMLocalizedString.h"

#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

ContactPickerDialog::ContactPickerDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContactPickerDialog"));
    setWindowTitle(KMLocalizedString(QStringLiteral("Contacts")));
    auto *layout = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(KMLocalizedString(QStringLiteral("Search")));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    connect(m_search, &QLineEdit::textChanged, this, &ContactPickerDialog::refill);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { chooseRow(m_list->row(item)); });
    resize(320, 400);
}

void ContactPickerDialog::setCards(const QList<km::contacts::VCard> &cards)
{
    m_cards.clear();
    // Filtered once here, so refill can count on a name and at least one e-mail per card.
    for (const auto &card : cards)
        if (!card.emails.isEmpty() && !card.fullName.isEmpty())
            m_cards.append(card);
    refill();
}

void ContactPickerDialog::refill()
{
    // Deletes the old items, so no item pointer may be kept across a refill. A blank filter shows
    // all kept cards.
    m_list->clear();
    const QString filter = m_search->text();
    for (const auto &card : m_cards) {
        if (!filter.trimmed().isEmpty() && !km::contacts::VCardFolder::nameMatches(card.fullName, filter))
            continue;
        for (const QString &email : card.emails) {
            auto *item = new QListWidgetItem(card.fullName + QStringLiteral(" \u2013 ") + email, m_list);
            // Stored apart, so the row's text never has to be split.
            item->setData(Qt::UserRole, card.fullName);
            item->setData(Qt::UserRole + 1, email);
        }
    }
}

void ContactPickerDialog::chooseRow(int row)
{
    // item() gives null for a row out of range, and calling an empty std::function would throw.
    QListWidgetItem *item = m_list->item(row);
    if (!item || !m_choice)
        return;
    m_choice(item->data(Qt::UserRole).toString(), item->data(Qt::UserRole + 1).toString());
}
