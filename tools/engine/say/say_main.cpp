// Speaks a text with one of the engine's synthesizers into a WAV file, for trying an engine or
// its model folder by hand:
//
//   say --engine chatterbox|chatterbox-nano|pockettts [--voice default] [--language en]
//       [--seed N] [--models FOLDER] [--out speech.wav] TEXT...
//   say --engine kokoro [--language en|zh|ja|es|fr] [--voice af_heart] [--speed 1.0]
//       [--phonemes PHONEMES] [--v3-pins PINS.json] [--models FOLDER] [--out speech.wav]
//       [TEXT...]
//
// The models folder holds the engine's repository folder ("chatterbox-multilingual",
// "chatterbox-nano", "kokoro-82m-coreml"; for PocketTTS "Models/pocket-tts"); without one the
// synthesis cache's "Models" folder is used and missing files are downloaded. PocketTTS takes a
// language pack's name ("german_24l") as its language and a built-in voice's name as its voice.
// Kokoro speaks the text through its language's front end, or the phonemes as they stand (at
// most 510 of them). With --v3-pins it speaks English, Mandarin or Japanese through the v3
// package of the release that file pins (a JSON object of "pinned_revision", "base_revision",
// "english_manifest_sha256", "mandarin_manifest_sha256", "japanese_manifest_sha256" and
// "english_vocab_sha256"), verified in the models folder.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/audio_wav.h"
#include "engine/tts/chatterbox/chatterbox_constants.h"
#include "engine/tts/chatterbox/chatterbox_manager.h"
#include "engine/tts/chatterbox/chatterbox_nano_constants.h"
#include "engine/tts/chatterbox/chatterbox_nano_manager.h"
#include "engine/tts/kokoro/kokoro_ane_manager.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_manager.h"
#include "platform/files/read_file.h"

namespace {

struct SayOptions {
  std::string engine;
  std::optional<std::string> voice;
  std::string language = "en";
  std::uint64_t seed = 0;
  float speed = 1.0F;
  std::optional<std::string> phonemes;
  std::optional<std::filesystem::path> v3Pins;
  std::optional<std::filesystem::path> models;
  std::filesystem::path out = "speech.wav";
  std::string text;
};

int sayUsage(const std::string& problem) {
  std::cerr << "say: " << problem
            << "\nusage: say --engine chatterbox|chatterbox-nano|pockettts [--voice default] "
               "[--language en] [--seed N] [--models FOLDER] [--out FILE.wav] TEXT...\n"
               "       say --engine kokoro [--language en|zh|ja|es|fr] [--voice NAME] "
               "[--speed 1.0] [--phonemes PHONEMES] [--v3-pins PINS.json] [--models FOLDER] "
               "[--out FILE.wav] [TEXT...]\n";
  return 2;
}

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

std::optional<SayOptions> parseSayOptions(int argc, char** argv, std::string& problem) {
  SayOptions options;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument.starts_with("--")) {
      if (index + 1 >= argc) {
        problem = std::string(argument) + " needs a value";
        return std::nullopt;
      }
      const std::string value = argv[++index];
      if (argument == "--engine") {
        options.engine = value;
      } else if (argument == "--voice") {
        options.voice = value;
      } else if (argument == "--language") {
        options.language = value;
      } else if (argument == "--models") {
        options.models = value;
      } else if (argument == "--out") {
        options.out = value;
      } else if (argument == "--phonemes") {
        options.phonemes = value;
      } else if (argument == "--v3-pins") {
        options.v3Pins = value;
      } else if (argument == "--speed") {
        const auto result =
            std::from_chars(value.data(), value.data() + value.size(), options.speed);
        if (result.ec != std::errc() || result.ptr != value.data() + value.size() ||
            !(options.speed > 0.0F && options.speed <= 4.0F)) {
          problem = "--speed takes a number above 0 and at most 4";
          return std::nullopt;
        }
      } else if (argument == "--seed") {
        const auto result =
            std::from_chars(value.data(), value.data() + value.size(), options.seed);
        if (result.ec != std::errc() || result.ptr != value.data() + value.size()) {
          problem = "--seed takes a whole number";
          return std::nullopt;
        }
      } else {
        problem = "unknown option " + std::string(argument);
        return std::nullopt;
      }
      continue;
    }
    if (!options.text.empty()) options.text += ' ';
    options.text += argument;
  }
  if (options.engine.empty()) {
    problem = "--engine is required";
    return std::nullopt;
  }
  return options;
}

std::vector<float> pocketTtsSamples(const SayOptions& options) {
  using namespace corvane;
  const auto language = options.language == "en" ? std::optional(PocketTtsLanguage::english)
                                                 : pocketTtsLanguageFromRawValue(options.language);
  if (!language) throw std::invalid_argument("unknown PocketTTS language " + options.language);
  const std::string voice = !options.voice || *options.voice == "default"
                                ? std::string(PocketTtsConstants::defaultVoice)
                                : *options.voice;
  PocketTtsManager manager(voice, *language, options.models, PocketTtsPrecision::fp16,
                           PocketTtsModelPlacement::gpu, PocketTtsComputeUnits::defaults(),
                           [seed = options.seed] { return seed; });
  manager.initialize();
  return manager
      .synthesizeDetailed(options.text, std::nullopt, PocketTtsConstants::defaultTemperature, false,
                          PocketTtsConstants::maxChunkTokens)
      .samples;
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

std::vector<float> saySamples(const SayOptions& options) {
  if (options.engine == "pockettts") return pocketTtsSamples(options);
  if (options.engine == "chatterbox") {
    using namespace corvane::ChatterboxConstants;
    corvane::ChatterboxManager manager(options.models);
    return manager
        .synthesize(options.text, options.language, options.seed, defaultCfgWeight,
                    defaultTemperature, defaultRepetitionPenalty, defaultMinP, defaultTopP)
        .samples;
  }
  using namespace corvane::ChatterboxNanoConstants;
  corvane::ChatterboxNanoManager manager(corvane::ChatterboxNanoOutputCapacity::standard,
                                         options.models);
  return manager
      .synthesize(options.text, defaultTopK, options.seed, defaultTemperature, defaultTopP,
                  defaultRepetitionPenalty)
      .samples;
}

bool writeSayFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& wav) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  return static_cast<bool>(out);
}

int sayKokoro(const SayOptions& options) {
  const auto variant = kokoroVariant(options.language);
  if (!variant) return sayUsage("kokoro speaks en, zh, ja, es or fr, not " + options.language);
  if (options.phonemes && !options.text.empty()) {
    return sayUsage("give either --phonemes or a text, not both");
  }
  if (!options.phonemes && options.text.empty()) return sayUsage("nothing to say");
  const std::vector<std::uint8_t> wav = kokoroWav(options, *variant);
  if (!writeSayFile(options.out, wav)) {
    std::cerr << "say: could not write " << options.out << "\n";
    return 1;
  }
  // A 16-bit mono file: 44 header bytes, then two bytes a sample.
  std::cout << options.out.string() << ": " << (wav.size() - 44) / 2 << " samples at 24000 Hz\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const std::optional<SayOptions> options = parseSayOptions(argc, argv, problem);
  if (!options) return sayUsage(problem);
  try {
    if (options->engine == "kokoro") return sayKokoro(*options);
  } catch (const std::exception& error) {
    std::cerr << "say: " << error.what() << "\n";
    return 1;
  }
  if (options->engine != "chatterbox" && options->engine != "chatterbox-nano" &&
      options->engine != "pockettts") {
    return sayUsage("unknown engine " + options->engine);
  }
  if (options->phonemes) return sayUsage("--phonemes is for kokoro");
  if (options->v3Pins) return sayUsage("--v3-pins is for kokoro");
  // Chatterbox ships one built-in voice; other voices would need their own conditioning file.
  if (options->engine != "pockettts" && options->voice && *options->voice != "default") {
    return sayUsage("unknown voice " + *options->voice);
  }
  try {
    const std::vector<float> samples = saySamples(*options);
    const std::vector<std::uint8_t> wav = corvane::AudioWAV::wavData(samples, 24000, false);
    if (!writeSayFile(options->out, wav)) {
      std::cerr << "say: could not write " << options->out << "\n";
      return 1;
    }
    std::cout << options->out.string() << ": " << samples.size() << " samples at 24000 Hz\n";
  } catch (const std::exception& error) {
    std::cerr << "say: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
