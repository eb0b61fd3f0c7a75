// A participation role by libical's constant name.
#pragma once

#include "icalendar/ICObject.h"

// Stores a participation role as plain text, with factories that fill in the libical constant
// names. The text is neither checked nor converted to libical's enum here, so other code has to
// compare or map the string.
class ICRole : public ICObject {
public:
    ICRole() = default;
    explicit ICRole(const QString &role) : m_role(role) {}

    static std::shared_ptr<ICRole> chairRole() { return std::make_shared<ICRole>(QStringLiteral("ICAL_ROLE_CHAIR")); }
    static std::shared_ptr<ICRole> requiredParticipantRole() { return std::make_shared<ICRole>(QStringLiteral("ICAL_ROLE_REQPARTICIPANT")); }
    static std::shared_ptr<ICRole> optionalParticipantRole() { return std::make_shared<ICRole>(QStringLiteral("ICAL_ROLE_OPTPARTICIPANT")); }
    static std::shared_ptr<ICRole> nonParticipantRole() { return std::make_shared<ICRole>(QStringLiteral("ICAL_ROLE_NONPARTICIPANT")); }
    // Holds a real name, unlike a default constructed ICRole, whose text is null.
    static std::shared_ptr<ICRole> noRole() { return std::make_shared<ICRole>(QStringLiteral("ICAL_ROLE_NONE")); }

    const QString &role() const { return m_role; }
    void setRole(const QString &r) { m_role = r; }

private:
    QString m_role;
};
