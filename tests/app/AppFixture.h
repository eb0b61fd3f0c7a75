// A fresh container and fresh shared settings for each test of the application layer.
#pragma once

#include "app/AppServices.h"
#include "settings/KMDefaultKeys.h"
#include "support/TestContainer.h"

namespace km::test {

class AppFixture : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::resetForTesting();
        km::app::AppServices::shared().reset();
    }
    void TearDown() override
    {
        km::app::AppServices::shared().reset();
        KMDefaultKeys::resetForTesting();
        ContainerTest::TearDown();
    }
};

} // namespace km::test
