// An older store (the small store of version 1, damaged by the input as fuzz_store_file damages
// it) opened with a later version of the model, which migrates it. The first byte picks the
// versions: a new attribute and entity, a retyped column (a table rebuild) and a renamed
// attribute; an entity, attribute and relationship renamed; an entity and its join table
// dropped; a to-many relationship made to-one (join table to foreign key) and a new root with a
// sub-entity; two steps in a row. The open answers a store or an error; a migrated store reads
// through, answers fetches with predicates over its attributes and relationships, and takes a save.
#include "StoreFuzzSupport.h"

#include "platform/objectstore/FetchRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Damages a stored version 1 database as the input says, opens it with a later model and exercises
// the result. versions() builds five sets of models once, and the first input byte picks one;
// olderStore() likewise makes the undamaged file once and keeps its bytes. Each input patches a
// copy, may cut it short, writes it out and opens it through a Coordinator that is given the whole
// set. A refusal with an error ends the input normally. A store that opens is read, queried and
// saved, and a failure that gives no error aborts.
std::shared_ptr<const km::ostore::Model> parsed(const char *json)
{
    QString error;
    // The models are constants of this program, so a parse failure is a mistake in them and not a
    // finding about the input. It therefore aborts with the parser's message.
    auto m = km::ostore::Model::fromJson(QByteArray(json), &error);
    if (!m) {
        fprintf(stderr, "fuzz model: %s\n", qPrintable(error));
        abort();
    }
    return m;
}

// Version 2 of each set; the last set adds a version 3 after the first set's version 2.
const char *const kSecondVersions[] = {
    R"({
  "name": "FuzzModel", "version": "FuzzModel 2", "previousVersion": "FuzzModel 1",
  "entities": [
    {"name": "Item",
     "attributes": [{"name": "title", "type": "string"}, {"name": "count", "type": "double", "default": 0},
                    {"name": "when", "type": "date"}, {"name": "blob", "type": "binary"},
                    {"name": "note", "type": "string"}],
     "relationships": [{"name": "tags", "destination": "Tag", "inverse": "items", "toMany": true,
                        "deleteRule": "nullify"}]},
    {"name": "Tag",
     "attributes": [{"name": "label", "type": "string", "indexed": true, "renamingIdentifier": "name"}],
     "relationships": [{"name": "items", "destination": "Item", "inverse": "tags", "toMany": true,
                        "deleteRule": "nullify"}]},
    {"name": "Memo", "attributes": [{"name": "text", "type": "string"}]}
  ]})",
    R"({
  "name": "FuzzModel", "version": "FuzzModel 2", "previousVersion": "FuzzModel 1",
  "entities": [
    {"name": "Entry", "renamingIdentifier": "Item",
     "attributes": [{"name": "heading", "type": "string", "renamingIdentifier": "title"},
                    {"name": "count", "type": "int64", "default": 0}, {"name": "when", "type": "date"},
                    {"name": "blob", "type": "binary"}],
     "relationships": [{"name": "labels", "destination": "Tag", "inverse": "entries", "toMany": true,
                        "deleteRule": "nullify", "renamingIdentifier": "tags"}]},
    {"name": "Tag",
     "attributes": [{"name": "name", "type": "string", "indexed": true}],
     "relationships": [{"name": "entries", "destination": "Entry", "inverse": "labels", "toMany": true,
                        "deleteRule": "nullify", "renamingIdentifier": "items"}]}
  ]})",
    R"({
  "name": "FuzzModel", "version": "FuzzModel 2", "previousVersion": "FuzzModel 1",
  "entities": [
    {"name": "Item",
     "attributes": [{"name": "title", "type": "string"}, {"name": "count", "type": "string"},
                    {"name": "when", "type": "double"}]}
  ]})",
    R"({
  "name": "FuzzModel", "version": "FuzzModel 2", "previousVersion": "FuzzModel 1",
  "entities": [
    {"name": "Item",
     "attributes": [{"name": "title", "type": "string"}, {"name": "count", "type": "int64", "default": 0},
                    {"name": "when", "type": "date"}, {"name": "blob", "type": "binary"}],
     "relationships": [{"name": "tags", "destination": "Tag", "inverse": "item", "toMany": true,
                        "deleteRule": "cascade"}]},
    {"name": "Tag",
     "attributes": [{"name": "name", "type": "string", "indexed": true}],
     "relationships": [{"name": "item", "destination": "Item", "inverse": "tags", "deleteRule": "nullify"}]},
    {"name": "Thing", "abstract": true, "attributes": [{"name": "made", "type": "date"}]},
    {"name": "Gadget", "parent": "Thing", "attributes": [{"name": "size", "type": "int64", "default": 3}]}
  ]})",
};
// Builds on the first entry of kSecondVersions: remark takes over note and Note takes over Memo.
// Tag's label needs no renaming identifier here because it already has that name in version 2. The
// type of count goes from double back to int64, and blob is dropped.
const char kThirdVersion[] = R"({
  "name": "FuzzModel", "version": "FuzzModel 3", "previousVersion": "FuzzModel 2",
  "entities": [
    {"name": "Item",
     "attributes": [{"name": "title", "type": "string"}, {"name": "count", "type": "int64", "default": 1},
                    {"name": "when", "type": "date"}, {"name": "remark", "type": "string", "renamingIdentifier": "note"}],
     "relationships": [{"name": "tags", "destination": "Tag", "inverse": "items", "toMany": true,
                        "deleteRule": "nullify"}]},
    {"name": "Tag",
     "attributes": [{"name": "label", "type": "string", "indexed": true}],
     "relationships": [{"name": "items", "destination": "Item", "inverse": "tags", "toMany": true,
                        "deleteRule": "nullify"}]},
    {"name": "Note", "renamingIdentifier": "Memo", "attributes": [{"name": "text", "type": "string"}]}
  ]})";
// One set for each second version, plus the one with two steps: 4 + 1 = 5.
constexpr size_t kSets = std::size(kSecondVersions) + 1;

std::shared_ptr<const km::ostore::ModelVersionSet> versions(size_t which)
{
    static const auto sets = [] {
        std::vector<std::shared_ptr<const km::ostore::ModelVersionSet>> out;
        for (size_t i = 0; i < kSets; ++i) {
            // The versions are added oldest first, each naming the one before it as its
            // previousVersion. For i = 4 the index wraps to 0, so the last set is the first one
            // with kThirdVersion on top.
            auto s = std::make_shared<km::ostore::ModelVersionSet>();
            s->add(fuzzstore::model());
            s->add(parsed(kSecondVersions[i % std::size(kSecondVersions)]));
            if (i == std::size(kSecondVersions))
                s->add(parsed(kThirdVersion));
            out.push_back(s);
        }
        return out;
    }();
    // A first byte of 9 gives 9 % 5 = 4, the set with two steps; 7 gives 2, the one where Tag is
    // dropped.
    return sets[which % kSets];
}

QByteArray olderStore()
{
    const QString path = fuzzstore::folder() + QStringLiteral("/older.sqlite");
    // A file left by an earlier run is removed first, so that the bytes come from a freshly filled
    // store.
    fuzzstore::removeStore(path);
    fuzzstore::fill(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray older = olderStore();
    if (size < 1)
        return 0;
    // With this byte as the whole input there are no patches and no cut, and the undamaged store
    // is migrated.
    const auto set = versions(data[0]);
    // The first write to this copy detaches it, so older stays intact for the next input.
    QByteArray bytes = older;
    size_t pos = 1;
    // Patches: 3 bytes of offset, 1 byte of length, then the bytes.
    while (pos + 4 <= size) {
        // The offset is big-endian and wraps at the file's size: 00 30 05 is 12293, which in a
        // file of 8192 bytes becomes 4101. This relies on the older store not being empty.
        const size_t offset = (size_t(data[pos]) << 16 | size_t(data[pos + 1]) << 8 | data[pos + 2]) % size_t(bytes.size());
        // At most 32 bytes, and no more than the input still has. The loop's condition keeps size
        // - pos - 4 from going below zero.
        const size_t length = std::min<size_t>(data[pos + 3] % 33, size - pos - 4);
        pos += 4;
        for (size_t i = 0; i < length && offset + i < size_t(bytes.size()); ++i)
            bytes[qsizetype(offset + i)] = char(data[pos + i]);
        // Moves on by the full length even when the patch was clipped at the end of the file, so
        // the next patch starts where the input says.
        pos += length;
    }
    // Reached with 1 to 3 bytes left over, too few for another patch. The first of them is the new
    // length in units of 512: 3 keeps 1536 bytes and 0 leaves an empty file, while a length beyond
    // the end changes nothing.
    if (pos < size)
        bytes.truncate(std::min<qsizetype>(bytes.size(), qsizetype(data[pos]) * 512));

    const QString path = fuzzstore::folder() + QStringLiteral("/migrated.sqlite");
    fuzzstore::removeStore(path);
    {
        // The block closes the file, and so flushes it, before the store is opened from the same
        // path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(bytes);
    }
    auto coordinator = std::make_shared<km::ostore::Coordinator>(set->current());
    km::ostore::StoreOptions options;
    options.versions = set;
    km::Error error;
    if (!coordinator->addSqliteStore(path, options, &error)) {
        if (!error)
            abort(); // a refused file says why
        return 0;
    }
    km::ostore::Context context(coordinator);
    const km::ostore::Model &current = *set->current();
    for (const km::ostore::EntityDesc *entity : current.entities()) {
        km::Error fetchError;
        const km::ostore::ObjectList objects = context.fetch(km::ostore::FetchRequest(entity->name()), &fetchError);
        for (const auto &o : objects) {
            // Goes by the object's own entity, not the one fetched, so that what a sub-entity
            // adds, such as Gadget's size, is read too. The values are not checked; reading
            // damaged rows must merely not crash.
            for (const km::ostore::AttributeDesc *a : o->entity()->attributes())
                (void)o->value(a->name);
            for (const km::ostore::RelationshipDesc *r : o->entity()->relationships())
                (void)o->value(r->name);
        }
        if (!objects.isEmpty()) {
            // The first object found again by itself and by its identifier, and matched in memory.
            for (const QVariant &self : {QVariant::fromValue(objects.first()), QVariant::fromValue(objects.first()->objectID())}) {
                km::ostore::FetchRequest request(entity->name());
                request.predicate = km::pred::Predicate::parse(QStringLiteral("SELF == %@"), {self});
                // The fetch runs before fetchError is looked at. A damaged file may make it fail,
                // but a count other than 1 without an error aborts.
                if (context.fetch(request, &fetchError).size() != 1 && !fetchError)
                    abort();
                (void)request.predicate.evaluate(QVariant::fromValue(objects.first()));
            }
        }
        // Fetches the store answers in SQL: each attribute compared, each relationship followed.
        for (const km::ostore::AttributeDesc *a : entity->attributes()) {
            km::Error parseError;
            // The key comes from the model and not from the input, so this has to parse; a parse
            // error aborts.
            const km::pred::Predicate p = km::pred::Predicate::parse(QStringLiteral("%K != nil"), {a->name}, &parseError);
            if (parseError)
                abort();
            km::ostore::FetchRequest request(entity->name());
            request.predicate = p;
            (void)context.fetch(request, &fetchError);
        }
        for (const km::ostore::RelationshipDesc *r : entity->relationships()) {
            km::Error parseError;
            // A to-many key stands for a collection and needs ANY, while a to-one key is compared
            // directly. In the fourth set Item's tags takes the first form and Tag's item the
            // second.
            const km::pred::Predicate p = km::pred::Predicate::parse(
                r->toMany ? QStringLiteral("ANY %K != nil") : QStringLiteral("%K != nil"), {r->name}, &parseError);
            if (parseError)
                abort();
            km::ostore::FetchRequest request(entity->name());
            request.predicate = p;
            (void)context.fetch(request, &fetchError);
        }
    }
    // A new object of the last entity that can have one.
    for (const km::ostore::EntityDesc *entity : current.entities())
        if (!entity->isAbstract()) {
            // Runs for each entity that is not abstract: with the fourth set Item, Tag and Gadget
            // get a new object and Thing gets none.
            auto made = context.insert(entity->name());
            // Memo and Note are the entities with a text attribute; new objects of the others are
            // saved without setting a value.
            if (const km::ostore::AttributeDesc *a = entity->attribute(QStringLiteral("text")))
                made->setValue(a->name, QStringLiteral("new"));
        }
    km::Error saveError;
    // A damaged file may still refuse the save, but then it has to give an error.
    if (!context.save(&saveError) && !saveError)
        abort();
    return 0;
}
