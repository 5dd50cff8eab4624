#include "engine/tts/frontend/synthesis_text_chunker.h"

#include <unicode/utf8.h>

#include <stdexcept>

#include "engine/tts/frontend/tts_canonical_text.h"
#include "platform/text/characters.h"

namespace corvane {

namespace {

std::vector<std::string_view> chunkUnits(std::string_view text, bool countsScalars) {
  if (!countsScalars) return platform::text::graphemes(text);
  std::vector<std::string_view> units;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t index = 0; index < length;) {
    const int32_t start = index;
    U8_FWD_1(text.data(), index, length);
    units.push_back(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
  }
  return units;
}

// Units are consecutive views of one text, so a run of them is one view.
std::string_view unitRun(const std::vector<std::string_view>& units, std::size_t begin,
                         std::size_t end) {
  const char* first = units[begin].data();
  const char* last = units[end - 1].data() + units[end - 1].size();
  return {first, static_cast<std::size_t>(last - first)};
}

void appendTrimmedChunk(std::vector<std::string>& chunks, std::string_view run) {
  const std::string_view trimmed = platform::text::trimmingWhitespace(run);
  if (!trimmed.empty()) chunks.emplace_back(trimmed);
}

}  // namespace

const ChunkBreakCharacters& defaultChunkBreakCharacters() {
  static const ChunkBreakCharacters characters{",", ".", ";", ":", "!", "?", "…", "—"};
  return characters;
}

std::vector<std::string> chunkText(std::string_view text, int maxLength,
                                   const ChunkBreakCharacters& breakCharacters,
                                   bool countsScalars) {
  if (maxLength < 1) throw std::invalid_argument("chunkText needs a maximum length of at least 1");
  std::vector<std::string> chunks;
  const std::vector<std::string_view> units = chunkUnits(text, countsScalars);
  const std::size_t count = units.size();
  const auto maximum = static_cast<std::size_t>(maxLength);
  if (count == 0) return chunks;
  if (count <= maximum) {
    appendTrimmedChunk(chunks, text);
    return chunks;
  }

  ChunkBreakCharacters composedBreaks;
  for (const std::string& character : breakCharacters) {
    composedBreaks.insert(TtsCanonicalText::composed(character));
  }
  const auto isCutPoint = [&](std::string_view unit) {
    return platform::text::isWhitespace(unit) ||
           composedBreaks.contains(TtsCanonicalText::composed(unit));
  };
  const auto skipWhitespace = [&](std::size_t position) {
    while (position < count && platform::text::isWhitespace(units[position])) ++position;
    return position;
  };

  std::size_t start = skipWhitespace(0);
  while (count - start > maximum) {
    const std::size_t limit = start + maximum;
    std::size_t end = limit;
    // The window's first unit is never a cut point: cutting there would make an empty chunk.
    for (std::size_t position = limit - 1; position > start; --position) {
      if (isCutPoint(units[position])) {
        end = position + 1;
        break;
      }
    }
    appendTrimmedChunk(chunks, unitRun(units, start, end));
    start = skipWhitespace(end);
  }
  if (start < count) appendTrimmedChunk(chunks, unitRun(units, start, count));
  return chunks;
}

}  // namespace corvane
