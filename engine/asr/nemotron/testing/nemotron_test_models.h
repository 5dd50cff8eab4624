#pragma once

#include <filesystem>

namespace corvane::testing {

// The tiny English Nemotron model folder with the fused step model that tools/engine/nemotron
// makes at build time: every file of a hub download. Whatever the audio, its joint emits token
// s mod 8 ("t0" … "t7") at every even stream frame s unless that token was the last one, so a
// stream reads "t0 t2 t4 t6 t0 …", one token per 80 ms chunk. Read-only: copy it before
// changing it.
std::filesystem::path nemotronTestModelFolder();

}  // namespace corvane::testing
