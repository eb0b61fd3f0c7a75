/*
 * Wraps libical's C interface in owning pointers, snapshots and string conversions, and collects
 * what goes wrong while reading. A dropped part is logged and then added to the innermost
 * ReadIssueScope of the thread, if one is open. Log lines go first to an optional observer shared
 * by the whole process and then to the platform log.
 */
#include "icalendar/ICLibical.h"

#include "platform/base/Error.h"
#include "platform/base/Log.h"
#include "platform/syscalendar/LibicalText.h"

#include <mutex>

namespace ic {

struct ReadIssueScope::Impl {
    // Kept out of the header, where km::Error is only declared and not defined.
    QList<km::Error> issues;
};

namespace {
// One pointer per thread, so readers on different threads do not mix their issues and need no
// lock.
thread_local ReadIssueScope *tlsReadIssueScope = nullptr;
}

// Remembers the scope that was current, which makes scopes a linked stack.
ReadIssueScope::ReadIssueScope() : d(std::make_unique<Impl>()), m_outer(tlsReadIssueScope)
{
    tlsReadIssueScope = this;
}

ReadIssueScope::~ReadIssueScope()
{
    // Scopes must end in the reverse order of their creation, on the thread that made them;
    // otherwise this restores the wrong one.
    tlsReadIssueScope = m_outer;
}

const QList<km::Error> &ReadIssueScope::issues() const
{
    return d->issues;
}

void reportReadIssue(const km::Error &error)
{
    // Only the innermost scope receives the issue; outer ones are not told. With no scope open the
    // issue is discarded.
    if (tlsReadIssueScope)
        tlsReadIssueScope->d->issues.append(error);
}

void reportDroppedPart(const QString &text)
{
    log(text);
    reportReadIssue(km::Error::make(kErrorDomain, PropertyDropped, text));
}

void PropertyDeleter::operator()(icalproperty *p) const
{
    if (p)
        icalproperty_free(p);
}
void ComponentDeleter::operator()(icalcomponent *c) const
{
    if (c)
        icalcomponent_free(c);
}
void ParameterDeleter::operator()(icalparameter *p) const
{
    if (p)
        icalparameter_free(p);
}
void AttachDeleter::operator()(icalattach *a) const
{
    if (a)
        icalattach_unref(a);
}

void ensureInitialised()
{
    static std::once_flag once;
    // With fatal errors on, libical aborts the process when it meets bad input. call_once makes
    // simultaneous first calls wait until the setting is made.
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

void addProperty(icalcomponent *parent, PropertyPtr property)
{
    // release() runs only once both pointers are known to be set. With a null parent the property
    // stays in its smart pointer and is freed on return.
    if (parent && property)
        icalcomponent_add_property(parent, property.release());
}

void addComponent(icalcomponent *parent, ComponentPtr child)
{
    if (parent && child)
        icalcomponent_add_component(parent, child.release());
}

void addParameter(icalproperty *property, ParameterPtr parameter)
{
    if (property && parameter)
        icalproperty_add_parameter(property, parameter.release());
}

namespace {
// The children of `owner` of one kind, in order, through libical's first/next walk; a snapshot,
// so the caller may change the owner while going through them.
template <class Child, class Owner, class Kind>
std::vector<Child *> children(Owner *owner, Kind kind, Child *(*first)(Owner *, Kind), Child *(*next)(Owner *, Kind))
{
    std::vector<Child *> out;
    if (!owner)
        return out;
    // The walk ends before the caller sees a child. The pointers are borrowed and become invalid
    // once their owner is freed.
    for (Child *x = first(owner, kind); x; x = next(owner, kind))
        out.push_back(x);
    return out;
}
} // namespace

std::vector<icalproperty *> properties(icalcomponent *c, icalproperty_kind kind)
{
    return children(c, kind, icalcomponent_get_first_property, icalcomponent_get_next_property);
}

std::vector<icalcomponent *> components(icalcomponent *c, icalcomponent_kind kind)
{
    return children(c, kind, icalcomponent_get_first_component, icalcomponent_get_next_component);
}

std::vector<icalparameter *> parameters(icalproperty *p, icalparameter_kind kind)
{
    return children(p, kind, icalproperty_get_first_parameter, icalproperty_get_next_parameter);
}

QByteArray propertyText(const icalproperty *p)
{
    if (!p)
        return {};
    // The _r call returns a buffer that the caller must free, so the text is copied before the
    // release below.
    char *s = icalproperty_as_ical_string_r(const_cast<icalproperty *>(p));
    // If libical gives no text the result is empty but not null; a null result means there was no
    // property.
    QByteArray out(s ? s : "");
    icalmemory_free_buffer(s);
    return out;
}

QByteArray componentText(icalcomponent *c)
{
    if (!c)
        return {};
    char *s = icalcomponent_as_ical_string_r(c);
    QByteArray out(s ? s : "");
    icalmemory_free_buffer(s);
    return out;
}

QString str(const char *text, const QString &defaultValue)
{
    // Only a null pointer gives the default; an empty C text gives an empty string.
    return text ? QString::fromUtf8(text) : defaultValue;
}

QString propertyKindName(const icalproperty *p)
{
    return str(icalproperty_kind_to_string(icalproperty_isa(const_cast<icalproperty *>(p))), QStringLiteral(""));
}

QString parameterKindName(const icalparameter *p)
{
    return str(icalparameter_kind_to_string(icalparameter_isa(const_cast<icalparameter *>(p))), QStringLiteral(""));
}

QString componentKindName(const icalcomponent *c)
{
    return str(icalcomponent_kind_to_string(icalcomponent_isa(c)), QStringLiteral(""));
}

ComponentPtr componentWithText(const QByteArray &text)
{
    ensureInitialised();
    return ComponentPtr(km::syscal::parseICalendarText(text));
}

ComponentPtr componentOfKindWithString(const QString &text, icalcomponent_kind kind, const QString &where,
                                       const QString &what)
{
    ensureInitialised();
    ComponentPtr c = componentWithText(text.toUtf8());
    if (!c) {
        log(QStringLiteral("%1: string provided is not a valid libical component.").arg(where));
        return nullptr;
    }
    // A component of the wrong kind is freed on return, as c still owns it.
    if (icalcomponent_isa(c.get()) != kind) {
        log(QStringLiteral("%1: the string is a valid libical component, but not %2 as expected (found '%3').")
                .arg(where, what, componentKindName(c.get())));
        return nullptr;
    }
    return c;
}

QString propertyName(const icalproperty *p)
{
    // The kind name would be the same for all X properties, so their own name is read instead.
    if (icalproperty_isa(const_cast<icalproperty *>(p)) == ICAL_X_PROPERTY)
        return str(icalproperty_get_x_name(const_cast<icalproperty *>(p)), QStringLiteral(""));
    return propertyKindName(p);
}

QString xParameterName(const icalparameter *p)
{
    // No default is passed, so a missing name comes back as a null string and can be told from an
    // empty one.
    return str(icalparameter_get_xname(const_cast<icalparameter *>(p)));
}

QString xParameterValue(const icalparameter *p)
{
    return str(icalparameter_get_xvalue(const_cast<icalparameter *>(p)));
}

void reportParseError(icalproperty *p)
{
    // A property not attached to a component has no parent, and its message then starts with "?".
    icalcomponent *owner = icalproperty_get_parent(p);
    reportDroppedPart(QStringLiteral("%1: %2").arg(owner ? componentKindName(owner) : QStringLiteral("?"),
                                                   str(icalproperty_get_xlicerror(p), QStringLiteral(""))));
}

int countParseErrors(icalcomponent *c)
{
    if (!c)
        return 0;
    // This counts direct properties only, and the loop adds the nested ones: a calendar with 1
    // error and two events with 2 each gives 5.
    int n = icalcomponent_count_properties(c, ICAL_XLICERROR_PROPERTY);
    for (icalcomponent *s : components(c))
        n += countParseErrors(s);
    return n;
}

namespace {
std::mutex &observerMutex()
{
    // A local static is built on first use, so logging works even while other static objects are
    // being set up.
    static std::mutex m;
    return m;
}
LogObserver &observerSlot()
{
    static LogObserver o;
    return o;
}
} // namespace

void log(const QString &line)
{
    LogObserver o;
    {
        std::lock_guard lock(observerMutex());
        // The observer is copied under the lock and called after it is released. Calling it inside
        // would deadlock if it logged or installed another observer, since the mutex is not
        // recursive.
        o = observerSlot();
    }
    if (o)
        o(line);
    KM_LOG_WARN(line);
}

LogObserver setLogObserver(LogObserver observer)
{
    std::lock_guard lock(observerMutex());
    // Taking the old observer and storing the new one happen under one lock, so no change is lost
    // between them. A log() call on another thread may still be running its copy of the old one
    // after this returns.
    LogObserver old = std::move(observerSlot());
    observerSlot() = std::move(observer);
    return old;
}

} // namespace ic
