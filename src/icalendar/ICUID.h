// The UID property.
#pragma once

#include "icalendar/ICValueProperty.h"

// A null UID writes neither a property nor a text line. An identifier handed in is kept as given,
// with no check of its form.
class ICUID : public ICValueProperty {
public:
    ICUID() = default;
    explicit ICUID(const QString &uid) : m_uid(uid) {}

    // A new identifier: a random UUID in upper-case 8-4-4-4-12 form.
    static std::shared_ptr<ICUID> uid();
    static std::shared_ptr<ICUID> uidWithUID(const QString &uid) { return std::make_shared<ICUID>(uid); }
    static std::shared_ptr<ICUID> uidWithProperty(icalproperty *p);
    // 16 bytes make 32 hex digits, and four hyphens bring the string to 36 characters.
    static QString newUUIDString();

    const QString &uidString() const { return m_uid; }
    void setUid(const QString &u) { m_uid = u; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    QString m_uid;
};

using ICUIDPtr = std::shared_ptr<ICUID>;
