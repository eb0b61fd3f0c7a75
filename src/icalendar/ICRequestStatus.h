// The REQUEST-STATUS property: libical's status code, texts, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

class ICRequestStatus : public ICProperty {
public:
    ICRequestStatus() : m_debugString(QStringLiteral("")) {}

    static std::shared_ptr<ICRequestStatus> requestStatusWithProperty(icalproperty *p);

    int code() const { return m_code; }
    void setCode(int c) { m_code = c; }
    const QString &description() const { return m_description; }
    void setDescription(const QString &d) { m_description = d; }
    const QString &debugString() const { return m_debugString; }
    void setDebugString(const QString &d) { m_debugString = d; }
    const QString &textualException() const { return m_textualException; }
    void setTextualException(const QString &t) { m_textualException = t; }
    const QString &language() const { return m_language; }
    void setLanguage(const QString &l) { m_language = l; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

    // Major and minor number of the code in libical's table; -1 when the table lacks it.
    short statusCodeMajor() const;
    short statusCodeMinor() const;
    // The category text by the major number; null (and a log line) for others.
    QString statusCategory() const;

    ic::PropertyPtr newIcalproperty() const override;

private:
    int m_code = 0;
    QString m_description;
    QString m_debugString;
    QString m_textualException;
    QString m_language;
    ICXParameterList m_xParameters;
};

using ICRequestStatusPtr = std::shared_ptr<ICRequestStatus>;
