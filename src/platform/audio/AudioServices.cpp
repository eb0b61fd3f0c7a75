#include "platform/audio/AudioServices.h"

#include "platform/audio/QtAudioKit.h"

#include <QtGlobal>

namespace km::audio::AudioServices {

void selectBackend()
{
    // Qt 6.4's FFmpeg backend crashes in record() without an input device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

void registerServices()
{
    selectBackend();
    AudioKit::setShared(std::make_shared<QtAudioKit>());
}

} // namespace km::audio::AudioServices
