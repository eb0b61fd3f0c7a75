// A Paris store test with the series expansion registered in the store's slots (and removed
// afterwards), for snapshots of repeating events and their occurrences.
#pragma once

#include "platform/objectstore/Context.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "store/IOccurrenceExpander.h"
#include "store/IRecurrenceExpander.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>

namespace km::test {

class SeriesStoreTest : public ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        SeriesServices::registerServices();
    }
    void TearDown() override
    {
        km::store::IRecurrenceExpander::setRegistered(nullptr);
        km::store::IOccurrenceExpander::setRegistered(nullptr);
        ParisStoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
};

} // namespace km::test
