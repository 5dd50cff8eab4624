// Speaks a text with one of the engine's synthesizers into a WAV file, for trying an engine or
// its model folder by hand:
//
//   say --engine chatterbox|chatterbox-nano|pockettts [--voice default] [--language en]
//       [--seed N] [--models FOLDER] [--out speech.wav] TEXT...
//
// The models folder holds the engine's repository folder ("chatterbox-multilingual",
// "chatterbox-nano"; for PocketTTS "Models/pocket-tts"); without one the synthesis cache's
// "Models" folder is used and missing files are downloaded. PocketTTS takes a language pack's
// name ("german_24l") as its language and a built-in voice's name as its voice.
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
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_manager.h"

namespace {

struct SayOptions {
  std::string engine;
  std::string voice = "default";
  std::string language = "en";
  std::uint64_t seed = 0;
  std::optional<std::filesystem::path> models;
  std::filesystem::path out = "speech.wav";
  std::string text;
};

int sayUsage(const std::string& problem) {
  std::cerr << "say: " << problem
            << "\nusage: say --engine chatterbox|chatterbox-nano|pockettts [--voice default] "
               "[--language en] [--seed N] [--models FOLDER] [--out FILE.wav] TEXT...\n";
  return 2;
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
  const std::string voice =
      options.voice == "default" ? std::string(PocketTtsConstants::defaultVoice) : options.voice;
  PocketTtsManager manager(voice, *language, options.models, PocketTtsPrecision::fp16,
                           PocketTtsModelPlacement::gpu, PocketTtsComputeUnits::defaults(),
                           [seed = options.seed] { return seed; });
  manager.initialize();
  return manager
      .synthesizeDetailed(options.text, std::nullopt, PocketTtsConstants::defaultTemperature, false,
                          PocketTtsConstants::maxChunkTokens)
      .samples;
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

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const std::optional<SayOptions> options = parseSayOptions(argc, argv, problem);
  if (!options) return sayUsage(problem);
  if (options->engine != "chatterbox" && options->engine != "chatterbox-nano" &&
      options->engine != "pockettts") {
    return sayUsage("unknown engine " + options->engine);
  }
  // Chatterbox ships one built-in voice; other voices would need their own conditioning file.
  if (options->engine != "pockettts" && options->voice != "default") {
    return sayUsage("unknown voice " + options->voice);
  }
  try {
    const std::vector<float> samples = saySamples(*options);
    const std::vector<std::uint8_t> wav = corvane::AudioWAV::wavData(samples, 24000, false);
    std::ofstream out(options->out, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    if (!out) {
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
