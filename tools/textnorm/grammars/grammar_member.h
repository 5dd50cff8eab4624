#pragma once

#include <fst/vector-fst.h>

#include <string>

namespace textnorm::grammars {

// A compiled grammar as the library embeds it: its OpenFst binary form in one gzip member whose
// header names the file, with modification time 0 so that the same rules give the same bytes.
std::string grammarMember(const ::fst::StdVectorFst& grammar, const std::string& fileName);

// One gzip member of `bytes` under `fileName`, modification time 0, made on a Unix system.
std::string gzipMember(const std::string& bytes, const std::string& fileName);

}  // namespace textnorm::grammars
