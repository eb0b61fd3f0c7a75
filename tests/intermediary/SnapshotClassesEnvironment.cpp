// The program registers the snapshot classes' archive readers at start-up; this test program does
// so once before its tests.
#include "intermediary/BXSnapshotClasses.h"

#include <gtest/gtest.h>

namespace {

class SnapshotClassesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { bxcoding::registerSnapshotClasses(); }
};

[[maybe_unused]] ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SnapshotClassesEnvironment);

} // namespace
