#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur {

class TranscriptionResult;

// What a write gave: the written file's "file://" URL, or the error that kept it from being
// written.
struct ResultWriteOutcome {
  std::optional<std::string> location;
  std::exception_ptr error;
};

// Stores a result as a file named after the caller's file name in an existing output folder.
// A name that is not a plain file name of that folder is refused; the file replaces any earlier
// one of the same name atomically, so a failed write leaves the earlier file intact. Failures
// come back in the outcome, never thrown. Writers hold nothing but the folder: one may serve
// several threads.
class ResultWriting {
 public:
  virtual ~ResultWriting() = default;

  virtual const std::filesystem::path& outputDir() const = 0;
  virtual ResultWriteOutcome write(const TranscriptionResult& result,
                                   const std::string& file) const = 0;

  // "HH:MM:SS" (hours only when there are some or `alwaysIncludeHours`), the marker, then
  // milliseconds, all computed and truncated in single precision.
  static std::string formatTimestamp(float seconds, bool alwaysIncludeHours,
                                     std::string_view decimalMarker);
  static std::string formatSrtEntry(std::int64_t index, float start, float end,
                                    std::string_view text);
  static std::string formatVttCue(float start, float end, std::string_view text);
};

// The result's stored JSON form, pretty-printed, as "<file>.json".
class WriteJSON final : public ResultWriting {
 public:
  explicit WriteJSON(std::filesystem::path outputDir) : outputDir_(std::move(outputDir)) {}
  const std::filesystem::path& outputDir() const override { return outputDir_; }
  ResultWriteOutcome write(const TranscriptionResult& result,
                           const std::string& file) const override;

 private:
  std::filesystem::path outputDir_;
};

// SubRip subtitles as "<file>.srt": one numbered entry per timed word, or per segment without
// words.
class WriteSRT final : public ResultWriting {
 public:
  explicit WriteSRT(std::filesystem::path outputDir) : outputDir_(std::move(outputDir)) {}
  const std::filesystem::path& outputDir() const override { return outputDir_; }
  ResultWriteOutcome write(const TranscriptionResult& result,
                           const std::string& file) const override;

 private:
  std::filesystem::path outputDir_;
};

// WebVTT subtitles as "<file>.vtt", cut as the SubRip writer cuts them.
class WriteVTT final : public ResultWriting {
 public:
  explicit WriteVTT(std::filesystem::path outputDir) : outputDir_(std::move(outputDir)) {}
  const std::filesystem::path& outputDir() const override { return outputDir_; }
  ResultWriteOutcome write(const TranscriptionResult& result,
                           const std::string& file) const override;

 private:
  std::filesystem::path outputDir_;
};

}  // namespace larkspur
