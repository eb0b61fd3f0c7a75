// What start-up registers for audio: Qt Multimedia's GStreamer backend (unless the environment
// names another) and the shared kit. Call before the application object is made.
#pragma once

namespace km::audio::AudioServices {

void selectBackend();
void registerServices();

} // namespace km::audio::AudioServices
