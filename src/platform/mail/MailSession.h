// SMTP and IMAP over libcurl: TLS from the first byte (smtps://, imaps://), peer and host
// certificate checks always on, a password or an XOAUTH2 bearer token. One easy handle per
// operation on a worker thread; the completion runs on the main queue with a null error on success.
#pragma once

#include "platform/base/Error.h"
#include "platform/mail/ProtocolLogger.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace km::mail {

// Error domain of the sessions; codes are libcurl's CURLcode values.
inline const QString kMailErrorDomain = QStringLiteral("KMMailErrorDomain");

struct SessionSettings {
    QString host;
    int port = 0; // 1..65535
    QString username;
    QString password;
    QString oauthToken; // non-empty: XOAUTH2 with this token, no password
    double connectTimeout = 30;
    double idleTimeout = 60; // seconds without transfer
    std::shared_ptr<ProtocolLogger> logger;
};

using Completion = std::function<void(const km::Error &error)>;

class SmtpSession {
public:
    explicit SmtpSession(SessionSettings settings) : m_settings(std::move(settings)) {}
    // Connect, EHLO, AUTH and NOOP; nothing is sent to anyone.
    void checkAccount(Completion completion) const;
    // MAIL FROM sender, RCPT TO each recipient, DATA message.
    void send(const QString &sender, const QStringList &recipients, const QByteArray &message, Completion completion) const;

private:
    SessionSettings m_settings;
};

class ImapSession {
public:
    explicit ImapSession(SessionSettings settings) : m_settings(std::move(settings)) {}
    // Login and NOOP.
    void checkAccount(Completion completion) const;

private:
    SessionSettings m_settings;
};

} // namespace km::mail

// Defined only in test programs (weakly referenced here): a CA file added to the trusted ones.
extern "C" const char *km_mail_test_certificate_authority() __attribute__((weak));
