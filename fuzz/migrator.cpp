// An older store (the small store of version 1, damaged by the input as fuzz_store_file damages
// it) opened with version 2 of the model, which migrates it: a new attribute and entity, a
// retyped column (a table rebuild) and a renamed attribute. The open answers a store or an error;
// a migrated store reads through and takes a save.
#include "StoreFuzzSupport.h"

#include "platform/objectstore/FetchRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::shared_ptr<const km::ostore::ModelVersionSet> versions()
{
    static const auto set = [] {
        QString error;
        auto v2 = km::ostore::Model::fromJson(R"({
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
                                                  &error);
        if (!v2) {
            fprintf(stderr, "fuzz model 2: %s\n", qPrintable(error));
            abort();
        }
        auto s = std::make_shared<km::ostore::ModelVersionSet>();
        s->add(fuzzstore::model());
        s->add(v2);
        return std::shared_ptr<const km::ostore::ModelVersionSet>(s);
    }();
    return set;
}

QByteArray olderStore()
{
    const QString path = fuzzstore::folder() + QStringLiteral("/older.sqlite");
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
    static const auto set = versions();
    QByteArray bytes = older;
    size_t pos = 0;
    // Patches: 3 bytes of offset, 1 byte of length, then the bytes.
    while (pos + 4 <= size) {
        const size_t offset = (size_t(data[pos]) << 16 | size_t(data[pos + 1]) << 8 | data[pos + 2]) % size_t(bytes.size());
        const size_t length = std::min<size_t>(data[pos + 3] % 33, size - pos - 4);
        pos += 4;
        for (size_t i = 0; i < length && offset + i < size_t(bytes.size()); ++i)
            bytes[qsizetype(offset + i)] = char(data[pos + i]);
        pos += length;
    }
    if (pos < size)
        bytes.truncate(std::min<qsizetype>(bytes.size(), qsizetype(data[pos]) * 512));

    const QString path = fuzzstore::folder() + QStringLiteral("/migrated.sqlite");
    fuzzstore::removeStore(path);
    {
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
    for (const char *entity : {"Item", "Tag", "Memo"}) {
        km::Error fetchError;
        const km::ostore::ObjectList objects = context.fetch(km::ostore::FetchRequest(QString::fromLatin1(entity)), &fetchError);
        for (const auto &o : objects)
            for (const char *key : {"title", "count", "when", "blob", "note", "label", "text"})
                if (o->entity()->attribute(QString::fromLatin1(key)))
                    (void)o->value(QString::fromLatin1(key));
    }
    auto memo = context.insert(QStringLiteral("Memo"));
    memo->setValue(u"text", QStringLiteral("new"));
    km::Error saveError;
    if (!context.save(&saveError) && !saveError)
        abort();
    return 0;
}
