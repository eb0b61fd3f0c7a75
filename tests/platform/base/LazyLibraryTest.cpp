// A library opened on first use hands out its functions by name; a missing library or function
// gives null (the callers then fail) instead of ending the program.
#include "platform/base/LazyLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace lazy_library_test {

TEST(LazyLibrary, FunctionsOfAPresentLibraryAndNullForWhatIsMissing)
{
    km::LazyLibrary zlib("libz.so.1");
    // The table form the callers use: the declared type, looked up by name.
    struct {
        km::LazyLibrary &library;
        KM_LAZY_FUNCTION(library, zlibVersion);
        KM_LAZY_FUNCTION(library, crc32);
    } table{zlib};
    ASSERT_NE(table.zlibVersion, nullptr);
    EXPECT_STREQ(table.zlibVersion(), ZLIB_VERSION) << "the program's own zlib";
    ASSERT_NE(table.crc32, nullptr);
    EXPECT_EQ(table.crc32(0, reinterpret_cast<const Bytef *>("abc"), 3), 0x352441c2u);
    EXPECT_EQ(zlib.function<void (*)()>("no_such_function_here"), nullptr);

    km::LazyLibrary missing("libno-such-library-here.so.0");
    EXPECT_EQ(missing.function<void (*)()>("anything"), nullptr);
    EXPECT_EQ(missing.function<void (*)()>("anything"), nullptr) << "asked again";
}

} // namespace lazy_library_test
