/*
 * Builds and runs a small modal dialog that collects a user name and password. Each edit of a
 * field decides whether Continue is enabled. Continue stores the credential, closes the dialog and
 * then calls the completion handler; Cancel, Escape and the close button go through cancelClicked
 * and close it without calling the handler. Both ways end in dismiss, which empties the password
 * field.
 */
#include "sync/KMDAuthenticationChallengeController.h"

#include "platform/base/KMLocalizedString.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KMDAuthenticationChallengeController::KMDAuthenticationChallengeController(QWidget *parent) : QDialog(parent)
{
    setObjectName(kInterfaceName);
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(KMLocalizedString(QStringLiteral("The calendar server requires a user name and password.")), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    auto *form = new QFormLayout;
    m_username = new QLineEdit(this);
    m_username->setObjectName(QStringLiteral("username"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(KMLocalizedString(QStringLiteral("User Name:")), m_username);
    form->addRow(KMLocalizedString(QStringLiteral("Password:")), m_password);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(KMLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_continueButton = buttons->addButton(KMLocalizedString(QStringLiteral("Continue")), QDialogButtonBox::AcceptRole);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_continueButton->setDefault(true);
    layout->addWidget(buttons);

    // The buttons are connected directly, not through the button box's accepted and rejected
    // signals, so each click runs its handler once.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelClicked(); });
    connect(m_continueButton, &QPushButton::clicked, this, [this] { continueClicked(); });
    connect(m_username, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(m_password, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    // Has to come after the widgets exist, because it disables Continue to match the two empty
    // fields.
    viewDidLoad();
}

void KMDAuthenticationChallengeController::viewDidLoad() { m_continueButton->setEnabled(false); }

void KMDAuthenticationChallengeController::controlTextDidChange()
{
    m_continueButton->setEnabled(!m_username->text().isEmpty() && !m_password->text().isEmpty());
}

void KMDAuthenticationChallengeController::presentAsModalWindowFrom(QWidget *window)
{
    // Qt::Dialog keeps the sheet a window of its own; with plain setParent it would be embedded in
    // the parent as a child widget. Reparenting also hides it, so show has to follow.
    if (window)
        setParent(window, windowFlags() | Qt::Dialog);
    // Modality is set before show because Qt does not apply a change to a window that is already
    // visible.
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void KMDAuthenticationChallengeController::cancelClicked() { dismiss(); }

// The base reject is not called: dismiss ends in done, which closes the dialog and sets the
// result.
void KMDAuthenticationChallengeController::reject() { cancelClicked(); }

void KMDAuthenticationChallengeController::continueClicked()
{
    // Return in a field reaches here through the default button even while it is disabled.
    if (!m_continueButton->isEnabled())
        return;
    // The texts are copied before dismiss, which clears the password field; the other way round
    // the handler would receive an empty password.
    m_credentials = km::URLCredential{m_username->text(), m_password->text()};
    dismiss();
    if (m_completionHandler) {
        // The handler may drop the sheet: call a copy.
        const CompletionHandler handler = m_completionHandler;
        handler(m_credentials);
    }
}

void KMDAuthenticationChallengeController::dismiss()
{
    // Clearing a filled field emits textChanged, so controlTextDidChange disables Continue as
    // well.
    m_password->clear();
    // done() hides the sheet and emits finished, which lets an owner drop it.
    done(m_credentials ? Accepted : Rejected);
}
