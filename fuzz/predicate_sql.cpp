// Predicate text (the input, with a few arguments) run two ways on a small store: as a fetch,
// which the SQL translator turns into a query (with any rest evaluated on the rows), and in
// memory on every object. Both must name the same objects; a predicate the translator refuses
// must say why.
#include "StoreFuzzSupport.h"

#include "platform/objectstore/FetchRequest.h"
#include "platform/predicate/Predicate.h"

#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto coordinator = [] {
        const QString path = fuzzstore::folder() + QStringLiteral("/predicates.sqlite");
        fuzzstore::removeStore(path);
        fuzzstore::fill(path);
        auto c = std::make_shared<km::ostore::Coordinator>(fuzzstore::model());
        km::Error error;
        if (!c->addSqliteStore(path, {}, &error))
            abort();
        return c;
    }();
    static km::ostore::Context context(coordinator);
    if (size > 2048)
        return 0;
    const QString format = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariantList args = {QStringLiteral("item 1"), 2000, QVariant::fromValue(km::Date(800000002.0)), QStringLiteral("work"),
                               QVariant(QVariantList{1000, 3000}), QVariant(), QStringLiteral("I%"), QByteArray("bbbb")};
    km::Error parseError;
    const km::pred::Predicate p = km::pred::Predicate::parse(format, args, &parseError);
    if (p.isNull())
        return 0;
    for (const char *entity : {"Item", "Tag"}) {
        km::Error error;
        const km::ostore::ObjectList all = context.fetch(km::ostore::FetchRequest(QString::fromLatin1(entity)), &error);
        if (!error.isNull())
            abort();
        km::ostore::FetchRequest request{QString::fromLatin1(entity)};
        request.predicate = p;
        km::Error sqlError;
        const km::ostore::ObjectList matched = context.fetch(request, &sqlError);
        if (!sqlError.isNull()) {
            context.reset();
            continue; // refused with a reason
        }
        QSet<km::ostore::ObjectID> inSql, inMemory;
        for (const auto &o : matched)
            inSql.insert(o->objectID());
        for (const auto &o : all)
            if (p.evaluate(QVariant::fromValue(o)))
                inMemory.insert(o->objectID());
        if (inSql != inMemory) {
            fprintf(stderr, "%s: %lld in SQL, %lld in memory for %s\n", entity, qlonglong(inSql.size()), qlonglong(inMemory.size()),
                    qPrintable(p.format()));
            abort();
        }
        context.reset();
    }
    return 0;
}
