#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace sayl {

// Follows a recording's file as it is written: the 16 kHz mono samples the file received, in
// order, then whether the file ended up holding exactly those. The writer calls it on the capture
// thread with its lock held, so an implementation only hands the work on; a sink that throws is
// dropped, and its recording never finishes.
class RecordingSampleSink {
 public:
  virtual ~RecordingSampleSink() = default;

  virtual void append(std::span<const float> samples) = 0;
  // The file is complete and holds exactly the samples appended.
  virtual void finish() = 0;
  // The file stopped keeping what was appended (a write failed); nothing more will come.
  virtual void abandon() = 0;
};

// A sink for the recording about to be written to `file`; none to follow it with nothing.
using RecordingSampleSinkFactory =
    std::function<std::shared_ptr<RecordingSampleSink>(const std::filesystem::path& file)>;

}  // namespace sayl
