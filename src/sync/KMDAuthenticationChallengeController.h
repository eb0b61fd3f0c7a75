// The "AuthenticationChallenge" sheet: asks for a user name and password when a calendar server
// demands them. It only collects the two texts and hands them to its owner as a credential; it
// neither stores nor checks them. Main thread only.
#pragma once

#include "platform/web/HttpRequest.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

#include <QLineEdit>
#include <QPushButton>

class KMDAuthenticationChallengeController : public QDialog {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(const std::optional<km::URLCredential> &)>;

    static inline const QString kInterfaceName = QStringLiteral("AuthenticationChallenge");

    explicit KMDAuthenticationChallengeController(QWidget *parent = nullptr);

    // The outlets.
    QLineEdit *username() const { return m_username; }
    QLineEdit *password() const { return m_password; }
    QPushButton *continueButton() const { return m_continueButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    QString title() const { return windowTitle(); }
    void setTitle(const QString &title) { setWindowTitle(title); }
    const CompletionHandler &completionHandler() const { return m_completionHandler; }
    void setCompletionHandler(CompletionHandler handler) { m_completionHandler = std::move(handler); }
    // The credential of the last Continue.
    const std::optional<km::URLCredential> &credentials() const { return m_credentials; }

    // Shown window-modal over the window (or, without one, over the whole program).
    void presentAsModalWindowFrom(QWidget *window);

    void cancelClicked();
    void continueClicked();
    void controlTextDidChange();

protected:
    void viewDidLoad();
    void reject() override; // Escape and the window's close button are Cancel

private:
    void dismiss();

    QPointer<QLineEdit> m_username;
    QPointer<QLineEdit> m_password;
    QPointer<QPushButton> m_continueButton;
    QPointer<QPushButton> m_cancelButton;
    CompletionHandler m_completionHandler;
    std::optional<km::URLCredential> m_credentials;
};
