#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/files/atomic_file.h"
#include "platform/store/write_behind.h"
#include "platform/testing/event_limit.h"

namespace platform::store::testing {

// The disk of a store's write-behind in a test: it writes as the real one does, except that while
// it is failing every write throws as a full disk would, leaving the old file in place, and that
// the write of a file it was told to hold waits until the test lets it go. Any thread. The test
// lets every held write go (releaseAll) before its stores end.
class TestDisk {
 public:
  FileWrite writer() {
    return [this](const std::filesystem::path& path, std::string_view contents) {
      write(path, contents);
    };
  }

  void setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }
  int refusedWrites() {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  // Waits until `count` writes were refused in all.
  ::testing::AssertionResult refusedWritesReach(int count) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, platform::testing::eventLimit(),
                          [&] { return failures_ >= count; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "only " << failures_ << " of " << count << " refused writes came";
  }

  // The next write of the file named `fileName` waits until release() lets it go.
  void hold(std::string fileName) {
    std::lock_guard lock(mutex_);
    holds_.push_back(Hold{std::move(fileName)});
  }
  // Waits until a held write has begun and waits.
  ::testing::AssertionResult heldWriteWaits() {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, platform::testing::eventLimit(),
                          [&] { return waiting() != nullptr; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no held write came";
  }
  // Lets the held write that waits go on.
  void release() {
    std::lock_guard lock(mutex_);
    if (Hold* hold = waiting()) hold->released = true;
    changed_.notify_all();
  }
  // Lets every held write go, and holds none from now on.
  void releaseAll() {
    std::lock_guard lock(mutex_);
    for (Hold& hold : holds_) hold.released = true;
    holdsEnded_ = true;
    changed_.notify_all();
  }

 private:
  struct Hold {
    std::string fileName;
    bool writing = false;
    bool released = false;
  };

  // With mutex_ held: the held write that waits, if any.
  Hold* waiting() {
    for (Hold& hold : holds_) {
      if (hold.writing && !hold.released) return &hold;
    }
    return nullptr;
  }

  void write(const std::filesystem::path& path, std::string_view contents) {
    {
      std::unique_lock lock(mutex_);
      if (failing_) {
        ++failures_;
        changed_.notify_all();
        throw files::FileError(files::FileErrorKind::io, "Could not write \"" + path.string() +
                                                             "\": No space left on device");
      }
      for (Hold& hold : holds_) {
        if (holdsEnded_ || hold.writing || hold.fileName != path.filename()) continue;
        hold.writing = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return hold.released; });
        break;
      }
    }
    files::writeFileAtomically(path, contents);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool failing_ = false;
  int failures_ = 0;
  std::list<Hold> holds_;  // a list: a waiting write keeps its element while others come
  bool holdsEnded_ = false;
};

}  // namespace platform::store::testing
