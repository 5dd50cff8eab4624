#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

// The recognizers' 128-band front end, in the script's settings.
inline constexpr char kRecognizerMelSettings[] =
    "n_mels=128 n_fft=512 win_length=400 hop_length=160 preemph=0.97 log_floor=5.9604645e-08 "
    "log_mode=additive periodic=0 padding=center last_sample=0";

// numpy's frame-major log-mel features of `signal` (16 kHz) from tools/engine/mel_reference.py,
// which uses the textbook mel filters and numpy's FFT and shares no code with ours. `settings` are
// the script's "name=value" arguments, such as "n_mels=128 n_fft=512 win_length=400". The signal
// and the features pass through files in `folder`. Throws std::runtime_error when the script fails.
std::vector<float> numpyMelFeatures(const std::filesystem::path& folder,
                                    const std::vector<float>& signal, const std::string& settings);

}  // namespace corvane::testing
