#include "platform/ml/onnx/onnx_file_check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files/read_file.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml::onnx {
namespace {

// The messages of the ONNX schema that can hold tensors, and the fields that lead to them.
enum class Message { model, graph, node, attribute, sparseTensor, function, tensor, entry };

std::optional<Message> child(Message parent, std::uint64_t field) {
  switch (parent) {
    case Message::model:
      if (field == 7) return Message::graph;
      if (field == 25) return Message::function;
      break;
    case Message::graph:
      if (field == 1) return Message::node;
      if (field == 5) return Message::tensor;
      if (field == 15) return Message::sparseTensor;
      break;
    case Message::node:
      if (field == 5) return Message::attribute;
      break;
    case Message::attribute:
      if (field == 5 || field == 10) return Message::tensor;
      if (field == 6 || field == 11) return Message::graph;
      if (field == 22 || field == 23) return Message::sparseTensor;
      break;
    case Message::sparseTensor:
      if (field == 1 || field == 2) return Message::tensor;
      break;
    case Message::function:
      if (field == 7) return Message::node;
      break;
    case Message::tensor:
      if (field == 13) return Message::entry;
      break;
    case Message::entry:
      break;
  }
  return std::nullopt;
}

class Scanner {
 public:
  Scanner(const std::filesystem::path& folder, const std::string& origin)
      : folder_(resolved(folder, origin, folder.string())), origin_(origin) {}

  // False when the bytes are not well-formed protobuf of this shape.
  bool scan(std::string_view bytes, Message message, int depth) {
    if (depth > kMaxDepth) return false;
    std::string key;
    std::string value;
    std::size_t position = 0;
    while (position < bytes.size()) {
      std::uint64_t tag = 0;
      if (!readVarint(bytes, position, tag)) return false;
      const std::uint64_t field = tag >> 3;
      if (field == 0) return false;
      switch (tag & 7) {
        case 0: {
          std::uint64_t ignored = 0;
          if (!readVarint(bytes, position, ignored)) return false;
          if (message == Message::model && field == 1) sawVersion_ = true;
          break;
        }
        case 1:
          if (bytes.size() - position < 8) return false;
          position += 8;
          break;
        case 5:
          if (bytes.size() - position < 4) return false;
          position += 4;
          break;
        case 2: {
          std::uint64_t length = 0;
          if (!readVarint(bytes, position, length) || length > bytes.size() - position) {
            return false;
          }
          const std::string_view payload = bytes.substr(position, length);
          position += length;
          if (message == Message::model && field == 7) sawGraph_ = true;
          if (message == Message::entry) {
            if (field == 1) key = payload;
            if (field == 2) value = payload;
          } else if (const auto next = child(message, field)) {
            if (!scan(payload, *next, depth + 1)) return false;
          }
          break;
        }
        default:
          return false;  // groups are not part of ONNX
      }
    }
    if (message == Message::entry && key == "location") checkLocation(value);
    return true;
  }

  bool isModel() const { return sawVersion_ && sawGraph_; }

 private:
  static constexpr int kMaxDepth = 64;

  static bool readVarint(std::string_view bytes, std::size_t& position, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (position >= bytes.size()) return false;
      const auto byte = static_cast<std::uint8_t>(bytes[position++]);
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

  // The path with its links followed as far as it exists. A path the file system cannot look
  // at (a part longer than a file name may be, say) is an unreadable model, not a crash.
  static std::filesystem::path resolved(const std::filesystem::path& path,
                                        const std::string& origin, const std::string& shown) {
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(path, error);
    if (error) {
      throw MLModelError(MLModelErrorKind::io, "The model " + origin + " names a path that " +
                                                   "cannot be resolved: " + shown + " (" +
                                                   error.message() + ")");
    }
    return result;
  }

  void checkLocation(const std::string& location) const {
    const std::filesystem::path path(location);
    bool outside = location.empty() || path.is_absolute();
    for (const auto& part : path) {
      if (part == "..") outside = true;
    }
    if (!outside) {
      const auto relative = resolved(folder_ / path, origin_, location).lexically_relative(folder_);
      outside = relative.empty() || *relative.begin() == "..";
    }
    if (outside) {
      throw MLModelError(MLModelErrorKind::io, "The model " + origin_ +
                                                   " reads external data from outside its "
                                                   "folder: " +
                                                   location);
    }
  }

  std::filesystem::path folder_;
  const std::string& origin_;
  bool sawVersion_ = false;
  bool sawGraph_ = false;
};

}  // namespace

void checkOnnxModel(std::string_view bytes, const std::filesystem::path& modelFolder,
                    const std::string& origin) {
  Scanner scanner(modelFolder, origin);
  if (!scanner.scan(bytes, Message::model, 0) || !scanner.isModel()) {
    throw MLModelError(MLModelErrorKind::io, "The file " + origin + " is not an ONNX model");
  }
}

std::string readOnnxModel(const std::filesystem::path& file,
                          const std::filesystem::path& modelFolder) {
  std::optional<std::string> bytes = files::readWholeFile(file);
  if (!bytes) throw MLModelError(MLModelErrorKind::io, "Cannot read " + file.string());
  checkOnnxModel(*bytes, modelFolder, file.string());
  return std::move(*bytes);
}

}  // namespace platform::ml::onnx
