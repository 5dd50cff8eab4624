#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// A Kokoro voice: one style row per utterance length, 510 rows of 256 floats, each row the
// timbre half then the prosody-style half. Never holds another number of values.
class KokoroAneVoicePack {
 public:
  struct Styles {
    std::vector<float> styleS;
    std::vector<float> styleTimbre;
  };

  // Throws KokoroAneError invalidVoicePack for another number of values.
  explicit KokoroAneVoicePack(std::vector<float> storage);
  // The binary form; throws voicePackMissing, invalidVoicePack, or the read error.
  static KokoroAneVoicePack load(const std::filesystem::path& file);
  // The JSON form: members "1" to "510", 256 numbers each.
  static KokoroAneVoicePack parseJSON(std::string_view json);

  const std::vector<float>& storage() const { return storage_; }
  std::string binaryData() const;
  // The row of an utterance of n phonemes, n - 1 bounded to the table.
  Styles styles(std::int64_t phonemeCount) const;

 private:
  std::vector<float> storage_;
};

namespace KokoroAneVoice {
// True for a name holding anything but a-z, 0-9 and "_".
bool isInvalidVoiceName(std::string_view name);
}  // namespace KokoroAneVoice

}  // namespace corvane
