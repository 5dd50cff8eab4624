#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// Reads a file line by line in 64 KiB chunks, so a large model never sits in memory as text.
class ARPALineReader {
 public:
  // Lines longer than this are cut off at the bound and the rest of the line is read over.
  static constexpr std::size_t maxLineBytes = 1 << 20;
  static constexpr std::size_t chunkSize = 65536;

  // None when the file cannot be opened.
  static std::unique_ptr<ARPALineReader> open(const std::filesystem::path& file);

  // The next line without its line feed, or none at the end of the file. The bytes are returned
  // as they are: the caller checks the encoding.
  std::optional<std::string> nextRawLine();

  ~ARPALineReader();
  ARPALineReader(const ARPALineReader&) = delete;
  ARPALineReader& operator=(const ARPALineReader&) = delete;

 private:
  explicit ARPALineReader(std::FILE* file) : file_(file) {}
  // Appends one chunk to the buffer; false at the end of the file.
  bool refill();

  std::FILE* file_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool eof_ = false;
  bool discardingRest_ = false;
};

}  // namespace corvane
