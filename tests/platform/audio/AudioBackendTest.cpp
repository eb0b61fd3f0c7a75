// The audio kit's Qt Multimedia module: not loaded until the kit is first asked for something,
// then loaded once and what the kit hands out comes from it.
#include "platform/audio/AudioBackend.h"
#include "platform/audio/QtAudioKit.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace audio_backend_test {

using namespace km::audio;

bool moduleMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("km_audio_multimedia");
}

// The suite runs in a process of its own, so nothing else of the kit ran before.
TEST(AudioBackendLoading, TheModuleLoadsOnTheKitsFirstUseAndOnlyOnce)
{
    QtAudioKit kit;
    EXPECT_FALSE(moduleMapped()) << "the module is loaded before any audio is used";
    const std::unique_ptr<IFilePlayer> player = kit.makePlayer();
    ASSERT_TRUE(moduleMapped());
    AudioBackend *backend = multimediaBackend();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(multimediaBackend(), backend);
    // The player is the module's, not the stand-in for a missing module.
    player->setFile(QStringLiteral("/nonexistent.wav"));
    EXPECT_EQ(player->file(), QStringLiteral("/nonexistent.wav"));
    const auto *shown = player.get();
    EXPECT_NE(std::string(typeid(*shown).name()).find("QtFilePlayer"), std::string::npos) << typeid(*shown).name();
}

} // namespace audio_backend_test
