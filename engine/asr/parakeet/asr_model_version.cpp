#include "engine/asr/parakeet/asr_model_version.h"

#include <array>

namespace corvane {

std::span<const AsrModelVersion> allAsrModelVersions() {
  static constexpr std::array versions = {AsrModelVersion::v2,      AsrModelVersion::v3,
                                          AsrModelVersion::redux,   AsrModelVersion::ultra,
                                          AsrModelVersion::phonon2, AsrModelVersion::tdtCtc110m,
                                          AsrModelVersion::tdtJa};
  return versions;
}

std::string_view caseName(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
      return "v2";
    case AsrModelVersion::v3:
      return "v3";
    case AsrModelVersion::redux:
      return "redux";
    case AsrModelVersion::ultra:
      return "ultra";
    case AsrModelVersion::phonon2:
      return "phonon2";
    case AsrModelVersion::tdtCtc110m:
      return "tdtCtc110m";
    case AsrModelVersion::tdtJa:
      return "tdtJa";
  }
  return "v3";
}

int blankId(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
      return 1024;
    case AsrModelVersion::tdtJa:
      return 3072;
    case AsrModelVersion::v3:
    case AsrModelVersion::redux:
    case AsrModelVersion::ultra:
    case AsrModelVersion::phonon2:
      return 8192;
  }
  return 8192;
}

int encoderHiddenSize(AsrModelVersion version) {
  return version == AsrModelVersion::tdtCtc110m ? 512 : 1024;
}

int decoderLayers(AsrModelVersion version) {
  return version == AsrModelVersion::tdtCtc110m ? 1 : 2;
}

bool hasFusedFrontend(AsrModelVersion version) { return version == AsrModelVersion::tdtCtc110m; }

bool isV3Family(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v3:
    case AsrModelVersion::redux:
    case AsrModelVersion::ultra:
    case AsrModelVersion::phonon2:
      return true;
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
    case AsrModelVersion::tdtJa:
      return false;
  }
  return false;
}

Repo repo(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
      return Repo::parakeetV2;
    case AsrModelVersion::v3:
      return Repo::parakeetV3;
    case AsrModelVersion::redux:
      return Repo::parakeetRedux;
    case AsrModelVersion::ultra:
      return Repo::parakeetUltra;
    case AsrModelVersion::phonon2:
      return Repo::phonon2;
    case AsrModelVersion::tdtCtc110m:
      return Repo::parakeetTdtCtc110m;
    case AsrModelVersion::tdtJa:
      return Repo::parakeetJa;
  }
  return Repo::parakeetV3;
}

}  // namespace corvane
