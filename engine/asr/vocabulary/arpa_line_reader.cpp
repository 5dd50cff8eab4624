#include "engine/asr/vocabulary/arpa_line_reader.h"

namespace corvane {

std::unique_ptr<ARPALineReader> ARPALineReader::open(const std::filesystem::path& file) {
  std::FILE* handle = std::fopen(file.c_str(), "rb");
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<ARPALineReader>(new ARPALineReader(handle));
}

ARPALineReader::~ARPALineReader() { std::fclose(file_); }

bool ARPALineReader::refill() {
  if (eof_) return false;
  const std::size_t old = buffer_.size();
  buffer_.resize(old + chunkSize);
  const std::size_t read = std::fread(buffer_.data() + old, 1, chunkSize, file_);
  buffer_.resize(old + read);
  if (read == 0) eof_ = true;
  return read != 0;
}

std::optional<std::string> ARPALineReader::nextRawLine() {
  for (;;) {
    const std::size_t newline = buffer_.find('\n', scanned_);
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      scanned_ = 0;
      if (discardingRest_) {
        discardingRest_ = false;
        continue;
      }
      return line;
    }
    scanned_ = buffer_.size();
    if (discardingRest_) {
      buffer_.clear();
      scanned_ = 0;
    } else if (buffer_.size() > maxLineBytes) {
      // An overlong line comes back cut at the bound; the rest of it is read over.
      std::string line = buffer_.substr(0, maxLineBytes);
      buffer_.clear();
      scanned_ = 0;
      discardingRest_ = true;
      return line;
    }
    if (!refill()) {
      if (buffer_.empty()) return std::nullopt;
      std::string line = std::move(buffer_);
      buffer_.clear();
      scanned_ = 0;
      return line;
    }
  }
}

}  // namespace corvane
