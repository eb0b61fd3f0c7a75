// Parses arbitrary format text (with a few arguments), checks that printing round-trips, and
// evaluates the result and its reparsed form on a small map.
#include "platform/predicate/Predicate.h"

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString format = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariantList args = {QStringLiteral("x'; DROP TABLE t; --"), QStringLiteral("title"), 3, 2.5,
                               QVariant(QVariantList{1, QStringLiteral("a")}), QVariant(), true, QStringLiteral("b.c")};
    km::Error error;
    const km::pred::Predicate p = km::pred::Predicate::parse(format, args, &error);
    if (p.isNull()) {
        if (error.isNull())
            abort(); // a failure must say why
        return 0;
    }
    const QString printed = p.format();
    km::Error again;
    const km::pred::Predicate back = km::pred::Predicate::parse(printed, {}, &again);
    if (back != p)
        abort();
    const QVariantMap object{{QStringLiteral("title"), QStringLiteral("Alpha")},
                             {QStringLiteral("n"), 3},
                             {QStringLiteral("tags"), QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("a")}}}}};
    // The reparsed tree must also mean the same.
    if (p.evaluate(object) != back.evaluate(object))
        abort();
    return 0;
}
