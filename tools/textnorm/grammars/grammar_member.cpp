#include "tools/textnorm/grammars/grammar_member.h"

#include <zlib.h>

#include <array>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace textnorm::grammars {

std::string gzipMember(const std::string& bytes, const std::string& fileName) {
  z_stream stream{};
  // 16 + the largest window: a gzip wrapper. The default level keeps the header's extra flags 0.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("cannot start compressing " + fileName);
  }
  std::vector<Bytef> name(fileName.begin(), fileName.end());
  name.push_back(0);
  gz_header header{};
  header.time = 0;
  header.os = 3;
  header.name = name.data();
  deflateSetHeader(&stream, &header);

  std::string out;
  std::array<unsigned char, 32768> chunk{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = deflate(&stream, Z_FINISH);
    if (status == Z_STREAM_ERROR) break;
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
  }
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("cannot compress " + fileName);
  return out;
}

std::string grammarMember(const ::fst::StdVectorFst& grammar, const std::string& fileName) {
  std::ostringstream binary;
  if (!grammar.Write(binary, ::fst::FstWriteOptions(fileName))) {
    throw std::runtime_error("cannot write " + fileName);
  }
  return gzipMember(binary.str(), fileName);
}

}  // namespace textnorm::grammars
