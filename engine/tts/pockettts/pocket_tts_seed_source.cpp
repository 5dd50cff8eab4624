#include "engine/tts/pockettts/pocket_tts_seed_source.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "engine/tts/pockettts/pocket_tts_error.h"

namespace corvane {

std::uint64_t pocketTtsSystemSeed() {
  std::array<unsigned char, sizeof(std::uint64_t)> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PocketTTSError::processingFailed(
          std::string("PocketTTS could not read a random seed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  std::uint64_t seed = 0;
  std::memcpy(&seed, bytes.data(), sizeof(seed));
  return seed;
}

}  // namespace corvane
