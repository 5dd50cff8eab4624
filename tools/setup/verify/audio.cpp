#include <pulse/version.h>
#include <samplerate.h>
#include <sndfile.h>
#include <soxr.h>

#include <cstdio>

int main() {
  char version[128];
  sf_command(nullptr, SFC_GET_LIB_VERSION, version, sizeof version);
  float in[160] = {};
  float out[480] = {};
  SRC_DATA data{};
  data.data_in = in;
  data.input_frames = 160;
  data.data_out = out;
  data.output_frames = 480;
  data.src_ratio = 3.0;
  const int rc = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
  std::printf("%s, libsamplerate %s, soxr %s, libpulse %s\n", version, src_get_version(),
              soxr_version(), pa_get_library_version());
  return rc == 0 ? 0 : 1;
}
