#include "platform/audio/sndfile_wav.h"

namespace platform::audio {

SF_INFO wavInfo(const AudioFileSettings& settings) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(settings.sampleRate);
  info.channels = static_cast<int>(settings.channelCount);
  info.format = SF_FORMAT_WAV |
                (settings.encoding == SampleEncoding::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  return info;
}

void setWavWriterOptions(SNDFILE* file) {
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

}  // namespace platform::audio
