#pragma once

#include <cstdint>

// How large a body may grow. A file the listing (or the caller) gives a size for may not grow
// past that size; these bounds hold where no size is known. A hub that sends an endless or
// wrong body then costs at most this much disk or memory per attempt.
namespace corvane::DownloadLimits {

// Anything held in memory whole: listing pages and small files.
inline constexpr std::int64_t inMemoryBody = std::int64_t{16} << 20;
// A model file listed without a size.
inline constexpr std::int64_t unlistedModelFile = std::int64_t{8} << 30;
// A one-file asset (vocabulary, lexicon, voice, speaker sample) without a listed or pinned size.
inline constexpr std::int64_t unlistedAsset = std::int64_t{512} << 20;

}  // namespace corvane::DownloadLimits
