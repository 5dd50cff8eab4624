#include "textnorm/src/fst/engine/load_grammar.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace textnorm {
namespace {

constexpr std::size_t kGrammarReaderBufferBytes = 32768;
// Far above the largest grammar (about 33 MB decompressed): a damaged member that inflates
// without end stops here instead of taking the machine's memory.
constexpr std::size_t kMaxGrammarBytes = std::size_t{512} << 20;

constexpr std::int32_t kOpenFstMagic = 2125659606;
constexpr std::size_t kStateHeaderBytes = 4 + 8;
constexpr std::size_t kArcBytes = 16;
constexpr int kMaxByteLabel = 255;

class GrammarBytesReader {
 public:
  explicit GrammarBytesReader(std::string_view bytes) : bytes_(bytes) {}

  template <typename Value>
  Value read() {
    Value value;
    if (bytes_.size() - position_ < sizeof(value)) fail();
    std::memcpy(&value, bytes_.data() + position_, sizeof(value));
    position_ += sizeof(value);
    return value;
  }

  std::string_view readString() {
    const auto length = read<std::int32_t>();
    if (length < 0 || static_cast<std::size_t>(length) > remaining()) fail();
    const auto text = bytes_.substr(position_, static_cast<std::size_t>(length));
    position_ += text.size();
    return text;
  }

  std::size_t remaining() const { return bytes_.size() - position_; }

  [[noreturn]] static void fail() {
    throw GrammarLoadError("bundled grammar is valid OpenFST binary");
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

::fst::TropicalWeight readArcWeight(GrammarBytesReader& reader) {
  const auto value = reader.read<float>();
  // NaN orders with nothing, and -infinity would make every path through it the best.
  if (std::isnan(value) || value == -std::numeric_limits<float>::infinity()) reader.fail();
  return ::fst::TropicalWeight(value);
}

}  // namespace

std::string inflate_gzip_member(std::string_view compressed) {
  z_stream stream{};
  // 16 + the largest window: a gzip member, never a bare zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    throw GrammarLoadError("bundled grammar is valid gzip");
  }
  std::string out;
  std::array<unsigned char, kGrammarReaderBufferBytes> input{};
  std::array<unsigned char, kGrammarReaderBufferBytes> chunk{};
  std::size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      const auto take = std::min(input.size(), compressed.size() - consumed);
      if (take == 0) break;
      std::memcpy(input.data(), compressed.data() + consumed, take);
      consumed += take;
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(take);
    }
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    if (out.size() > kMaxGrammarBytes) break;
  }
  const bool whole =
      status == Z_STREAM_END && stream.avail_in == 0 && consumed == compressed.size();
  inflateEnd(&stream);
  if (!whole) throw GrammarLoadError("bundled grammar is valid gzip");
  return out;
}

Grammar parse_grammar(std::string_view bytes) {
  GrammarBytesReader reader(bytes);
  if (reader.read<std::int32_t>() != kOpenFstMagic) reader.fail();
  if (reader.readString() != "vector" || reader.readString() != "standard") reader.fail();
  if (reader.read<std::int32_t>() != 2) reader.fail();
  // Flags 0: no symbol tables follow.
  if (reader.read<std::int32_t>() != 0) reader.fail();
  reader.read<std::uint64_t>();  // properties: recomputed from the arcs as they are added
  const auto start = reader.read<std::int64_t>();
  const auto stateCount = reader.read<std::int64_t>();
  reader.read<std::int64_t>();  // arc count: 0 in what OpenFst writes for vector transducers
  if (stateCount < 0 ||
      static_cast<std::uint64_t>(stateCount) > reader.remaining() / kStateHeaderBytes) {
    reader.fail();
  }
  if (start < ::fst::kNoStateId || start >= stateCount) reader.fail();

  ::fst::StdVectorFst grammar;
  grammar.ReserveStates(static_cast<int>(stateCount));
  for (std::int64_t s = 0; s < stateCount; ++s) grammar.AddState();
  if (start != ::fst::kNoStateId) grammar.SetStart(static_cast<int>(start));
  for (std::int64_t s = 0; s < stateCount; ++s) {
    const auto state = static_cast<int>(s);
    const auto finalWeight = readArcWeight(reader);
    if (finalWeight != ::fst::TropicalWeight::Zero()) grammar.SetFinal(state, finalWeight);
    const auto arcCount = reader.read<std::int64_t>();
    if (arcCount < 0 || static_cast<std::uint64_t>(arcCount) > reader.remaining() / kArcBytes) {
      reader.fail();
    }
    grammar.ReserveArcs(state, static_cast<std::size_t>(arcCount));
    for (std::int64_t a = 0; a < arcCount; ++a) {
      const auto input = reader.read<std::int32_t>();
      const auto output = reader.read<std::int32_t>();
      const auto weight = readArcWeight(reader);
      const auto next = reader.read<std::int32_t>();
      if (input < 0 || input > kMaxByteLabel || output < 0 || output > kMaxByteLabel || next < 0 ||
          next >= stateCount) {
        reader.fail();
      }
      grammar.AddArc(state, ::fst::StdArc(input, output, weight, next));
    }
  }
  if (reader.remaining() != 0) reader.fail();
  // The sorted matcher of every application relies on it; the property is known from the
  // arcs as they were added, so asking costs nothing here and the copy keeps it.
  if (grammar.Properties(::fst::kILabelSorted, true) != ::fst::kILabelSorted) {
    throw GrammarLoadError("bundled grammar has its arcs sorted by input label");
  }
  return Grammar(grammar);
}

Grammar load_grammar(std::string_view compressed) {
  ensureFstErrorsAreNotFatal();
  return parse_grammar(inflate_gzip_member(compressed));
}

}  // namespace textnorm
