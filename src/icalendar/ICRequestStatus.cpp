/*
 * Reads a libical request status into its code, texts and parameters, derives major and minor
 * numbers and a category from the code, and builds a libical property back from the fields.
 * Building passes the texts through internText first, because the property goes on pointing at
 * them.
 */
#include "icalendar/ICRequestStatus.h"

#include <mutex>
#include <set>
#include <string>

namespace {
// libical's request-status value keeps the caller's text pointers without copying them, and
// serialises them whenever the property is written. The texts therefore live in a process-wide
// pool for the life of the process (request statuses are few and short).
const char *internText(const QString &s)
{
    // The set is shared by all threads, so each insert runs under this lock.
    static std::mutex m;
    static std::set<std::string> pool;
    std::lock_guard lock(m);
    // Set nodes do not move on later inserts and nothing is erased, so the pointer stays valid; a
    // repeated text yields the pointer already stored.
    return pool.insert(s.toStdString()).first->c_str();
}
} // namespace

std::shared_ptr<ICRequestStatus> ICRequestStatus::requestStatusWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICRequestStatus>();
    const struct icalreqstattype r = icalproperty_get_requeststatus(p);
    o->m_code = r.code;
    // A missing text leaves the member as the constructor set it.
    if (r.desc)
        o->m_description = QString::fromUtf8(r.desc);
    if (r.debug)
        o->m_debugString = QString::fromUtf8(r.debug);
    for (icalparameter *x : ic::parameters(p)) {
        // A parameter the helper does not take is logged and dropped, so it is absent when the
        // property is built again.
        if (!ic::readLanguageOrXParameter(x, &o->m_language, &o->m_xParameters))
            ic::log(QStringLiteral("ICRequestStatus: unknown parameter type found: %1").arg(ic::parameterKindName(x)));
    }
    return o;
}

short ICRequestStatus::statusCodeMajor() const
{
    return icalenum_reqstat_major(static_cast<icalrequeststatus>(m_code));
}

short ICRequestStatus::statusCodeMinor() const
{
    return icalenum_reqstat_minor(static_cast<icalrequeststatus>(m_code));
}

QString ICRequestStatus::statusCategory() const
{
    const short major = statusCodeMajor();
    switch (major) {
    case 1:
        return QStringLiteral("Preliminary success");
    case 2:
        return QStringLiteral("Successful");
    case 3:
        return QStringLiteral("Client error");
    case 4:
        return QStringLiteral("Scheduling error");
    // A code missing from libical's table gives major -1 and ends up here, as does any major
    // outside 1 to 4.
    default:
        ic::log(QStringLiteral("unknown major status code: %1").arg(major));
        return {};
    }
}

ic::PropertyPtr ICRequestStatus::newIcalproperty() const
{
    // Code 0 is the default and counts as no status, whatever texts are set.
    if (m_code == 0)
        return nullptr;
    struct icalreqstattype r;
    r.code = static_cast<icalrequeststatus>(m_code);
    r.desc = m_description.isNull() ? nullptr : internText(m_description);
    r.debug = m_debugString.isNull() ? nullptr : internText(m_debugString);
    ic::PropertyPtr p(icalproperty_new_requeststatus(r));
    if (!p)
        return p;
    ic::addLanguageAndXParameters(p.get(), m_language, m_xParameters);
    return p;
}
