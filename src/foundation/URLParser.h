// Reader of the query pieces of a URL text ("name=value" pieces after the first "?").
#pragma once

#include <QString>
#include <QStringList>

class URLParser {
public:
    explicit URLParser(const QString &urlString);

    // The value of the first piece "name=value" with a non-empty value (not percent-decoded);
    // null when there is none.
    QString valueForVariable(const QString &name) const;

    const QStringList &variables() const { return m_variables; }
    void setVariables(const QStringList &variables) { m_variables = variables; }

private:
    QStringList m_variables;
};
