#include "textnorm/src/fst/engine/load_grammar.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>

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

// One state of OpenFst's constant transducer, as its file stores it: the final weight, where
// its arcs begin in the arc array, and how many arcs (and epsilon arcs on each side) it has.
struct ConstGrammarState {
  float finalWeight;
  std::uint32_t firstArc;
  std::uint32_t arcCount;
  std::uint32_t inputEpsilons;
  std::uint32_t outputEpsilons;
};
static_assert(sizeof(ConstGrammarState) == 20 && sizeof(::fst::StdArc) == 16);
constexpr std::int32_t kConstFileVersion = 2;

template <typename Value>
void appendBytes(std::string& bytes, const Value& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Reads the bytes in place, where std::istringstream would copy them first.
class MemoryStreamBuffer : public std::streambuf {
 public:
  explicit MemoryStreamBuffer(std::string& bytes) {
    setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
  }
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
  reader.read<std::uint64_t>();  // properties: worked out from the arcs below
  const auto start = reader.read<std::int64_t>();
  const auto stateCount = reader.read<std::int64_t>();
  reader.read<std::int64_t>();  // arc count: 0 in what OpenFst writes for vector transducers
  if (stateCount < 0 ||
      static_cast<std::uint64_t>(stateCount) > reader.remaining() / kStateHeaderBytes) {
    reader.fail();
  }
  if (start < ::fst::kNoStateId || start >= stateCount) reader.fail();

  // The states and arcs go straight into the two arrays of a constant transducer, in its file
  // form, which OpenFst then reads: no allocation per state on the way.
  std::string states;
  states.reserve(static_cast<std::size_t>(stateCount) * sizeof(ConstGrammarState));
  std::string arcs;
  arcs.reserve(reader.remaining());
  std::uint32_t arcTotal = 0;
  bool sorted = true;
  for (std::int64_t s = 0; s < stateCount; ++s) {
    ConstGrammarState state{readArcWeight(reader).Value(), arcTotal, 0, 0, 0};
    const auto arcCount = reader.read<std::int64_t>();
    if (arcCount < 0 || static_cast<std::uint64_t>(arcCount) > reader.remaining() / kArcBytes) {
      reader.fail();
    }
    std::int32_t previousInput = 0;
    for (std::int64_t a = 0; a < arcCount; ++a) {
      const auto input = reader.read<std::int32_t>();
      const auto output = reader.read<std::int32_t>();
      const auto weight = readArcWeight(reader);
      const auto next = reader.read<std::int32_t>();
      if (input < 0 || input > kMaxByteLabel || output < 0 || output > kMaxByteLabel || next < 0 ||
          next >= stateCount) {
        reader.fail();
      }
      sorted = sorted && input >= previousInput;
      previousInput = input;
      state.inputEpsilons += input == 0;
      state.outputEpsilons += output == 0;
      appendBytes(arcs, ::fst::StdArc(input, output, weight, next));
    }
    state.arcCount = static_cast<std::uint32_t>(arcCount);
    arcTotal += state.arcCount;
    appendBytes(states, state);
  }
  if (reader.remaining() != 0) reader.fail();
  // The sorted matcher of every application relies on it.
  if (!sorted) throw GrammarLoadError("bundled grammar has its arcs sorted by input label");

  ::fst::FstHeader header;
  header.SetFstType("const");
  header.SetArcType("standard");
  header.SetVersion(kConstFileVersion);
  header.SetFlags(0);
  header.SetProperties(::fst::kExpanded | ::fst::kILabelSorted);
  header.SetStart(start);
  header.SetNumStates(stateCount);
  header.SetNumArcs(arcTotal);
  std::ostringstream headerBytes;
  header.Write(headerBytes, "grammar");
  std::string file = headerBytes.str();
  file += states;
  states = std::string();
  file += arcs;
  arcs = std::string();
  MemoryStreamBuffer buffer(file);
  std::istream stream(&buffer);
  const std::unique_ptr<Grammar> grammar(Grammar::Read(stream, ::fst::FstReadOptions("grammar")));
  if (!grammar) reader.fail();
  return *grammar;
}

Grammar load_grammar(std::string_view compressed) {
  ensureFstErrorsAreNotFatal();
  return parse_grammar(inflate_gzip_member(compressed));
}

}  // namespace textnorm
