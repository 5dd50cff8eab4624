#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_table.h"

namespace corvane {

// The multilingual engine's embedding tables, read from "tables/tables.safetensors": the models
// take embeddings, so tokens and positions are looked up here, outside them.
struct ChatterboxTables {
  using Table = ChatterboxTable;

  // One voice: the transformer's conditioning prefix, the reference recording's speech codes
  // and mel frames (two per code), and the speaker vector of the flow decoder.
  struct Voice {
    Table condEmb;
    std::vector<std::int32_t> promptTokens;
    Table promptFeat;
    std::vector<float> embedding;

    // Reads "t3_cond_emb", "prompt_feat", "prompt_token" and "embedding"; throws
    // ChatterboxError(malformedAsset) or the reader's errors.
    static Voice load(const std::filesystem::path& file);
  };

  // The Nano engine's tables: no position tables.
  struct Nano {
    Table textEmb;
    Table speechEmb;

    static Nano load(const std::filesystem::path& file);
    // Throws ChatterboxError(malformedAsset) "tables dimensions mismatch" or "voice dimensions
    // mismatch" when the tables or the voice do not fit the Nano models.
    void validate(const Voice& voice) const;
  };

  Table textEmb;
  Table speechEmb;
  Table textPos;
  Table speechPos;

  static ChatterboxTables load(const std::filesystem::path& file);
  // As Nano::validate, with the multilingual models' sizes.
  void validate(const Voice& voice) const;
};

}  // namespace corvane
