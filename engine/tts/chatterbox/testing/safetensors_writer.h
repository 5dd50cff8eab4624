#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::testing {

struct SafetensorsTensor {
  std::string name;
  std::string dtype;
  std::vector<std::int64_t> shape;
  std::string bytes;            // written as given
  std::size_t sparseBytes = 0;  // when bytes is empty: this many zero bytes, left as a hole
};

template <typename T>
std::string safetensorsBytes(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// An F32 table of zeros, [1, rows, cols], as a hole in the file.
inline SafetensorsTensor sparseSafetensorsTable(const std::string& name, std::int64_t rows,
                                                std::int64_t cols) {
  return {name, "F32", {1, rows, cols}, "", static_cast<std::size_t>(rows * cols * 4)};
}

// A safetensors file whose large tensors are holes in a sparse file, so full-size tables cost
// no disk and no writing.
inline void writeSafetensors(const std::filesystem::path& path,
                             const std::vector<SafetensorsTensor>& tensors) {
  std::string header = "{";
  std::size_t offset = 0;
  for (const SafetensorsTensor& tensor : tensors) {
    const std::size_t size = tensor.bytes.empty() ? tensor.sparseBytes : tensor.bytes.size();
    if (header.size() > 1) header += ",";
    header += "\"" + tensor.name + "\":{\"dtype\":\"" + tensor.dtype + "\",\"shape\":[";
    for (std::size_t index = 0; index < tensor.shape.size(); ++index) {
      header += (index > 0 ? "," : "") + std::to_string(tensor.shape[index]);
    }
    header += "],\"data_offsets\":[" + std::to_string(offset) + "," +
              std::to_string(offset + size) + "]}";
    offset += size;
  }
  header += "}";
  std::string prefix(8, '\0');
  for (int index = 0; index < 8; ++index) {
    prefix[index] = static_cast<char>(header.size() >> (8 * index));
  }
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << prefix << header;
    std::size_t position = 0;
    for (const SafetensorsTensor& tensor : tensors) {
      if (!tensor.bytes.empty()) {
        out.seekp(static_cast<std::streamoff>(8 + header.size() + position));
        out << tensor.bytes;
      }
      position += tensor.bytes.empty() ? tensor.sparseBytes : tensor.bytes.size();
    }
  }
  std::filesystem::resize_file(path, 8 + header.size() + offset);
}

// A voice of `hidden`-wide conditioning with two prompt codes.
inline void writeTestVoice(const std::filesystem::path& path, std::int64_t hidden) {
  writeSafetensors(path,
                   {sparseSafetensorsTable("t3_cond_emb", 4, hidden),
                    {"prompt_token", "I32", {2}, safetensorsBytes(std::vector<std::int32_t>{1, 2})},
                    sparseSafetensorsTable("prompt_feat", 4, 80),
                    sparseSafetensorsTable("embedding", 1, 192)});
}

}  // namespace corvane::testing
