#pragma once

#include <cstdlib>

namespace platform::json {

// The JSON library hands written text over in a buffer of its allocator's, freed with free().
struct JsonTextDeleter {
  void operator()(char* text) const { std::free(text); }
};

}  // namespace platform::json
