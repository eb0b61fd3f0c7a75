// One contact identifier as a small value.
#pragma once

#include <QString>

// Wraps one identifier string so that it can be passed, changed and ordered as a value of its own.
class BXContactIdentifier {
public:
    static BXContactIdentifier Identifier(const QString &identifier)
    {
        BXContactIdentifier i;
        i.m_identifier = identifier;
        return i;
    }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &v) { m_identifier = v; }

private:
    QString m_identifier;
};

// -1, 0 or +1 by the identifiers.
inline int compareBXContactIdentifiers(const BXContactIdentifier &a, const BXContactIdentifier &b)
{
    // QString::compare promises only the sign of its result, hence the reduction below. It is
    // case-sensitive: "a" against "B" gives 1.
    const int c = QString::compare(a.identifier(), b.identifier());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
