// Small helpers at the libical boundary: owning pointers, text, iteration and the model's log.
#pragma once

#include <libical/ical.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace km {
class Error;
}

namespace ic {

// Errors of reading and writing iCalendar text.
inline const QString kErrorDomain = QStringLiteral("ICCalendarErrorDomain");
enum ErrorCode : int {
    NotAComponent = 1,     // text libical cannot parse
    NotACalendar = 2,      // a component of another kind
    TextTooLarge = 3,      // text above the reading limit
    AttachmentTooLarge = 4, // inline data above the attachment limit (dropped)
    PropertyDropped = 5,    // a property libical or the model refused (dropped)
    ZoneReplaced = 6        // a damaged VTIMEZONE replaced by the system zone of its name
};

// Problems met while reading that drop a part and let reading go on are reported to the innermost
// scope on this thread (the calendar reader opens one).
class ReadIssueScope {
public:
    ReadIssueScope();
    ~ReadIssueScope();
    ReadIssueScope(const ReadIssueScope &) = delete;
    ReadIssueScope &operator=(const ReadIssueScope &) = delete;
    const QList<km::Error> &issues() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    ReadIssueScope *m_outer;
    friend void reportReadIssue(const km::Error &error);
// Logs text and reports it as a PropertyDropped read issue: a part of the text that is not read.
void reportDroppedPart(const QString &text);
};
void reportReadIssue(const km::Error &error);
// Logs text and reports it as a PropertyDropped read issue: a part of the text that is not read.
void reportDroppedPart(const QString &text);

struct PropertyDeleter {
    void operator()(icalproperty *p) const;
};
struct ComponentDeleter {
    void operator()(icalcomponent *c) const;
};
struct ParameterDeleter {
    void operator()(icalparameter *p) const;
};
struct AttachDeleter {
    void operator()(icalattach *a) const;
};

// New libical objects that the holder owns; release() hands them to a parent.
using PropertyPtr = std::unique_ptr<icalproperty, PropertyDeleter>;
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;
using ParameterPtr = std::unique_ptr<icalparameter, ParameterDeleter>;
using AttachPtr = std::unique_ptr<icalattach, AttachDeleter>;

// Makes libical's errors non-fatal; runs once per process (every reader and writer calls it).
void ensureInitialised();

// Hands a property or sub-component to a parent; null adds nothing.
void addProperty(icalcomponent *parent, PropertyPtr property);
void addComponent(icalcomponent *parent, ComponentPtr child);
void addParameter(icalproperty *property, ParameterPtr parameter);

// Snapshots of a libical object's children, so that nested lookups cannot disturb a walk.
std::vector<icalproperty *> properties(icalcomponent *c, icalproperty_kind kind = ICAL_ANY_PROPERTY);
std::vector<icalcomponent *> components(icalcomponent *c, icalcomponent_kind kind = ICAL_ANY_COMPONENT);
std::vector<icalparameter *> parameters(icalproperty *p, icalparameter_kind kind = ICAL_ANY_PARAMETER);

// The component libical makes of text (several top-level components under an XROOT; null for no
// component), fed to libical's parser one unfolded content line at a time: libical's own line
// reader takes time quadratic in a line's length. Text after a NUL byte is not read.
ComponentPtr componentWithText(const QByteArray &text);

// The component of `kind` that text holds; null, logged as "<where>: ..." naming `what` ("a to do"),
// when the text is no component or one of another kind.
ComponentPtr componentOfKindWithString(const QString &text, icalcomponent_kind kind, const QString &where,
                                       const QString &what);

// Text of libical objects, serialised through the re-entrant calls (no ring buffer).
QByteArray propertyText(const icalproperty *p);
QByteArray componentText(icalcomponent *c);

// A UTF-8 C text as a string; null gives the default.
QString str(const char *text, const QString &defaultValue = QString());
inline QByteArray utf8(const QString &s) { return s.toUtf8(); }

QString propertyKindName(const icalproperty *p);
QString parameterKindName(const icalparameter *p);
QString componentKindName(const icalcomponent *c);

// The property's X name ("X-FOO") for X properties, else libical's name of its kind.
QString propertyName(const icalproperty *p);

// X parameter access.
QString xParameterName(const icalparameter *p);
QString xParameterValue(const icalparameter *p);

// Counts X-LIC-ERROR properties in c and all nested components.
int countParseErrors(icalcomponent *c);
// Reports an X-LIC-ERROR property (one libical refused and removed) as a read issue
// "<component>: <libical's message>"; each reader reports those of the components it reads.
void reportParseError(icalproperty *xlicError);


// The model's log: console-style lines without levels (through the platform log). Tests can watch
// the lines with a log observer.
void log(const QString &line);
using LogObserver = std::function<void(const QString &)>;
// Installs an observer (empty to remove); returns the previous one.
LogObserver setLogObserver(LogObserver observer);

} // namespace ic
