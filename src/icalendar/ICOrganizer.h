// The ORGANIZER property: a "mailto:" address with CN, DIR, SENT-BY and LANGUAGE.
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

#include <QUrl>

class ICOrganizer : public ICProperty {
public:
    ICOrganizer() = default;
    // "mailto:" is put in front unless the text already begins with it (in any case).
    explicit ICOrganizer(const QString &email);

    static std::shared_ptr<ICOrganizer> organizerWithEmail(const QString &email) { return std::make_shared<ICOrganizer>(email); }
    static std::shared_ptr<ICOrganizer> organizerWithProperty(icalproperty *p);

    // X parameters are read but not written.
    ic::PropertyPtr newIcalproperty() const override;

    const QString &email() const { return m_email; }
    void setEmail(const QString &e) { m_email = e; }
    const QString &commonName() const { return m_commonName; }
    void setCommonName(const QString &n) { m_commonName = n; }
    const QUrl &directory() const { return m_directory; }
    void setDirectory(const QUrl &d) { m_directory = d; }
    const QString &sentByEmailAddress() const { return m_sentBy; }
    void setSentByEmailAddress(const QString &s) { m_sentBy = s; }
    const QString &language() const { return m_language; }
    void setLanguage(const QString &l) { m_language = l; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    QString m_email;
    QString m_commonName;
    QUrl m_directory;
    QString m_sentBy;
    QString m_language;
    ICXParameterList m_xParameters;
};

using ICOrganizerPtr = std::shared_ptr<ICOrganizer>;
