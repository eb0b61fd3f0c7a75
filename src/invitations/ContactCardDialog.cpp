/*
 * Flattens a contact card into text lines, the full name first, and stacks one label per line in a
 * scroll area. The lines are complete before the first label is made, and lines() returns the same
 * list.
 */
#include "invitations/ContactCardDialog.h"

#include "platform/base/KMLocalizedString.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

ContactCardDialog::ContactCardDialog(const km::contacts::VCard &card, const QString &fullName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ContactCardDialog"));
    setWindowTitle(fullName);
    // Closing only hides the dialog, so whoever created it, or its parent, has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_lines << fullName;
    for (const QString &email : card.emails)
        m_lines << email;
    for (const auto &a : card.postalAddresses) {
        QStringList parts;
        // Empty parts are dropped. With the street "Main St 1", no postal code and the town "Ulm",
        // the joined " Ulm" is trimmed and the line reads "Main St 1, Ulm".
        for (const QString &p : {a.poBox, a.extended, a.street, a.postalCode + QLatin1Char(' ') + a.locality, a.region, a.country})
            if (!p.trimmed().isEmpty())
                parts << p.trimmed();
        m_lines << parts.join(QStringLiteral(", "));
    }
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        auto *label = new QLabel(m_lines[i], body);
        // Card texts are other people's data: never rich text.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (i == 0) {
            QFont f = label->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.4);
            label->setFont(f);
        }
        layout->addWidget(label);
    }
    layout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    resize(480, 640);
}
