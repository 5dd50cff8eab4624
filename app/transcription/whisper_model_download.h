#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/transcription/whisper_variant.h"
#include "engine/models/stream_download.h"

namespace sayl {

// The hub repository of the Whisper engine's converted models: one folder per model, named
// after the catalogue's internal names.
inline constexpr std::string_view whisperModelRepository = "ferrowindinc/larkspur-coreml";

// The Whisper engine's model download: lists `repository` at "main" on the hub, takes the files
// whose path matches "*" + `variant` + "/*", and fetches the missing ones into the hub client's
// snapshot tree, `downloadBase`/"models"/`repository`/<path>. Returns the model's folder there.
// `progress` gets the completed fraction of the bytes, on the downloading thread. Throws
// ModelManagerError downloadFailed when `variant` is not a plain folder name, when no folder or
// several folders match, or when the listing names a path that would leave the snapshot; the
// hub's errors otherwise. Blocking; stops through the context's token.
std::filesystem::path downloadWhisperModelFolder(const std::string& variant,
                                                 const std::filesystem::path& downloadBase,
                                                 std::string_view repository,
                                                 const std::function<void(double)>& progress,
                                                 const corvane::TransferContext& context = {});

// The Whisper engine's tokenizer load as far as the disk goes: fetches "tokenizer.json" and
// "tokenizer_config.json" of the hub repository "openai/whisper-" + the size's description into
// `modelFolder` + tokenizerSubPath(variant). One request each, no retries of its own. Throws the
// hub's errors. Blocking.
void loadWhisperTokenizer(ModelVariant variant, const std::filesystem::path& modelFolder,
                          const corvane::TransferContext& context = {});

}  // namespace sayl
