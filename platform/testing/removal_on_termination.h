#pragma once

#include <filesystem>

namespace platform::testing {

// While it lives, `folder` goes when SIGTERM or SIGINT ends the program: it is removed first,
// then the signal ends the program as it would have. One watcher thread serves every such
// folder of the process.
class RemovalOnTermination {
 public:
  explicit RemovalOnTermination(std::filesystem::path folder);
  RemovalOnTermination(const RemovalOnTermination&) = delete;
  RemovalOnTermination& operator=(const RemovalOnTermination&) = delete;
  ~RemovalOnTermination();

 private:
  std::filesystem::path folder_;
};

}  // namespace platform::testing
