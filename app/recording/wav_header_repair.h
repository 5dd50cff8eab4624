#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sayl {

// A recording that ended without a clean close (the process died, capture was lost) has a WAV
// header whose size fields still say what was known when it was opened, often 0. These read the
// file's real length and make the header say so, so that any reader sees every sample on disk.

// The byte offset of the first sample of the "data" chunk of the RIFF/WAVE file open as `fd`;
// none when the file is not RIFF/WAVE, or the data chunk is not among the first 16 chunks, or a
// chunk size points past the end of the file.
std::optional<std::uint64_t> findWavDataChunk(int fd);

// Rewrites the RIFF size and the data chunk's size from the file's length, counting whole 32-bit
// samples only (one to three trailing bytes stay in the file, uncounted); answers the data size
// in bytes. None, leaving the file as it was, when it cannot be opened, has no data chunk or no
// sample bytes, or is too long for the 32-bit size fields.
std::optional<std::uint32_t> repairWavHeader(const std::filesystem::path& recording);

}  // namespace sayl
