// A small valid store file, damaged by the input (patches of bytes at offsets, then an optional
// cut), opened, read through and written to. Every step answers a result or an error.
#include "StoreFuzzSupport.h"

#include "platform/objectstore/FetchRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray validStore()
{
    const QString path = fuzzstore::folder() + QStringLiteral("/valid.sqlite");
    fuzzstore::removeStore(path);
    fuzzstore::fill(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    return f.readAll();
}

void readAll(km::ostore::Context &context, const QString &entity)
{
    km::Error error;
    const km::ostore::ObjectList objects = context.fetch(km::ostore::FetchRequest(entity), &error);
    for (const auto &o : objects) {
        for (const char *key : {"title", "count", "when", "blob", "name"})
            (void)o->value(QString::fromLatin1(key));
        (void)o->toMany(entity == QLatin1String("Item") ? u"tags" : u"items");
    }
    (void)context.count(km::ostore::FetchRequest(entity), &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray valid = validStore();
    QByteArray bytes = valid;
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
    // A leftover byte cuts the file to that many 512-byte blocks.
    if (pos < size)
        bytes.truncate(std::min<qsizetype>(bytes.size(), qsizetype(data[pos]) * 512));

    const QString path = fuzzstore::folder() + QStringLiteral("/damaged.sqlite");
    fuzzstore::removeStore(path);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(bytes);
    }
    {
        auto coordinator = std::make_shared<km::ostore::Coordinator>(fuzzstore::model());
        km::Error error;
        if (!coordinator->addSqliteStore(path, {}, &error)) {
            if (!error)
                abort(); // a refused file says why
            return 0;
        }
        km::ostore::Context context(coordinator);
        readAll(context, QStringLiteral("Item"));
        readAll(context, QStringLiteral("Tag"));
        auto item = context.insert(QStringLiteral("Item"));
        item->setValue(u"title", QStringLiteral("new"));
        km::Error saveError;
        if (!context.save(&saveError) && !saveError)
            abort();
    }
    (void)km::ostore::Coordinator::metadataForStore(path);
    return 0;
}
