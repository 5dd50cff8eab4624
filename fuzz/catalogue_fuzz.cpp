// The model catalogue document.
#include <optional>
#include <vector>

#include "app/transcription/catalogue_model.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::vector<sayl::CatalogueModel>> models =
      sayl::decodeCatalogue(sayl::fuzz::textOf(data, size));
  if (!models) return 0;
  for (const sayl::CatalogueModel& model : *models) model.corvaneEngine();
  sayl::fuzz::require(sayl::decodeCatalogue(sayl::encodeCatalogue(*models)) == models,
                      "a catalogue reads back as it was written");
  return 0;
}
