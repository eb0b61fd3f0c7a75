#include "platform/syscalendar/LibicalText.h"

#include <QByteArray>
#include <memory>

namespace km::syscal {
namespace {

struct ParserDeleter {
    void operator()(icalparser *p) const { icalparser_free(p); }
};
struct ComponentDeleter {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};

// Each content line of text with its folds removed (CR LF, or LF, then one space or tab), without
// the line end, in order; one pass over the text.
template <class Line> void forEachUnfoldedLine(QByteArrayView text, Line &&line)
{
    QByteArray current;
    bool have = false;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = n;
        qsizetype stop = end;
        if (stop > pos && text[stop - 1] == '\r')
            --stop;
        const QByteArrayView physical = text.sliced(pos, stop - pos);
        if (have && !physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            current.append(physical.sliced(1));
        } else {
            if (have)
                line(current);
            current.resize(0); // keeps its capacity: one buffer for all lines
            current.append(physical);
            have = true;
        }
        pos = end + 1;
    }
    if (have)
        line(current);
}

} // namespace

icalcomponent *parseICalendarText(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    std::unique_ptr<icalparser, ParserDeleter> parser(icalparser_new());
    std::unique_ptr<icalcomponent, ComponentDeleter> root;
    forEachUnfoldedLine(text, [&](QByteArray &line) {
        // As libical's own reader: each finished top-level component is collected, several go
        // under an XROOT.
        icalcomponent *c = icalparser_add_line(parser.get(), line.data());
        if (!c)
            return;
        if (!root) {
            root.reset(c);
            return;
        }
        if (icalcomponent_isa(root.get()) != ICAL_XROOT_COMPONENT) {
            std::unique_ptr<icalcomponent, ComponentDeleter> x(icalcomponent_new(ICAL_XROOT_COMPONENT));
            icalcomponent_add_component(x.get(), root.release());
            root = std::move(x);
        }
        icalcomponent_add_component(root.get(), c);
    });
    // A component still open at the end of the text (no END line) is what libical's own reader
    // gives too: nothing.
    return root.release();
}

} // namespace km::syscal
