#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_table.h"

namespace corvane {

// A safetensors file read whole into memory, its header checked on opening. Every fault of the
// file is a ChatterboxError(malformedAsset) naming the file or the tensor; a read error of the
// file system and a JSON syntax error of the header pass through as they are.
class SafetensorsFile {
 public:
  struct Entry {
    std::string dtype;
    std::vector<std::int64_t> shape;
    // Bytes begin up to (not including) end, relative to dataStart.
    std::int64_t begin = 0;
    std::int64_t end = 0;
  };

  static SafetensorsFile open(const std::filesystem::path& file);

  const Entry& entry(const std::string& name) const;
  // An "F32" or "F16" tensor as single-precision floats.
  std::vector<float> floats(const std::string& name) const;
  // An "I32" tensor.
  std::vector<std::int32_t> int32s(const std::string& name) const;
  // A float tensor folded into rows and columns: leading dimensions of size 1 are dropped, the
  // last dimension is the columns and the rest multiply into the rows.
  ChatterboxTable table(const std::string& name) const;

  const std::vector<std::uint8_t>& data() const { return data_; }
  const std::map<std::string, Entry>& entries() const { return entries_; }
  std::int64_t dataStart() const { return dataStart_; }

 private:
  SafetensorsFile(std::vector<std::uint8_t> data, std::map<std::string, Entry> entries,
                  std::int64_t dataStart)
      : data_(std::move(data)), entries_(std::move(entries)), dataStart_(dataStart) {}

  const std::uint8_t* bytesOf(const Entry& entry) const {
    return data_.data() + dataStart_ + entry.begin;
  }

  std::vector<std::uint8_t> data_;
  std::map<std::string, Entry> entries_;
  std::int64_t dataStart_ = 0;
};

}  // namespace corvane
