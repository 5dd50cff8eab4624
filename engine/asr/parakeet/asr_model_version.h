#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/models/repo.h"

namespace corvane {

// The Parakeet TDT model versions. Each has one repository, one folder under the models root and
// the constants below; the decoder and the recognizer take their per-version values from here.
enum class AsrModelVersion { v2, v3, redux, ultra, phonon2, tdtCtc110m, tdtJa };

// Every version, in declaration order.
std::span<const AsrModelVersion> allAsrModelVersions();

// The case name as the code spells it ("v2", "tdtCtc110m", ...), for log lines.
std::string_view caseName(AsrModelVersion version);

// The id of the blank token, which equals the number of vocabulary tokens: the vocabulary holds
// the pieces of ids 0 to blankId - 1.
int blankId(AsrModelVersion version);
// Values per encoder output frame: 512 for tdtCtc110m, 1024 for every other version.
int encoderHiddenSize(AsrModelVersion version);
// LSTM layers of the prediction network; a decoder state is made with this many layers.
int decoderLayers(AsrModelVersion version);
// The preprocessor also holds the encoder, so there is no separate encoder model (tdtCtc110m).
bool hasFusedFrontend(AsrModelVersion version);
// The 8192-token versions that share the "JointDecisionv3.mlmodelc" joint.
bool isV3Family(AsrModelVersion version);
// The version's repository; its folder name is the version folder under the models root.
Repo repo(AsrModelVersion version);

}  // namespace corvane
