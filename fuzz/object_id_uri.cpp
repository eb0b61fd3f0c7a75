// Arbitrary object-ID URIs against a small store ("%U" in the input stands for the store's UUID, so
// that the fuzzer reaches past the UUID check). An ID the store accepts round-trips through its
// URI, and looking it up answers an object or an error.
#include "StoreFuzzSupport.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto coordinator = [] {
        const QString path = fuzzstore::folder() + QStringLiteral("/ids.sqlite");
        fuzzstore::removeStore(path);
        fuzzstore::fill(path);
        auto c = std::make_shared<km::ostore::Coordinator>(fuzzstore::model());
        km::Error error;
        if (!c->addSqliteStore(path, {}, &error))
            abort();
        return c;
    }();
    static km::ostore::Context context(coordinator);
    if (size > 4096)
        return 0;
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    text.replace(QStringLiteral("%U"), coordinator->storeUuid());
    for (const km::ostore::ObjectID &id : {coordinator->objectIDForURIString(text), coordinator->objectIDForURI(QUrl(text))}) {
        if (id.isNull())
            continue;
        const QUrl uri = id.uriRepresentation();
        if (coordinator->objectIDForURI(uri) != id || coordinator->objectIDForURIString(uri.toString()) != id)
            abort();
        km::Error error;
        const auto object = context.existingObject(id, &error);
        if (!object && !error)
            abort(); // a failed lookup says why
        if (object && object->objectID() != id)
            abort();
        context.reset();
    }
    return 0;
}
