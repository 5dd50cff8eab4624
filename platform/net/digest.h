#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

enum class DigestAlgorithm { sha256, sha1 };

// An OpenSSL message digest fed in chunks.
class Digest {
 public:
  explicit Digest(DigestAlgorithm algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::span<const std::byte> bytes);
  void update(std::string_view bytes);
  // The digest; the object cannot be fed afterwards.
  std::vector<std::uint8_t> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Two lower-case hexadecimal digits per byte, joined without separator.
std::string hexString(std::span<const std::uint8_t> bytes);

// Lower-case hex digest of a file's content, read in 1 MiB chunks; `prefix` is fed first (the
// git blob header). Throws std::filesystem::filesystem_error when the file cannot be read.
std::string fileDigestHex(const std::filesystem::path& file, DigestAlgorithm algorithm,
                          std::string_view prefix = {});

// The git object id of a file's content: SHA-1 of "blob " + size + NUL + content.
std::string gitBlobIdHex(const std::filesystem::path& file);

}  // namespace platform::net
