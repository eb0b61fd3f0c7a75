// Hides credentials in every text the HTTP client logs or puts into an error: the values of
// named query and form parameters, of named JSON members, of credential headers, "Bearer" tokens,
// and literal values a service registers (a live token, the build's client secret). Thread-safe:
// services add names and literals while requests run.
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <mutex>

namespace km::web {

class LogMasker {
public:
    static inline const QString kMask = QStringLiteral("********");
    static constexpr int kMaximumLiterals = 64;

    // With the names every service shares: query and form names phash, apiKey, password,
    // access_token, refresh_token, client_secret, code; JSON members password, phash, apiKey,
    // access_token, refresh_token, client_secret; headers Authorization, Cookie, Set-Cookie.
    LogMasker();
    LogMasker(const LogMasker &) = delete;
    LogMasker &operator=(const LogMasker &) = delete;

    void addQueryName(const QString &name);
    void addBodyKey(const QString &key);
    void addHeaderName(const QByteArray &name);
    // Masked wherever it appears (as it is and percent-encoded); texts under 4 characters are
    // ignored, since they would mask ordinary words. The newest kMaximumLiterals are kept (a
    // token refreshed hourly must not slow every log line down over months).
    void addLiteral(const QString &value);
    void removeLiteral(const QString &value);
    int literalCount() const;
    // True: the addresses are users' or outside services' (downloads), whose paths and queries
    // may hold a key or a place: errors show them without query and fragment, log lines only
    // their origin.
    void setHidesAddressDetails(bool hide);

    // An address as errors and tickets show it: without user info, its query masked (or left out
    // with the fragment, see setHidesAddressDetails); the encoded text otherwise as handed in.
    QString maskAddress(const QByteArray &encoded) const;
    // An address as log lines show it: as maskAddress, or only the origin (setHidesAddressDetails).
    QString logAddress(const QByteArray &encoded) const;

    // Every rule over a free text: a URL, a form or JSON body, a log line.
    QString mask(const QString &text) const;
    QString mask(const QByteArray &utf8) const { return mask(QString::fromUtf8(utf8)); }
    // A header value: wholly masked for a credential header, else through mask().
    QString maskHeaderValue(const QByteArray &name, const QByteArray &value) const;
    // "Name: value" pairs joined by ", ", values masked.
    QString maskHeaders(const QList<QPair<QByteArray, QByteArray>> &headers) const;
    // The error with every text of its user info masked (underlying errors too).
    km::Error maskError(const km::Error &error) const;

private:
    void rebuild();
    QVariant maskValue(const QVariant &v) const;

    mutable std::mutex m_mutex;
    QStringList m_queryNames;
    QStringList m_bodyKeys;
    QList<QByteArray> m_headerNames;
    QStringList m_literals;
    bool m_hidesDetails = false;
    QRegularExpression m_queryRule;
    QRegularExpression m_jsonRule;
    QRegularExpression m_headerRule;
};

} // namespace km::web
