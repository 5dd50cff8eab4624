// Speaks a text with one of the engine's ten synthesizers into a WAV file, for trying an engine or
// its model folder by hand (say --engine ENGINE [options] TEXT...; say without arguments lists
// the options).
//
// The models folder holds the engines' repository folders ("kokoro-82m-coreml",
// "chatterbox-multilingual", "chatterbox-nano", "inflect-v2-coreml", "paradee-8m-coreml",
// "luxtts", "styletts2", "supertonic-3"; for PocketTTS "Models/pocket-tts"); without one the
// synthesis cache's "Models" folder is used and missing files are downloaded. NeuTTS always reads
// the synthesis cache. The engines that read English text (Kokoro, Inflect, Paradee, StyleTTS2)
// take the shared lexicon and G2P models from the synthesis cache. LuxTTS and StyleTTS2 speak
// in the voice of a reference recording (LuxTTS also wants its transcript). PocketTTS takes a
// language pack's name ("german_24l") as its language and a built-in voice's name as its voice;
// Supertonic-3 a preset voice ("F1" ... "M5") and its vector-estimator variant ("fp16",
// "dyn-int8", "ane-int4", ...). Kokoro speaks the text through its language's front end, or the
// phonemes as they stand (at most 510 of them). With --v3-pins it speaks English, Mandarin or
// Japanese through the v3 package of the release that file pins (a JSON object of
// "pinned_revision", "base_revision", "english_manifest_sha256", "mandarin_manifest_sha256",
// "japanese_manifest_sha256" and "english_vocab_sha256"), verified in the models folder.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_manager.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/audio/wav_image.h"
#include "platform/files/read_file.h"
#include "tools/engine/say/say_engines.h"
#include "tools/engine/say/say_options.h"

namespace {

// The Kokoro variant of a language code.
std::optional<corvane::KokoroAneVariant> kokoroVariant(std::string_view language) {
  using corvane::KokoroAneVariant;
  static const std::map<std::string_view, KokoroAneVariant> variants{
      {"en", KokoroAneVariant::english},
      {"zh", KokoroAneVariant::mandarin},
      {"ja", KokoroAneVariant::japanese},
      {"es", KokoroAneVariant::spanish},
      {"fr", KokoroAneVariant::french}};
  const auto found = variants.find(language);
  if (found == variants.end()) return std::nullopt;
  return found->second;
}

std::vector<std::uint8_t> kokoroWav(const SayOptions& options, corvane::KokoroAneVariant variant) {
  corvane::KokoroAneManager::Options settings;
  settings.variant = variant;
  settings.directory = options.models;
  if (options.v3Pins) {
    const auto pins = platform::files::readWholeFile(*options.v3Pins);
    if (!pins) throw std::runtime_error("could not read " + options.v3Pins->string());
    settings.v3Pins = corvane::KokoroAneV3Assets::decodePins(*pins);
  }
  corvane::KokoroAneManager manager(std::move(settings));
  if (options.phonemes) {
    return manager.synthesizeFromPhonemes(*options.phonemes, options.voice, options.speed);
  }
  return manager.synthesize(options.text, options.voice, options.speed);
}

bool writeSayFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& wav) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  return static_cast<bool>(out);
}

int writeAndReport(const SayOptions& options, const std::vector<std::uint8_t>& wav,
                   std::size_t samples, int sampleRate) {
  if (!writeSayFile(options.out, wav)) {
    std::cerr << "say: could not write " << options.out << "\n";
    return 1;
  }
  std::cout << options.out.string() << ": " << samples << " samples at " << sampleRate << " Hz\n";
  return 0;
}

int say(const SayOptions& options) {
  if (options.engine == "kokoro") {
    const auto variant = kokoroVariant(options.language);
    if (!variant) return sayUsage("kokoro speaks en, zh, ja, es or fr, not " + options.language);
    const std::vector<std::uint8_t> wav = kokoroWav(options, *variant);
    // A 16-bit mono file: 44 header bytes, then two bytes a sample.
    return writeAndReport(options, wav, (wav.size() - 44) / 2, 24000);
  }
  const SaySpeech speech = speakWithEngine(options);
  return writeAndReport(options,
                        platform::audio::pcm16WavImage(speech.samples, speech.sampleRate, false),
                        speech.samples.size(), speech.sampleRate);
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const std::optional<SayOptions> options = parseSayOptions(argc, argv, problem);
  if (!options) return sayUsage(problem);
  if (problem = sayOptionProblem(*options); !problem.empty()) return sayUsage(problem);
  try {
    return say(*options);
  } catch (const std::exception& error) {
    std::cerr << "say: " << error.what() << "\n";
    return 1;
  }
}
