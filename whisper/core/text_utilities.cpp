#include "whisper/core/text_utilities.h"

#include <zlib.h>

#include <limits>
#include <string>
#include <vector>

#include "whisper/core/logging.h"

namespace ferrowind {

namespace {

// Raw deflate at the default level: the zlib framing's fixed bytes would only blur the ratio.
float deflatedRatio(const unsigned char* bytes, std::size_t size) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    Logging::debug("Compression error:", "deflate could not start");
    return std::numeric_limits<float>::infinity();
  }
  std::vector<unsigned char> compressed(deflateBound(&stream, size));
  stream.next_in = const_cast<unsigned char*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = compressed.data();
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int status = deflate(&stream, Z_FINISH);
  const std::size_t compressedSize = stream.total_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END || compressedSize == 0) {
    Logging::debug("Compression error:", "deflate failed");
    return std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(size) / static_cast<float>(compressedSize);
}

}  // namespace

float TextUtilities::tokenCompressionRatio(std::span<const std::int64_t> tokens) {
  if (tokens.empty()) return 0;
  std::vector<unsigned char> bytes;
  bytes.reserve(tokens.size() * 4);
  for (const std::int64_t token : tokens) {
    const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(token));
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back((value >> shift) & 0xFF);
  }
  return deflatedRatio(bytes.data(), bytes.size());
}

float TextUtilities::textCompressionRatio(std::string_view text) {
  if (text.empty()) return std::numeric_limits<float>::infinity();
  return deflatedRatio(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace ferrowind
