#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "engine/tts/frontend/kokoro_ane_lexicon.h"

namespace corvane {

// The French front end of the Kokoro engine: the text pipeline runs once to find the words that
// neither the special-word table nor the lexicon knows, the fallback (a neural model, typically)
// is asked for each of them once in the object's life, and the pipeline runs again with the
// answers. One call at a time.
class FrenchG2P {
 public:
  // May throw; its error stops phonemize with the answers so far kept.
  using Fallback = std::function<std::optional<std::string>(const std::string& word)>;

  FrenchG2P(KokoroAneLexicon lexicon, Fallback fallback);

  std::string phonemize(const std::string& text);

 private:
  const KokoroAneLexicon lexicon_;
  const Fallback fallback_;
  std::mutex mutex_;
  // Every answer the fallback gave, empty where it gave none, as it gave it.
  std::map<std::string, std::string> fallbackCache_;
};

}  // namespace corvane
