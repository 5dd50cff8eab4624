#include "platform/net/digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace platform::net {

struct Digest::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

Digest::Digest(DigestAlgorithm algorithm) : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  const EVP_MD* method = algorithm == DigestAlgorithm::sha256 ? EVP_sha256() : EVP_sha1();
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, method, nullptr) != 1) {
    throw std::runtime_error("OpenSSL digest could not start");
  }
}

Digest::~Digest() = default;

void Digest::update(std::span<const std::byte> bytes) {
  EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

void Digest::update(std::string_view bytes) {
  EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> Digest::finish() {
  std::vector<std::uint8_t> result(EVP_MAX_MD_SIZE);
  unsigned length = 0;
  EVP_DigestFinal_ex(state_->context, result.data(), &length);
  result.resize(length);
  return result;
}

std::string hexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

std::string fileDigestHex(const std::filesystem::path& file, DigestAlgorithm algorithm,
                          std::string_view prefix) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    throw std::filesystem::filesystem_error(
        "cannot open file for hashing", file,
        std::error_code(errno != 0 ? errno : ENOENT, std::generic_category()));
  }
  Digest digest(algorithm);
  digest.update(prefix);
  std::vector<char> buffer(1 << 20);
  while (true) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = stream.gcount();
    if (got > 0) digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (stream.eof()) break;
    if (!stream) {
      throw std::filesystem::filesystem_error("cannot read file for hashing", file,
                                              std::make_error_code(std::errc::io_error));
    }
    if (got == 0) break;
  }
  const auto bytes = digest.finish();
  return hexString(bytes);
}

std::string gitBlobIdHex(const std::filesystem::path& file) {
  const auto size = std::filesystem::file_size(file);
  std::string header = "blob " + std::to_string(size);
  header.push_back('\0');
  return fileDigestHex(file, DigestAlgorithm::sha1, header);
}

}  // namespace platform::net
