#pragma once

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// A resource bundle for G2P tests, written into a test's folder: the lexicon as raw DEFLATE, the
// auxiliary JSON as given.
namespace corvane::luxtts_g2p_fixture {

inline std::string rawDeflate(std::string_view text) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Writes folder/Corvane_Corvane.bundle with the two resources; returns `folder`, the candidate
// that holds the bundle.
inline std::filesystem::path writeBundle(const std::filesystem::path& folder,
                                         std::string_view lexicon, std::string_view aux) {
  const std::filesystem::path bundle = folder / "Corvane_Corvane.bundle";
  std::filesystem::create_directories(bundle);
  std::ofstream(bundle / "luxtts_en_us_lexicon.tsv.zz", std::ios::binary) << rawDeflate(lexicon);
  std::ofstream(bundle / "luxtts_en_us_g2p_aux.json", std::ios::binary) << aux;
  return folder;
}

}  // namespace corvane::luxtts_g2p_fixture
