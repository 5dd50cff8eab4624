#include "tools/engine/say/say_options.h"

#include <array>
#include <charconv>
#include <iostream>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 10> kEngines{
    "kokoro",  "chatterbox", "chatterbox-nano", "pockettts", "neutts",
    "inflect", "paradee",    "luxtts",          "styletts2", "supertonic3"};

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    if (value == name) return true;
  }
  return false;
}

}  // namespace

int sayUsage(const std::string& problem) {
  std::cerr
      << "say: " << problem
      << "\nusage: say --engine ENGINE [options] TEXT...\n"
         "  ENGINE: kokoro, chatterbox, chatterbox-nano, pockettts, neutts, inflect, paradee,\n"
         "          luxtts, styletts2 or supertonic3\n"
         "  --models FOLDER     the engines' models folder (not for neutts, which reads the\n"
         "                      synthesis cache); default: the synthesis cache's Models folder\n"
         "  --out FILE.wav      where the speech goes (speech.wav)\n"
         "  --seed N            the sampling seed\n"
         "  --voice NAME        kokoro, pockettts and supertonic3 voices, neutts speakers;\n"
         "                      the chatterbox editions have \"default\" only\n"
         "  --language CODE     kokoro (en, zh, ja, es, fr), chatterbox, pockettts, supertonic3\n"
         "  --speed X           kokoro, paradee, luxtts, supertonic3 (above 0, at most 4)\n"
         "  --variant NAME      inflect (micro, nano), paradee (int8, fp32), luxtts (gpu, ane),\n"
         "                      supertonic3 (fp16, dyn-int8, ane-int4, ...)\n"
         "  --reference FILE    the voice to speak in: luxtts and styletts2 (required)\n"
         "  --reference-text T  what the luxtts reference says (required for luxtts)\n"
         "  --phonemes P        kokoro: speak phonemes instead of a text\n"
         "  --v3-pins FILE      kokoro: speak through the v3 package of the pinned release\n";
  return 2;
}

std::optional<SayOptions> parseSayOptions(int argc, char** argv, std::string& problem) {
  SayOptions options;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (!argument.starts_with("--")) {
      if (!options.text.empty()) options.text += ' ';
      options.text += argument;
      continue;
    }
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
    } else if (argument == "--variant") {
      options.variant = value;
    } else if (argument == "--models") {
      options.models = value;
    } else if (argument == "--out") {
      options.out = value;
    } else if (argument == "--phonemes") {
      options.phonemes = value;
    } else if (argument == "--v3-pins") {
      options.v3Pins = value;
    } else if (argument == "--reference") {
      options.reference = value;
    } else if (argument == "--reference-text") {
      options.referenceText = value;
    } else if (argument == "--speed") {
      const auto result = std::from_chars(value.data(), value.data() + value.size(), options.speed);
      if (result.ec != std::errc() || result.ptr != value.data() + value.size() ||
          !(options.speed > 0.0F && options.speed <= 4.0F)) {
        problem = "--speed takes a number above 0 and at most 4";
        return std::nullopt;
      }
    } else if (argument == "--seed") {
      const auto result = std::from_chars(value.data(), value.data() + value.size(), options.seed);
      if (result.ec != std::errc() || result.ptr != value.data() + value.size()) {
        problem = "--seed takes a whole number";
        return std::nullopt;
      }
    } else {
      problem = "unknown option " + std::string(argument);
      return std::nullopt;
    }
  }
  if (options.engine.empty()) {
    problem = "--engine is required";
    return std::nullopt;
  }
  return options;
}

std::string sayOptionProblem(const SayOptions& options) {
  const std::string_view engine = options.engine;
  bool known = false;
  for (const auto name : kEngines) known = known || engine == name;
  if (!known) return "unknown engine " + options.engine;
  if (engine != "kokoro" && options.phonemes) return "--phonemes is for kokoro";
  if (engine != "kokoro" && options.v3Pins) return "--v3-pins is for kokoro";
  if (engine == "kokoro") {
    if (options.phonemes && !options.text.empty()) {
      return "give either --phonemes or a text, not both";
    }
    if (!options.phonemes && options.text.empty()) return "nothing to say";
  } else if (options.text.empty()) {
    return "nothing to say";
  }
  const bool cloning = isOneOf(engine, {"luxtts", "styletts2"});
  if (options.reference && !cloning) return "--reference is for luxtts and styletts2";
  if (cloning && !options.reference) return options.engine + " needs --reference";
  if (options.referenceText && engine != "luxtts") return "--reference-text is for luxtts";
  if (engine == "luxtts" && !options.referenceText) return "luxtts needs --reference-text";
  if (options.variant && !isOneOf(engine, {"inflect", "paradee", "luxtts", "supertonic3"})) {
    return "--variant is for inflect, paradee, luxtts and supertonic3";
  }
  if (options.models && engine == "neutts") {
    return "neutts reads the synthesis cache; set XDG_CACHE_HOME instead of --models";
  }
  // The Chatterbox editions ship one built-in voice; others need a conditioning file of their own.
  if (isOneOf(engine, {"chatterbox", "chatterbox-nano"}) && options.voice &&
      *options.voice != "default") {
    return "unknown voice " + *options.voice;
  }
  return {};
}
