// Shared by the object store targets: a small model, a private folder and a small valid store.
#pragma once

#include "platform/base/Date.h"
#include "FuzzFolder.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Model.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <memory>

namespace fuzzstore {

// Builds the object store fixture: one parsed model shared through the process, and a small store
// filled from it. fill opens a coordinator on the model, inserts through a context and saves, so
// the file then holds linked rows for a target to work on. A failed step aborts, since running on
// without a valid store would exercise nothing useful. Paths are the caller's choice, usually
// under folder(), and removeStore clears one before it is filled again.
inline std::shared_ptr<const km::ostore::Model> model()
{
    // Parsed on the first call only; later calls return the same shared model.
    static const auto m = [] {
        QString error;
        auto parsed = km::ostore::Model::fromJson(R"({
  "name": "FuzzModel", "version": "FuzzModel 1",
  "entities": [
    {"name": "Item",
     "attributes": [{"name": "title", "type": "string"}, {"name": "count", "type": "int64", "default": 0},
                    {"name": "when", "type": "date"}, {"name": "blob", "type": "binary"}],
     "relationships": [{"name": "tags", "destination": "Tag", "inverse": "items", "toMany": true,
                        "deleteRule": "nullify"}]},
    {"name": "Tag",
     "attributes": [{"name": "name", "type": "string", "indexed": true}],
     "relationships": [{"name": "items", "destination": "Item", "inverse": "tags", "toMany": true,
                        "deleteRule": "nullify"}]}
  ]})",
                                                  &error);
        if (!parsed) {
            fprintf(stderr, "fuzz model: %s\n", qPrintable(error));
            abort();
        }
        return parsed;
    }();
    return m;
}

inline QString folder() { return fuzz::folder(); }

// Removes the store file and its companions (journal, WAL, shared memory).
inline void removeStore(const QString &path)
{
    // The companions go with the store, because SQLite could otherwise apply a leftover journal or
    // WAL to a new file of the same name. Files that do not exist are skipped without an error.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Fills a new store at path with a few items and tags.
inline void fill(const QString &path)
{
    auto coordinator = std::make_shared<km::ostore::Coordinator>(model());
    km::Error error;
    if (!coordinator->addSqliteStore(path, {}, &error))
        abort();
    km::ostore::Context context(coordinator);
    auto tag = context.insert(QStringLiteral("Tag"));
    tag->setValue(u"name", QStringLiteral("work"));
    for (int i = 0; i < 5; ++i) {
        auto item = context.insert(QStringLiteral("Item"));
        item->setValue(u"title", QStringLiteral("item %1").arg(i));
        item->setValue(u"count", qint64(i * 1000));
        item->setValue(u"when", QVariant::fromValue(km::Date(800000000.0 + i)));
        // Sizes run 0, 16, 32, 48 and 64 bytes, so item 0 has an empty blob and item 4 has 64
        // times 'e'.
        item->setValue(u"blob", QByteArray(16 * i, char('a' + i)));
        // Items 1 and 3 share the one tag, the others have none, so both filled and empty
        // relationships are stored.
        if (i % 2)
            item->addToMany(u"tags", tag.get());
    }
    // Nothing inserted above is in the file until this save.
    if (!context.save(&error))
        abort();
}

} // namespace fuzzstore
