// The outgoing mail account: SMTP and IMAP settings of one mail box, or a Google account signed in
// with OAuth. Set up by the main application in the shared database; here it is checked, marked
// verified and used to send mail (SMTPS with TLS from the first byte, certificates always checked).
#pragma once

#include "model/KMSyncAccount.h"
#include "platform/mail/MailSession.h"
#include "platform/mail/MessageWriter.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>

class KMCalCalendarStore;

class KMSyncAccountMail : public KMSyncAccount {
public:
    static inline const QString kEntityName = QStringLiteral("KMSyncAccountMail");
    static constexpr int kDefaultSMTPPort = 465;
    static constexpr int kDefaultIMAPPort = 993;

    // Registers the class for the model's entity.
    static void registerEntityClass();

    QString fromEmailAddress() const { return value(u"fromEmailAddress").toString(); }
    QString smtpServer() const { return value(u"smtpServer").toString(); }
    int smtpPort() const { return value(u"smtpPort").toInt(); }
    QString imapServer() const { return value(u"imapServer").toString(); }
    int imapPort() const { return value(u"imapPort").toInt(); }
    bool isGoogle() const { return value(u"isGoogle").toBool(); }
    bool verifiedLogin() const { return value(u"verifiedLogin").toBool(); }
    bool defaultMail() const { return value(u"defaultMail").toBool(); }

    // fromEmailAddress, else username, else none.
    std::optional<QString> emailAddress() const;
    void setEmailAddress(const QString &address) { setValue(u"fromEmailAddress", address); }
    bool canSend() const;
    bool oAuth() const; // a Google account with a stored authorisation
    bool isAuthenticated() const override;
    bool shouldSyncInBackgroundFetch() const { return false; }
    QString shortTitle() const override;
    QString serviceTitle() const override;
    QStringList supportedClassType() const override { return {}; }
    bool knowsSupportedClassTypes() const override { return true; }

    static KMSyncAccountMail *addAccountUsingStore(KMCalCalendarStore *store);

    // Chooses the account (the only one, else the one default, else the first) and sends with the
    // file attached; false when there is no account or it cannot send.
    // The class method of the same name (C++ cannot overload it with the instance one).
    static bool classSendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentPath(
        const QString &subject, const QString &message, bool isHTML, const QStringList &recipients,
        const std::optional<QStringList> &cc, const std::optional<QStringList> &bcc, const QString &attachmentPath);
    void sendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentPath(
        const QString &subject, const QString &message, bool isHTML, const QStringList &recipients,
        const std::optional<QStringList> &cc, const std::optional<QStringList> &bcc, const QString &attachmentPath);
    void sendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentDataAttachmentFilename(
        const QString &subject, const QString &message, bool isHTML, const QStringList &recipients,
        const std::optional<QStringList> &cc, const std::optional<QStringList> &bcc, const QByteArray &data,
        const QString &fileName);

    // IMAP check, then SMTP check; success sets verifiedLogin and saves the default store. An
    // account deleted meanwhile gets no callback. Main thread.
    void verifyAccountWithCompletion(std::function<void(bool success, const km::Error &error)> completion);

    // The sessions this account uses (the server path's host and port rules), for the sends and checks.
    km::mail::SessionSettings smtpSessionSettings() const;
    km::mail::SessionSettings imapSessionSettings() const;
    // The message of a send: From is the login when it is an address, else emailAddress.
    km::mail::MessageWriter messageWriter(const QString &subject, const QString &message, bool isHTML,
                                          const QStringList &recipients, const std::optional<QStringList> &cc,
                                          const std::optional<QStringList> &bcc) const;
    QString senderAddress() const;

    void alertForNilFailure() const;
    void alert(const km::Error &error) const;

    // Tests: what each send hands to the transport instead of sending (null: send).
    using TransportObserver = std::function<void(const km::mail::SessionSettings &, const QString &sender,
                                                 const QStringList &recipients, const QByteArray &message)>;
    static void setTransportObserverForTesting(TransportObserver observer);

protected:
    void awakeFromInsert() override;

private:
    void sendMessage(km::mail::MessageWriter writer);
};
