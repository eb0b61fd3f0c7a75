/*
 * Turns JSON model descriptions into linked, read-only entity descriptors and orders model
 * versions into upgrade chains. Loading runs in fixed passes over one model: raw entities are
 * read, parents joined and property lists flattened, relationships paired, indexes checked, and
 * hashes computed last from the settled result. Each pass returns an error text, empty on success,
 * and the first failure discards the model. Lookups by name then go through a hash table per
 * entity, with an optional memo in front of it. The hashes decide whether a store's metadata fits
 * a model, and the version set walks back through previous versions to find the steps between.
 */
#include "platform/objectstore/Model.h"

#include "platform/base/Date.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <QUuid>
#include <cstring>

namespace km::ostore {

namespace {

// The same table reads type names and, through attrTypeName, feeds them into the version hashes.
// Changing a key therefore changes the hash of every entity that has an attribute of that type.
const QHash<QString, AttrType> &typeNames()
{
    static const QHash<QString, AttrType> t = {
        {QStringLiteral("string"), AttrType::String},   {QStringLiteral("bool"), AttrType::Bool},
        {QStringLiteral("int16"), AttrType::Int16},     {QStringLiteral("int32"), AttrType::Int32},
        {QStringLiteral("int64"), AttrType::Int64},     {QStringLiteral("float"), AttrType::Float},
        {QStringLiteral("double"), AttrType::Double},   {QStringLiteral("date"), AttrType::Date},
        {QStringLiteral("binary"), AttrType::Binary},   {QStringLiteral("transformable"), AttrType::Transformable},
        {QStringLiteral("uuid"), AttrType::UUID},
    };
    return t;
}

// A letter must come first, followed by up to 127 letters, digits or underscores, so an empty
// name, "2nd" and "_id" are refused.
bool validName(const QString &n)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,127}$"));
    return re.match(n).hasMatch();
}

// JSON default -> value of the attribute's type.
bool convertDefault(const QJsonValue &v, AttrType t, QVariant *out)
{
    // An absent key reads as undefined and counts like an explicit null: the result is an invalid
    // QVariant, which linkInheritance later takes to mean that there is no default.
    if (v.isNull() || v.isUndefined()) {
        *out = QVariant();
        return true;
    }
    switch (t) {
    case AttrType::String:
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    case AttrType::Bool:
        // A number is accepted for a bool as well: 0 gives false, anything else true.
        if (!v.isBool() && !v.isDouble())
            return false;
        *out = v.isBool() ? v.toBool() : v.toDouble() != 0;
        return true;
    case AttrType::Int16:
    case AttrType::Int32:
        if (!v.isDouble())
            return false;
        *out = int(v.toInteger());
        return true;
    case AttrType::Int64:
        if (!v.isDouble())
            return false;
        *out = qlonglong(v.toInteger());
        return true;
    case AttrType::Float:
        if (!v.isDouble())
            return false;
        *out = float(v.toDouble());
        return true;
    case AttrType::Double:
        if (!v.isDouble())
            return false;
        *out = v.toDouble();
        return true;
    case AttrType::Date:
        if (!v.isDouble())
            return false;
        *out = QVariant::fromValue(km::Date(v.toDouble()));
        return true;
    // A value that is not a string reads as empty text, and both empty and malformed text parse to
    // the null UUID. One check thus refuses them all, along with a literal all-zero UUID.
    case AttrType::UUID: {
        const QUuid u(v.toString());
        if (u.isNull())
            return false;
        *out = u;
        return true;
    }
    // These types can't carry a default from JSON. A null or missing one has already been accepted
    // above, so only a real value gets here and fails the load.
    case AttrType::Binary:
    case AttrType::Transformable:
        return false;
    }
    return false;
}

// A missing rule means nullify. Matching is case-sensitive, and the returned rule means something
// only when *ok is true, since an unknown word also returns Nullify.
DeleteRule parseDeleteRule(const QString &s, bool *ok)
{
    *ok = true;
    if (s.isEmpty() || s == QLatin1String("nullify"))
        return DeleteRule::Nullify;
    if (s == QLatin1String("cascade"))
        return DeleteRule::Cascade;
    if (s == QLatin1String("deny"))
        return DeleteRule::Deny;
    if (s == QLatin1String("noAction"))
        return DeleteRule::NoAction;
    *ok = false;
    return DeleteRule::Nullify;
}

} // namespace

// Searches the table backwards by value. Each type appears there once, so the hash order of the
// walk doesn't affect the result.
QString attrTypeName(AttrType t)
{
    for (auto it = typeNames().begin(); it != typeNames().end(); ++it)
        if (it.value() == t)
            return it.key();
    return {};
}

// The walk ends because linkInheritance refuses models whose parent links form a cycle.
const EntityDesc *EntityDesc::root() const
{
    const EntityDesc *e = this;
    while (e->m_super)
        e = e->m_super;
    return e;
}

// Depth first, each child directly followed by its own descendants: with children B and C, and D
// below B, the result is B, D, C. The entity itself is not in the list.
QList<const EntityDesc *> EntityDesc::subEntities(bool recursive) const
{
    if (!recursive)
        return m_children;
    QList<const EntityDesc *> out;
    for (const EntityDesc *c : m_children) {
        out.append(c);
        out.append(c->subEntities(true));
    }
    return out;
}

// Compares descriptor addresses, so an entity of the same name from another loaded model does not
// match. An entity is a kind of itself, and a null argument gives false.
bool EntityDesc::isKindOf(const EntityDesc *e) const
{
    for (const EntityDesc *x = this; x; x = x->m_super)
        if (x == e)
            return true;
    return false;
}

// Matching by name also works with an entity name taken from another model version, where the
// pointer form would fail.
bool EntityDesc::isKindOf(QStringView entityName) const
{
    for (const EntityDesc *x = this; x; x = x->m_super)
        if (x->m_name == entityName)
            return true;
    return false;
}

namespace {
// A few code units and the length: property names differ in these almost always, and a collision
// only costs a probe.
inline size_t nameHash(const QChar *p, qsizetype n)
{
    // For six units the sampled positions are 0, 2, 3 and 5. An empty name reads no character at
    // all. The closing shift folds higher bits into the low ones, because callers mask off all but
    // the low bits.
    size_t h = size_t(n) * 0x9E3779B1u;
    if (n > 0)
        h ^= p[0].unicode() * 0x85EBCA77u ^ p[n - 1].unicode() * 0xC2B2AE3Du ^ p[n / 2].unicode() * 0x27D4EB2Fu
             ^ p[n / 3].unicode() * 0x165667B1u;
    return h ^ (h >> 13);
}

// Whether n code units at a and b are equal: a property name is short, compared eight bytes at a
// time in place of a call.
inline bool sameUnits(const QChar *a, const QChar *b, qsizetype n)
{
    const char *x = reinterpret_cast<const char *>(a);
    const char *y = reinterpret_cast<const char *>(b);
    const size_t bytes = size_t(n) * sizeof(QChar);
    // memcpy allows reads at addresses not aligned for the word type. The third argument only
    // selects that type; its value is ignored.
    const auto same = [](const char *p, const char *q, auto word) {
        decltype(word) u, v;
        std::memcpy(&u, p, sizeof u);
        std::memcpy(&v, q, sizeof v);
        return u == v;
    };
    // Whole words, then the last word of the name (overlapping the one before).
    if (bytes >= 8) {
        // The loop stops short of the last word, which is compared separately below. Ten units are
        // 20 bytes: words at 0 and 8, then the last at 12. At exactly 8 bytes the loop doesn't
        // run.
        for (size_t k = 0; k + 8 < bytes; k += 8)
            if (!same(x + k, y + k, quint64()))
                return false;
        return same(x + bytes - 8, y + bytes - 8, quint64());
    }
    // Two or three units: for 6 bytes the words start at 0 and 2, for 4 bytes the same word is
    // compared twice.
    if (bytes >= 4)
        return same(x, y, quint32()) && same(x + bytes - 4, y + bytes - 4, quint32());
    // The byte count is even, so only zero or one unit is left here.
    return bytes == 0 || same(x, y, quint16());
}
} // namespace

// Builds an open-addressing table with linear probing over own and inherited properties. It must
// run after the property lists are complete, and again if they change.
void EntityDesc::buildNameTable()
{
    // The size is a power of two, so masking can replace a modulo, and at least four times the
    // number of names: 8 names give 32 slots. At most a quarter is filled, so probes stay short
    // and always reach an empty slot.
    size_t size = 8;
    while (size < 4 * size_t(m_attributes.size() + m_relationships.size()))
        size *= 2;
    m_nameTable.assign(size, NameSlot());
    // Slots point at the name inside the descriptor and at its characters without copying them.
    // The descriptor must outlive the table, and its name must not be modified afterwards.
    const auto place = [&](const QString &name) -> NameSlot & {
        size_t i = nameHash(name.constData(), name.size()) & (size - 1);
        while (m_nameTable[i].name)
            i = (i + 1) & (size - 1);
        m_nameTable[i].name = &name;
        m_nameTable[i].units = name.constData();
        m_nameTable[i].size = name.size();
        return m_nameTable[i];
    };
    // A slot receives either an attribute or a relationship, because linkInheritance refuses a
    // name used for both within one hierarchy.
    for (const AttributeDesc *a : std::as_const(m_attributes))
        place(a->name).attribute = a;
    for (const RelationshipDesc *r : std::as_const(m_relationships))
        place(r->name).relationship = r;
}

// Probes from the same start and in the same direction as buildNameTable. The loop has no bound of
// its own; it relies on the empty slots that the table size guarantees.
inline const EntityDesc::NameSlot *EntityDesc::findName(QStringView name) const
{
    // The table is empty until linkInheritance has built it, and masking with a size of zero would
    // index outside it.
    if (m_nameTable.empty())
        return nullptr;
    const size_t mask = m_nameTable.size() - 1;
    const qsizetype n = name.size();
    for (size_t i = nameHash(name.data(), n) & mask;; i = (i + 1) & mask) {
        const NameSlot &s = m_nameTable[i];
        if (!s.name)
            return nullptr;
        // A name asked for with the model's own string (a walk over the entity's attributes) is
        // found without comparing its characters.
        if (s.size == n && (s.units == name.data() || sameUnits(s.units, name.data(), n)))
            return &s;
    }
}

// Finds inherited attributes too, since the table is built from the flattened list.
const AttributeDesc *EntityDesc::attribute(QStringView name) const
{
    const NameSlot *s = findName(name);
    return s ? s->attribute : nullptr;
}

namespace {
// Slot numbers are shared by all entities, with each entity keeping its own memo under that
// number. Attributes and relationships count separately because they index separate arrays.
std::atomic<int> g_nextMemoSlot{0};
std::atomic<int> g_nextRelationshipMemoSlot{0};

// The descriptor a memo slot keeps for an entity, found by lookup the first time. Every thread
// would store the same descriptor: a relaxed race is harmless.
template<class Desc, class Lookup> const Desc *memoized(std::atomic<const Desc *> &memo, Lookup lookup)
{
    // The memo's mark for a name the entity does not have.
    static const char noneMark = 0;
    // Three states share one pointer: null means not looked up yet, the mark's address means
    // looked up and absent, anything else is the descriptor. The mark is never dereferenced. Each
    // template instantiation has its own, so one memo array must be read through a single lookup
    // lambda.
    const Desc *none = reinterpret_cast<const Desc *>(&noneMark);
    const Desc *d = memo.load(std::memory_order_relaxed);
    if (!d) {
        d = lookup();
        memo.store(d ? d : none, std::memory_order_relaxed);
        return d;
    }
    // Debug builds repeat the lookup to catch a slot used with two different names. In release
    // builds such a slot would return the descriptor of whichever name came first.
    Q_ASSERT(d == none ? !lookup() : d == lookup());
    return d == none ? nullptr : d;
}
} // namespace

// Each call uses up a number and none is handed back, so a caller should take one slot per name
// and keep it rather than ask on every lookup.
int EntityDesc::attributeMemoSlot()
{
    return g_nextMemoSlot.fetch_add(1, std::memory_order_relaxed);
}

const AttributeDesc *EntityDesc::attribute(QStringView name, int memoSlot) const
{
    // Numbers beyond the memo array remain usable: they go to the name table each time, with the
    // same result but without the shortcut.
    if (memoSlot < 0 || memoSlot >= kMemoSlots)
        return attribute(name);
    return memoized(m_attributeMemo[size_t(memoSlot)], [this, name] { return attribute(name); });
}

const RelationshipDesc *EntityDesc::relationship(QStringView name) const
{
    const NameSlot *s = findName(name);
    return s ? s->relationship : nullptr;
}

int EntityDesc::relationshipMemoSlot()
{
    return g_nextRelationshipMemoSlot.fetch_add(1, std::memory_order_relaxed);
}

// Follows the same rule as the attribute form: a slot from relationshipMemoSlot stands for one
// name, and a number out of range falls back to the table.
const RelationshipDesc *EntityDesc::relationship(QStringView name, int memoSlot) const
{
    if (memoSlot < 0 || memoSlot >= kMemoSlots)
        return relationship(name);
    return memoized(m_relationshipMemo[size_t(memoSlot)], [this, name] { return relationship(name); });
}

Model::~Model() = default;

const EntityDesc *Model::entity(QStringView name) const
{
    return m_byName.value(name.toString());
}

QVariantMap Model::entityHashes() const
{
    QVariantMap m;
    for (const EntityDesc *e : m_entityList)
        m.insert(e->name(), e->versionHash());
    return m;
}

// Entity names are unique within the model, so equal counts plus a match for each model entity
// mean that the two sets are the same. A name missing from the store yields an empty array, which
// equals no hash.
bool Model::isCompatibleWithMetadata(const QVariantMap &metadata) const
{
    const QVariantMap stored = metadata.value(kModelVersionHashesKey).toMap();
    if (stored.size() != m_entityList.size())
        return false;
    for (const EntityDesc *e : m_entityList)
        if (stored.value(e->name()).toByteArray() != e->versionHash())
            return false;
    return true;
}

std::shared_ptr<const Model> Model::fromFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read model file %1: %2").arg(path, f.errorString());
        return nullptr;
    }
    return fromJson(f.readAll(), error);
}

// The order of the passes matters. Inverses and index columns are looked up in name tables that
// linkInheritance builds, and the hashes include foreign key sides that linkRelationships may
// still change.
std::shared_ptr<const Model> Model::fromJson(const QByteArray &json, QString *error)
{
    auto fail = [&](const QString &msg) -> std::shared_ptr<const Model> {
        if (error)
            *error = msg;
        return nullptr;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (doc.isNull() || !doc.isObject())
        return fail(QStringLiteral("model is not a JSON object: %1").arg(pe.errorString()));
    const QJsonObject top = doc.object();
    std::shared_ptr<Model> model(new Model);
    model->m_name = top.value(QStringLiteral("name")).toString();
    model->m_version = top.value(QStringLiteral("version")).toString();
    model->m_previousVersion = top.value(QStringLiteral("previousVersion")).toString();
    // ModelVersionSet links models by this identifier. As no loaded model has an empty one, an
    // empty previousVersion matches nothing and marks the start of a chain.
    if (model->m_version.isEmpty())
        return fail(QStringLiteral("model has no version identifier"));
    const QJsonArray ents = top.value(QStringLiteral("entities")).toArray();
    if (ents.isEmpty())
        return fail(QStringLiteral("model has no entities"));
    if (QString e = model->readEntities(ents); !e.isEmpty())
        return fail(e);
    if (QString e = model->linkInheritance(); !e.isEmpty())
        return fail(e);
    if (QString e = model->linkRelationships(); !e.isEmpty())
        return fail(e);
    if (QString e = model->checkIndexes(); !e.isEmpty())
        return fail(e);
    model->computeHashes();
    return model;
}

// Parents, destinations and inverses are kept as names here, because they may refer to entities
// that come later in the array. The linking passes turn them into pointers.
QString Model::readEntities(const QJsonArray &ents)
{
    int number = 0;
    for (const QJsonValue &ev : ents) {
        const QJsonObject eo = ev.toObject();
        auto e = std::make_unique<EntityDesc>();
        e->m_name = eo.value(QStringLiteral("name")).toString();
        if (!validName(e->m_name))
            return QStringLiteral("invalid entity name \"%1\"").arg(e->m_name);
        if (m_byName.contains(e->m_name))
            return QStringLiteral("entity %1 declared twice").arg(e->m_name);
        e->m_superName = eo.value(QStringLiteral("parent")).toString();
        e->m_abstract = eo.value(QStringLiteral("abstract")).toBool();
        e->m_renamingIdentifier = eo.value(QStringLiteral("renamingIdentifier")).toString();
        // Numbers start at 1 and follow the order in the file, so moving or inserting an entity
        // renumbers those after it.
        e->m_number = ++number;
        e->m_model = this;
        for (const QJsonValue &av : eo.value(QStringLiteral("attributes")).toArray()) {
            const QJsonObject ao = av.toObject();
            auto a = std::make_unique<AttributeDesc>();
            a->name = ao.value(QStringLiteral("name")).toString();
            if (!validName(a->name))
                return QStringLiteral("%1: invalid attribute name \"%2\"").arg(e->m_name, a->name);
            const QString tn = ao.value(QStringLiteral("type")).toString();
            // A missing type reads as an empty string and fails here as well.
            if (!typeNames().contains(tn))
                return QStringLiteral("%1.%2: unknown type \"%3\"").arg(e->m_name, a->name, tn);
            a->type = typeNames().value(tn);
            a->optional = ao.value(QStringLiteral("optional")).toBool(true);
            a->transient = ao.value(QStringLiteral("transient")).toBool(false);
            a->indexed = ao.value(QStringLiteral("indexed")).toBool(false);
            a->transformerName = ao.value(QStringLiteral("transformer")).toString();
            a->renamingIdentifier = ao.value(QStringLiteral("renamingIdentifier")).toString();
            for (const QJsonValue &c : ao.value(QStringLiteral("allowedClasses")).toArray())
                a->allowedClasses.append(c.toString());
            if (!convertDefault(ao.value(QStringLiteral("default")), a->type, &a->defaultValue))
                return QStringLiteral("%1.%2: default does not fit the type").arg(e->m_name, a->name);
            // This is the declaring entity. Sub-entities share the descriptor, so for an inherited
            // attribute it names the ancestor and not the entity that was asked.
            a->entity = e.get();
            e->m_ownAttributes.push_back(std::move(a));
        }
        for (const QJsonValue &rv : eo.value(QStringLiteral("relationships")).toArray()) {
            const QJsonObject ro = rv.toObject();
            auto r = std::make_unique<RelationshipDesc>();
            r->name = ro.value(QStringLiteral("name")).toString();
            if (!validName(r->name))
                return QStringLiteral("%1: invalid relationship name \"%2\"").arg(e->m_name, r->name);
            r->destinationName = ro.value(QStringLiteral("destination")).toString();
            r->inverseName = ro.value(QStringLiteral("inverse")).toString();
            r->toMany = ro.value(QStringLiteral("toMany")).toBool(false);
            r->ordered = ro.value(QStringLiteral("ordered")).toBool(false);
            r->optional = ro.value(QStringLiteral("optional")).toBool(true);
            r->holdsForeignKey = ro.value(QStringLiteral("foreignKey")).toBool(false);
            r->renamingIdentifier = ro.value(QStringLiteral("renamingIdentifier")).toString();
            bool ok = false;
            r->deleteRule = parseDeleteRule(ro.value(QStringLiteral("deleteRule")).toString(), &ok);
            if (!ok)
                return QStringLiteral("%1.%2: unknown delete rule").arg(e->m_name, r->name);
            if (r->ordered && !r->toMany)
                return QStringLiteral("%1.%2: only a to-many can be ordered").arg(e->m_name, r->name);
            r->entity = e.get();
            e->m_ownRelationships.push_back(std::move(r));
        }
        // Column names are only collected here; checkIndexes verifies them once inherited
        // properties are known. An entry that is not an array reads as empty and is refused.
        for (const QJsonValue &iv : eo.value(QStringLiteral("indexes")).toArray()) {
            QStringList cols;
            for (const QJsonValue &c : iv.toArray())
                cols.append(c.toString());
            if (cols.isEmpty())
                return QStringLiteral("%1: empty index").arg(e->m_name);
            e->m_indexes.append(cols);
        }
        for (const QJsonValue &sv : eo.value(QStringLiteral("keptSpans")).toArray()) {
            const QJsonObject so = sv.toObject();
            EntityDesc::KeptSpan span{so.value(QStringLiteral("start")).toString(),
                                      so.value(QStringLiteral("end")).toString(), {}};
            for (const QJsonValue &av : so.value(QStringLiteral("apartEntities")).toArray())
                span.apartEntities.append(av.toString());
            if (span.start.isEmpty() || span.end.isEmpty())
                return QStringLiteral("%1: a kept span names a start and an end").arg(e->m_name);
            e->m_keptSpans.append(span);
        }
        // The raw pointers stay valid after the move below, which transfers ownership but leaves
        // the entity at its address. They have to be taken before it, as e is null afterwards.
        m_byName.insert(e->m_name, e.get());
        m_entityList.append(e.get());
        m_entities.push_back(std::move(e));
    }
    return {};
}

// Works in dependent steps: parent links, cycle check, flattened lists, slot numbers, then
// defaults and name tables, which need the earlier results.
QString Model::linkInheritance()
{
    // Link parents, refuse cycles.
    for (auto &e : m_entities) {
        if (e->m_superName.isEmpty())
            continue;
        const EntityDesc *p = m_byName.value(e->m_superName);
        if (!p)
            return QStringLiteral("%1: unknown parent %2").arg(e->m_name, e->m_superName);
        e->m_super = p;
        const_cast<EntityDesc *>(p)->m_children.append(e.get());
    }
    // A cycle never reaches a null parent and so exceeds the limit. A genuine chain is held to it
    // too: 63 ancestors pass, 64 are refused. Without this check, root and isKindOf could loop
    // forever.
    for (auto &e : m_entities) {
        int depth = 0;
        for (const EntityDesc *x = e.get(); x; x = x->m_super)
            if (++depth > 64)
                return QStringLiteral("%1: inheritance cycle").arg(e->m_name);
    }

    // Property lists, inherited first (parents are complete before children).
    QString err;
    // Copies the parent's finished lists, appends the entity's own properties, then descends. The
    // copies hold the same descriptor pointers, so an inherited property is one object throughout
    // the hierarchy.
    std::function<bool(EntityDesc *)> build = [&](EntityDesc *e) -> bool {
        if (e->m_super) {
            e->m_attributes = e->m_super->m_attributes;
            e->m_relationships = e->m_super->m_relationships;
            e->m_attributesByName = e->m_super->m_attributesByName;
            e->m_relationshipsByName = e->m_super->m_relationshipsByName;
        }
        for (auto &a : e->m_ownAttributes) {
            // Checks both kinds, inherited or own, because they share one name table. Two siblings
            // may still use the same name, as neither sees the other's properties.
            if (e->m_attributesByName.contains(a->name) || e->m_relationshipsByName.contains(a->name)) {
                err = QStringLiteral("%1.%2 declared twice in the hierarchy").arg(e->m_name, a->name);
                return false;
            }
            e->m_attributes.append(a.get());
            e->m_attributesByName.insert(a->name, a.get());
        }
        for (auto &r : e->m_ownRelationships) {
            if (e->m_attributesByName.contains(r->name) || e->m_relationshipsByName.contains(r->name)) {
                err = QStringLiteral("%1.%2 declared twice in the hierarchy").arg(e->m_name, r->name);
                return false;
            }
            e->m_relationships.append(r.get());
            e->m_relationshipsByName.insert(r->name, r.get());
        }
        for (const EntityDesc *c : e->m_children)
            if (!build(const_cast<EntityDesc *>(c)))
                return false;
        return true;
    };
    // Starting only at roots reaches each entity once, after its parent. Starting at a child as
    // well would append its properties a second time.
    for (auto &e : m_entities)
        if (!e->m_super && !build(e.get()))
            return err;
    // Property slots: attributes first, then relationships; inherited slots keep their numbers.
    std::function<void(EntityDesc *, int, int)> numberSlots = [&](EntityDesc *e, int attrBase, int relBase) {
        // With two attributes in the parent and three in a child, the parent gets 0 and 1 and the
        // child 2 to 4; a second child also starts at 2. Relationships count in their own sequence
        // from 0. Each index equals the property's position in the flattened list.
        int i = attrBase;
        for (auto &a : e->m_ownAttributes)
            a->index = i++;
        int j = relBase;
        for (auto &r : e->m_ownRelationships)
            r->index = j++;
        for (const EntityDesc *c : e->m_children)
            numberSlots(const_cast<EntityDesc *>(c), i, j);
    };
    for (auto &e : m_entities)
        if (!e->m_super)
            numberSlots(e.get(), 0, 0);

    for (auto &e : m_entities) {
        // Indexes run without gaps from 0 to the list size less one, so each position gets its
        // attribute's default. Those without one hold an invalid QVariant, which is what the flag
        // below tests for.
        e->m_defaults.resize(e->m_attributes.size());
        for (const AttributeDesc *a : e->m_attributes)
            e->m_defaults[a->index] = a->defaultValue;
        e->m_hasDefaults = std::any_of(e->m_defaults.cbegin(), e->m_defaults.cend(), [](const QVariant &v) { return v.isValid(); });
        e->buildNameTable();
    }
    return {};
}

// Two passes are needed: the second reads the inverse of the inverse, which is settled only once
// the first has gone through all entities.
QString Model::linkRelationships()
{
    // Relationships: destinations and inverses.
    for (auto &e : m_entities) {
        for (auto &r : e->m_ownRelationships) {
            r->destination = m_byName.value(r->destinationName);
            if (!r->destination)
                return QStringLiteral("%1.%2: unknown destination %3").arg(e->m_name, r->name, r->destinationName);
            if (r->inverseName.isEmpty())
                continue;
            // The lookup covers properties the destination inherits, so an inverse may be declared
            // on one of its ancestors.
            r->inverse = r->destination->relationship(r->inverseName);
            if (!r->inverse)
                return QStringLiteral("%1.%2: inverse %3.%4 not found")
                                .arg(e->m_name, r->name, r->destinationName, r->inverseName);
        }
    }
    for (auto &e : m_entities) {
        for (auto &r : e->m_ownRelationships) {
            if (!r->inverse)
                continue;
            // Refuses one-sided pairs, such as A.x naming B.y while B.y names A.z or has no
            // inverse.
            if (r->inverse->inverse != r.get())
                return QStringLiteral("%1.%2: inverse does not point back").arg(e->m_name, r->name);
            // The inverse may lead to the declaring entity or to one of its ancestors, but not to
            // an unrelated entity or a sub-entity.
            if (!e->isKindOf(r->inverse->destination))
                return QStringLiteral("%1.%2: inverse destination mismatch").arg(e->m_name, r->name);
            // Acts only if both sides or neither claim the key. With Department.head and
            // Person.leads, Department.head gets it. Comparing names makes the outcome independent
            // of file order, and once the sides differ, visiting the other one changes nothing.
            if (!r->toMany && !r->inverse->toMany && r->holdsForeignKey == r->inverse->holdsForeignKey) {
                // One-to-one: the side that sorts first keeps the key unless the model says otherwise.
                const QString me = e->m_name + QLatin1Char('.') + r->name;
                const QString other = r->inverse->entity->name() + QLatin1Char('.') + r->inverse->name;
                r->holdsForeignKey = me < other;
            }
        }
    }
    return {};
}

QString Model::checkIndexes() const
{
    // Index columns must be stored properties of the entity.
    for (auto &e : m_entities) {
        for (const QStringList &idx : e->m_indexes)
            for (const QString &c : idx) {
                const AttributeDesc *a = e->attribute(c);
                const RelationshipDesc *r = e->relationship(c);
                // A to-one relationship counts as a stored column; a transient attribute or a
                // to-many does not.
                if ((!a || a->transient) && (!r || r->toMany))
                    return QStringLiteral("%1: index names %2, which is no stored column").arg(e->m_name, c);
            }
        for (const EntityDesc::KeptSpan &span : e->m_keptSpans) {
            if (e->m_super)
                return QStringLiteral("%1: only a root entity keeps spans").arg(e->m_name);
            for (const QString &c : {span.start, span.end}) {
                const AttributeDesc *a = e->attribute(c);
                if (!a || a->transient)
                    return QStringLiteral("%1: kept span names %2, which is no stored attribute").arg(e->m_name, c);
            }
            for (const QString &name : span.apartEntities) {
                const EntityDesc *sub = m_byName.value(name);
                // Accepts descendants at any depth, but not the entity itself, an unknown name or
                // an entity from another hierarchy.
                if (!sub || sub == e.get() || !sub->isKindOf(e.get()))
                    return QStringLiteral("%1: kept span names %2, which is no sub-entity").arg(e->m_name, name);
            }
        }
    }
    return {};
}

// Stores keep these hashes for comparison, so changing the text layout below would make existing
// stores look incompatible even with an unchanged model.
void Model::computeHashes()
{
    // Version hashes.
    for (auto &e : m_entities) {
        // A concrete, parentless Note with a string attribute title gives
        // "Note||C|a:title:string". Inherited properties are included, so a change in a parent
        // also alters its descendants' hashes. Order counts too. Optionality, defaults, delete
        // rules, renaming identifiers and kept spans are left out, so editing them keeps a store
        // compatible.
        QByteArray text = e->m_name.toUtf8() + '|' + (e->m_super ? e->m_super->m_name.toUtf8() : QByteArray())
            + '|' + (e->m_abstract ? "A" : "C");
        for (const AttributeDesc *a : e->m_attributes)
            text += "|a:" + a->name.toUtf8() + ':' + attrTypeName(a->type).toUtf8() + (a->transient ? ":t" : "");
        for (const RelationshipDesc *r : e->m_relationships)
            text += "|r:" + r->name.toUtf8() + ':' + r->destinationName.toUtf8() + ':' + r->inverseName.toUtf8()
                + (r->toMany ? ":m" : ":1") + (r->ordered ? ":o" : "") + (r->holdsForeignKey ? ":k" : "");
        for (const QStringList &idx : e->m_indexes)
            text += "|i:" + idx.join(QLatin1Char(',')).toUtf8();
        e->m_hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64();
    }
}

// One unreadable or invalid file fails the whole load with an empty set, so a chain is never built
// with a version silently left out. Files are added in name order.
ModelVersionSet ModelVersionSet::load(const QString &dir, QString *error)
{
    ModelVersionSet set;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        QString err;
        auto m = Model::fromFile(QDir(dir).filePath(f), &err);
        if (!m) {
            if (error)
                *error = err;
            return {};
        }
        set.add(std::move(m));
    }
    if (set.isEmpty() && error)
        *error = QStringLiteral("no model versions in %1").arg(dir);
    return set;
}

void ModelVersionSet::add(std::shared_ptr<const Model> model)
{
    if (model)
        m_models.append(std::move(model));
}

// The current model is one that no other names as its predecessor. If several qualify, the first
// added wins; if the links form a closed loop or the set is empty, the result is null.
std::shared_ptr<const Model> ModelVersionSet::current() const
{
    for (const auto &m : m_models) {
        bool named = false;
        for (const auto &o : m_models)
            if (o->previousVersionIdentifier() == m->versionIdentifier())
                named = true;
        if (!named)
            return m;
    }
    return nullptr;
}

std::shared_ptr<const Model> ModelVersionSet::version(const QString &identifier) const
{
    for (const auto &m : m_models)
        if (m->versionIdentifier() == identifier)
            return m;
    return nullptr;
}

// Walks back from the current model and prepends, so steps come out oldest first, without the
// store's own version: from 1 in a set of 1, 2 and 3 the result is 2, 3. An empty list means
// either that the store is already current or that no chain leads to it, so callers must tell
// these apart.
QList<std::shared_ptr<const Model>> ModelVersionSet::chainFrom(const QString &storeVersion) const
{
    QList<std::shared_ptr<const Model>> chain;
    auto m = current();
    QSet<QString> seen;
    while (m && m->versionIdentifier() != storeVersion) {
        // Guards against previous-version links that loop without meeting the store's version,
        // which would otherwise never end.
        if (seen.contains(m->versionIdentifier()))
            return {};
        seen.insert(m->versionIdentifier());
        chain.prepend(m);
        m = version(m->previousVersionIdentifier());
    }
    // The walk ran past the oldest known model without finding the store's version, so the steps
    // gathered so far must not be used.
    if (!m)
        return {};
    return chain;
}

} // namespace km::ostore
