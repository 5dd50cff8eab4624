#include "whisper/shell/result_writers.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/json/json.h"
#include "platform/text/number_text.h"
#include "whisper/decoding/transcription_result.h"
#include "whisper/decoding/transcription_result_coding.h"

namespace larkspur {

namespace fs = std::filesystem;

namespace {

// `value` in decimal, zero-padded to `width` characters after any sign, as "%0Nd" writes it.
std::string paddedInteger(int value, int width) {
  std::string text =
      platform::text::integerText(value < 0 ? -static_cast<long>(value) : static_cast<long>(value));
  const int room = width - (value < 0 ? 1 : 0);
  if (static_cast<int>(text.size()) < room) text.insert(0, room - text.size(), '0');
  return value < 0 ? "-" + text : text;
}

// Bytes outside the unreserved set and the characters a path may hold are percent-encoded, as
// a file URL writes them.
std::string fileURL(const fs::path& path) {
  static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) != 0 || allowed.find(static_cast<char>(c)) != std::string_view::npos) {
      url.push_back(static_cast<char>(c));
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// The target inside the folder, refusing a name that would put the file anywhere else and a
// folder that is missing (it is not the writer's to create).
fs::path targetIn(const fs::path& folder, const std::string& file, std::string_view extension) {
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
      file.find('\0') != std::string::npos) {
    throw platform::files::FileError(platform::files::FileErrorKind::io,
                                     "Not a file name inside the output folder: " + file);
  }
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw platform::files::FileError(platform::files::FileErrorKind::io,
                                     "The output folder does not exist: " + folder.string());
  }
  return fs::absolute(folder / (file + std::string(extension)));
}

ResultWriteOutcome writeDocument(const fs::path& folder, const std::string& file,
                                 std::string_view extension,
                                 const std::function<std::string()>& document) {
  try {
    const fs::path target = targetIn(folder, file, extension);
    platform::files::writeFileAtomically(target, document());
    return {fileURL(target), nullptr};
  } catch (...) {
    return {std::nullopt, std::current_exception()};
  }
}

// Calls `entry` once per timed word, or once per segment that has no words, in order.
void forEachSubtitle(const TranscriptionResult& result,
                     const std::function<void(float, float, const std::string&)>& entry) {
  for (const TranscriptionSegment& segment : result.segments()) {
    if (segment.words && !segment.words->empty()) {
      for (const WordTiming& word : *segment.words) entry(word.start, word.end, word.word);
    } else {
      entry(segment.start, segment.end, segment.text);
    }
  }
}

}  // namespace

std::string ResultWriting::formatTimestamp(float seconds, bool alwaysIncludeHours,
                                           std::string_view decimalMarker) {
  const int hours = static_cast<int>(seconds / 3600.0f);
  const int minutes = static_cast<int>(std::fmod(seconds, 3600.0f) / 60.0f);
  const int wholeSeconds = static_cast<int>(std::fmod(seconds, 60.0f));
  const int milliseconds = static_cast<int>((seconds - std::floor(seconds)) * 1000.0f);
  std::string text;
  if (hours > 0 || alwaysIncludeHours) text = paddedInteger(hours, 2) + ":";
  text += paddedInteger(minutes, 2) + ":" + paddedInteger(wholeSeconds, 2);
  text += decimalMarker;
  text += paddedInteger(milliseconds, 3);
  return text;
}

std::string ResultWriting::formatSrtEntry(std::int64_t index, float start, float end,
                                          std::string_view text) {
  std::string entry = platform::text::integerText(index);
  entry +=
      "\n" + formatTimestamp(start, true, ",") + " --> " + formatTimestamp(end, true, ",") + "\n";
  entry += text;
  entry += "\n\n";
  return entry;
}

std::string ResultWriting::formatVttCue(float start, float end, std::string_view text) {
  std::string cue =
      formatTimestamp(start, false, ".") + " --> " + formatTimestamp(end, false, ".") + "\n";
  cue += text;
  cue += "\n\n";
  return cue;
}

ResultWriteOutcome WriteJSON::write(const TranscriptionResult& result,
                                    const std::string& file) const {
  return writeDocument(outputDir_, file, ".json", [&] {
    const auto document = platform::json::JsonDocument::parse(encodeTranscriptionResult(result));
    return platform::json::JsonBuilder::copyOf(document.root()).serialize(true);
  });
}

ResultWriteOutcome WriteSRT::write(const TranscriptionResult& result,
                                   const std::string& file) const {
  return writeDocument(outputDir_, file, ".srt", [&] {
    std::string document;
    std::int64_t index = 1;
    forEachSubtitle(result, [&](float start, float end, const std::string& text) {
      document += formatSrtEntry(index++, start, end, text);
    });
    return document;
  });
}

ResultWriteOutcome WriteVTT::write(const TranscriptionResult& result,
                                   const std::string& file) const {
  return writeDocument(outputDir_, file, ".vtt", [&] {
    std::string document = "WEBVTT\n\n";
    forEachSubtitle(result, [&](float start, float end, const std::string& text) {
      document += formatVttCue(start, end, text);
    });
    return document;
  });
}

}  // namespace larkspur
