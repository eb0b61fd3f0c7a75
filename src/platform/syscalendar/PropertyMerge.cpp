#include "platform/syscalendar/PropertyMerge.h"

#include <QList>
#include <map>
#include <memory>
#include <vector>

namespace km::syscal {
namespace {

// One content line as it stands in its text (continuation lines and line ends included).
struct Line {
    QByteArray raw;
    QByteArray name;     // upper case, up to the first ':' or ';'
    QByteArray unfolded; // without line ends and folding
};

struct Component {
    QByteArray kind;
    Line begin, end;
    std::vector<Line> properties;
    std::vector<std::unique_ptr<Component>> children;
};

std::vector<Line> splitLines(const QByteArray &text)
{
    std::vector<Line> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype next = text.indexOf('\n', at);
        next = next < 0 ? text.size() : next + 1;
        const QByteArray physical = text.mid(at, next - at);
        at = next;
        QByteArray content = physical;
        while (content.endsWith('\n') || content.endsWith('\r'))
            content.chop(1);
        if ((physical.startsWith(' ') || physical.startsWith('\t')) && !lines.empty()) {
            lines.back().raw += physical;
            lines.back().unfolded += content.mid(1);
            continue;
        }
        if (content.isEmpty()) {
            if (!lines.empty())
                lines.back().raw += physical; // blank lines stay where they were
            continue;
        }
        lines.push_back({physical, {}, content});
    }
    for (Line &l : lines) {
        qsizetype cut = l.unfolded.size();
        for (const char c : {':', ';'}) {
            const qsizetype i = l.unfolded.indexOf(c);
            if (i >= 0 && i < cut)
                cut = i;
        }
        l.name = l.unfolded.left(cut).trimmed().toUpper();
    }
    return lines;
}

QByteArray valueOf(const Line &l)
{
    const qsizetype i = l.unfolded.indexOf(':');
    return i < 0 ? QByteArray() : l.unfolded.mid(i + 1).trimmed();
}

// The tree of a VCALENDAR text; null when BEGIN and END do not pair up.
std::unique_ptr<Component> parseTree(const QByteArray &text)
{
    std::vector<Line> lines = splitLines(text);
    std::vector<std::unique_ptr<Component>> stack;
    std::unique_ptr<Component> root;
    for (Line &l : lines) {
        if (l.name == "BEGIN") {
            auto c = std::make_unique<Component>();
            c->kind = valueOf(l).toUpper();
            c->begin = std::move(l);
            stack.push_back(std::move(c));
        } else if (l.name == "END") {
            if (stack.empty() || valueOf(l).toUpper() != stack.back()->kind)
                return nullptr;
            std::unique_ptr<Component> done = std::move(stack.back());
            stack.pop_back();
            done->end = std::move(l);
            if (stack.empty()) {
                if (root)
                    return nullptr; // one calendar a file
                root = std::move(done);
            } else {
                stack.back()->children.push_back(std::move(done));
            }
        } else {
            if (stack.empty())
                return nullptr;
            stack.back()->properties.push_back(std::move(l));
        }
    }
    if (!stack.empty() || !root || root->kind != "VCALENDAR")
        return nullptr;
    return root;
}

QByteArray textOf(const Component &c)
{
    QByteArray out = c.begin.raw;
    for (const Line &l : c.properties)
        out += l.raw;
    for (const auto &child : c.children)
        out += textOf(*child);
    return out + c.end.raw;
}

QByteArray groupText(const Component &c, const QByteArray &name)
{
    QByteArray out;
    for (const Line &l : c.properties)
        if (l.name == name)
            out += l.unfolded + '\n';
    return out;
}

QByteArray propertyValue(const Component &c, const QByteArray &name)
{
    for (const Line &l : c.properties)
        if (l.name == name)
            return l.unfolded;
    return {};
}

// What names an item inside the calendar in libical's texts (the baseline and the edit).
QByteArray keyOf(const Component &c)
{
    if (c.kind == "VTIMEZONE")
        return c.kind + '|' + valueOf(Line{{}, {}, propertyValue(c, "TZID")});
    return c.kind + '|' + propertyValue(c, "UID") + '|' + propertyValue(c, "RECURRENCE-ID");
}

QByteArray childrenText(const Component &c)
{
    QByteArray out;
    for (const auto &child : c.children)
        out += textOf(*child);
    return out;
}

// One component: the original's lines where the edit left a property as the baseline has it.
QByteArray mergeComponent(const Component &original, const Component &baseline, const Component &edited)
{
    QByteArray out = original.begin.raw;
    std::map<QByteArray, bool> done;
    for (const Line &l : original.properties) {
        const bool same = groupText(baseline, l.name) == groupText(edited, l.name);
        if (same) {
            out += l.raw;
            continue;
        }
        if (done[l.name])
            continue;
        done[l.name] = true;
        for (const Line &e : edited.properties)
            if (e.name == l.name)
                out += e.raw;
    }
    // Properties the edit added.
    for (const Line &e : edited.properties) {
        if (done.count(e.name))
            continue;
        bool inOriginal = false;
        for (const Line &l : original.properties)
            inOriginal = inOriginal || l.name == e.name;
        if (inOriginal || groupText(baseline, e.name) == groupText(edited, e.name))
            continue;
        done[e.name] = true;
        for (const Line &x : edited.properties)
            if (x.name == e.name)
                out += x.raw;
    }
    // Sub-components (alarms) go together: as they were, or as the edit made them.
    out += childrenText(baseline) == childrenText(edited) ? childrenText(original) : childrenText(edited);
    return out + original.end.raw;
}

} // namespace

std::optional<QByteArray> mergeByProperty(const QByteArray &original, const QByteArray &baseline, const QByteArray &edited)
{
    const std::unique_ptr<Component> o = parseTree(original);
    const std::unique_ptr<Component> b = parseTree(baseline);
    const std::unique_ptr<Component> e = parseTree(edited);
    if (!o || !b || !e)
        return std::nullopt;

    // The original's items and libical's reading of them pair up in order; zones by their TZID.
    std::map<const Component *, const Component *> baselineOf; // original -> baseline
    std::vector<const Component *> oItems, bItems;
    std::map<QByteArray, const Component *> bZones;
    for (const auto &c : b->children)
        (c->kind == "VTIMEZONE" ? (void)bZones.emplace(keyOf(*c), c.get()) : bItems.push_back(c.get()));
    for (const auto &c : o->children) {
        if (c->kind == "VTIMEZONE") {
            const auto it = bZones.find(keyOf(*c));
            if (it != bZones.end())
                baselineOf[c.get()] = it->second;
        } else {
            oItems.push_back(c.get());
        }
    }
    if (oItems.size() != bItems.size())
        return std::nullopt;
    for (size_t i = 0; i < oItems.size(); ++i) {
        if (oItems[i]->kind != bItems[i]->kind)
            return std::nullopt;
        baselineOf[oItems[i]] = bItems[i];
    }
    std::map<QByteArray, const Component *> editedByKey;
    for (const auto &c : e->children)
        editedByKey.emplace(keyOf(*c), c.get());

    // The calendar's own properties by the same rule as an item's; its items one by one.
    QByteArray head = o->begin.raw;
    {
        std::map<QByteArray, bool> done;
        for (const Line &l : o->properties) {
            if (groupText(*b, l.name) == groupText(*e, l.name)) {
                head += l.raw;
            } else if (!done[l.name]) {
                done[l.name] = true;
                for (const Line &x : e->properties)
                    if (x.name == l.name)
                        head += x.raw;
            }
        }
    }
    QByteArray out = head;
    std::map<const Component *, bool> used; // edited components written
    for (const auto &c : o->children) {
        const auto bit = baselineOf.find(c.get());
        if (bit == baselineOf.end()) {
            out += textOf(*c); // libical did not read it: it stays as it is
            continue;
        }
        const auto eit = editedByKey.find(keyOf(*bit->second));
        if (eit == editedByKey.end())
            continue; // the edit removed it
        used[eit->second] = true;
        out += mergeComponent(*c, *bit->second, *eit->second);
    }
    // What the edit added, and the zones the file names without defining them.
    for (const auto &c : e->children)
        if (!used.count(c.get()))
            out += textOf(*c);
    // Calendar properties the edit added.
    QByteArray added;
    for (const Line &x : e->properties) {
        bool inOriginal = false;
        for (const Line &l : o->properties)
            inOriginal = inOriginal || l.name == x.name;
        if (!inOriginal && groupText(*b, x.name) != groupText(*e, x.name))
            added += x.raw;
    }
    if (!added.isEmpty()) {
        const qsizetype at = out.indexOf(o->begin.raw) + o->begin.raw.size();
        out.insert(at, added);
    }
    out += o->end.raw;
    // The lines the edit wrote end as the file's own do (a file of bare line feeds stays so).
    if (!original.contains('\r'))
        out.replace("\r\n", "\n");
    return out;
}

} // namespace km::syscal
