// The one error value of every layer: a domain text, a numeric code and a userInfo map.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace km {

class Error {
public:
    // userInfo keys with the platform's spellings.
    static inline const QString kLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
    static inline const QString kUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
    static inline const QString kFilePathKey = QStringLiteral("NSFilePath");

    Error() = default;
    Error(QString domain, long long code, QVariantMap userInfo = {})
        : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo)) {}
    // Shorthand with a description.
    static Error make(const QString &domain, long long code, const QString &description);

    // A default-constructed error is "no error".
    bool isNull() const { return m_domain.isEmpty() && m_code == 0; }
    explicit operator bool() const { return !isNull(); }

    const QString &domain() const { return m_domain; }
    long long code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    QString localizedDescription() const;
    // "domain code: description", for logs.
    QString toString() const;

    bool is(const QString &domain, long long code) const { return m_domain == domain && m_code == code; }
    friend bool operator==(const Error &a, const Error &b)
    {
        return a.m_domain == b.m_domain && a.m_code == b.m_code && a.m_userInfo == b.m_userInfo;
    }

private:
    QString m_domain;
    long long m_code = 0;
    QVariantMap m_userInfo;
};

} // namespace km

Q_DECLARE_METATYPE(km::Error)
