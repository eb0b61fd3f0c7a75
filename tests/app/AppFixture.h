// A fresh container and fresh shared settings for each test of the application layer.
#pragma once

#include "app/AppServices.h"
#include "platform/base/Log.h"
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
        // The application state's file logger writes into this test's container on a thread of
        // its own: drain and stop it before the container and the process's statics go.
        km::log::stopFileLogging();
        km::app::AppServices::shared().reset();
        KMDefaultKeys::resetForTesting();
        ContainerTest::TearDown();
    }
};

} // namespace km::test
