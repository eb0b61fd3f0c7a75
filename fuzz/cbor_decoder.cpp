// Feeds arbitrary bytes to the keyed coder's reader: it must refuse or decode, never crash.
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/Log.h"

#include <cstddef>
#include <cstdint>

namespace {
// Encodes no fields, so a Leaf archived again comes back with all five keys absent, whatever the
// first archive held under them.
struct Leaf : km::Codable {
    QString archiveClassName() const override { return QStringLiteral("Leaf"); }
    void encodeWithCoder(km::KeyedArchiver &) const override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static's initializer runs on the first input only, so the class is registered before the
    // first decode and stays so for the later ones.
    static const bool once = [] {
        km::log::setLevelFilter(0);
        km::KeyedUnarchiver::registerClass(QStringLiteral("Leaf"), [](km::KeyedUnarchiver &u) -> km::CodablePtr {
            // The values read are dropped; the calls drive each typed read over whatever the input
            // stored under that key.
            u.decodeInt64(QStringLiteral("i"));
            u.decodeBool(QStringLiteral("b"));
            u.decodeDouble(QStringLiteral("d"));
            u.decodeDate(QStringLiteral("t"));
            // Listing Leaf among its own member's classes lets one Leaf hold another, directly or
            // inside an array or dictionary, so input can make this reader re-enter itself.
            u.decodeObjectOfClasses({km::coder::kArray, km::coder::kDictionary, km::coder::kString, QStringLiteral("Leaf")},
                                    QStringLiteral("o"));
            return std::make_shared<Leaf>();
        });
        return true;
    }();
    (void)once;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList allowed{km::coder::kArray, km::coder::kDictionary, km::coder::kString, km::coder::kNumber,
                              km::coder::kData,  km::coder::kDate,       QStringLiteral("Leaf")};
    km::Error error;
    const QVariant v = km::KeyedUnarchiver::unarchivedObject(bytes, allowed, &error);
    // What was read can be archived again, and that archive reads back.
    if (v.isValid()) {
        // Only validity is compared, not equality, because encoding a Leaf loses its fields.
        const QByteArray again = km::KeyedArchiver::archivedData(v);
        if (again.isEmpty() || !km::KeyedUnarchiver::unarchivedObject(again, allowed).isValid())
            __builtin_trap();
    }
    return 0;
}
