#include "engine/tts/supertonic3/supertonic3_manager.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/tts/supertonic3/supertonic3_constants.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_model_store.h"
#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"

namespace corvane {

namespace {

std::vector<std::int64_t> readUnicodeIndexer(const std::filesystem::path& file) {
  try {
    std::error_code readError;
    const std::optional<std::string> bytes = platform::files::readWholeFile(file, readError);
    if (!bytes)
      throw std::filesystem::filesystem_error("The file could not be read", file, readError);
    const auto document = platform::json::JsonDocument::parse(*bytes);
    const auto root = document.root();
    auto indexer = platform::json::integerElements(root);
    if (!indexer) throw std::invalid_argument("not an array of integers");
    return std::move(*indexer);
  } catch (const std::exception& error) {
    throw Supertonic3Error::unicodeIndexerLoadFailed(error.what());
  }
}

}  // namespace

Supertonic3Manager::Supertonic3Manager(std::optional<std::filesystem::path> directory,
                                       platform::ml::MLComputeUnits computeUnits,
                                       Supertonic3VectorEstimator vectorEstimator,
                                       Supertonic3UniformSource uniform)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      vectorEstimatorOption_(vectorEstimator),
      uniform_(std::move(uniform)) {}

std::unique_ptr<Supertonic3Manager> Supertonic3Manager::create(
    std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits,
    Supertonic3VectorEstimator vectorEstimator) {
  auto manager =
      std::make_unique<Supertonic3Manager>(std::move(directory), computeUnits, vectorEstimator);
  manager->initialize();
  return manager;
}

bool Supertonic3Manager::isAvailable() const {
  const std::lock_guard lock(mutex_);
  return synthesizer_.has_value();
}

void Supertonic3Manager::initialize() {
  const std::lock_guard lock(mutex_);
  if (synthesizer_) return;
  auto store =
      std::make_shared<Supertonic3ModelStore>(directory_, computeUnits_, vectorEstimatorOption_);
  store->loadIfNeeded();
  auto processor = std::make_shared<const Supertonic3UnicodeProcessor>(
      readUnicodeIndexer(store->unicodeIndexerURL()));
  store_ = store;
  synthesizer_.emplace(std::move(store), std::move(processor), uniform_);
  logger_.info("Supertonic-3 ready (compute units: " +
               platform::ml::computeUnitsDescription(computeUnits_) + ")");
}

int Supertonic3Manager::sampleRate() const {
  const std::lock_guard lock(mutex_);
  if (!synthesizer_) throw Supertonic3Error::notInitialized();
  return store_->config().ae.sampleRate;
}

Supertonic3Manager::Synthesis Supertonic3Manager::synthesize(
    const std::string& text, const std::string& language, const Supertonic3VoiceStyle& voiceStyle,
    int steps, float speed, float silenceDuration) {
  if (steps < 0) throw std::invalid_argument("The number of steps must not be negative.");
  if (!std::isfinite(silenceDuration)) {
    throw std::invalid_argument("The silence between chunks must be a finite number of seconds.");
  }
  const std::lock_guard lock(mutex_);
  if (!synthesizer_) throw Supertonic3Error::notInitialized();
  const Supertonic3Synthesizer synthesizer = *synthesizer_;
  const int chunkLength = Supertonic3Constants::isShortChunkLanguage(language)
                              ? Supertonic3Constants::shortChunkLength
                              : Supertonic3Constants::maxChunkLength;
  const std::vector<std::string> chunks = Supertonic3UnicodeProcessor::fitToTextLength(
      Supertonic3UnicodeProcessor::splitIntoChunks(text, chunkLength), language);
  if (chunks.empty()) throw Supertonic3Error::emptyText();

  const int sampleRate = store_->config().ae.sampleRate;
  const double silenceSamples = static_cast<double>(sampleRate) * silenceDuration;
  if (silenceSamples > std::numeric_limits<std::int32_t>::max()) {
    throw std::invalid_argument("The silence between chunks is too long.");
  }
  const auto silenceCount =
      static_cast<std::int64_t>(static_cast<float>(sampleRate) * silenceDuration);
  const std::vector<float> silence(
      static_cast<std::size_t>(std::max<std::int64_t>(silenceCount, 0)), 0.0F);
  Synthesis result;
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    Supertonic3Synthesizer::ChunkAudio chunk =
        synthesizer.synthesizeChunk(chunks[index], language, voiceStyle, steps, speed);
    if (index == 0) {
      result.samples = std::move(chunk.samples);
      result.duration = chunk.duration;
      continue;
    }
    result.samples.insert(result.samples.end(), silence.begin(), silence.end());
    result.samples.insert(result.samples.end(), chunk.samples.begin(), chunk.samples.end());
    result.duration += silenceDuration + chunk.duration;
  }
  return result;
}

void Supertonic3Manager::cleanup() {
  const std::lock_guard lock(mutex_);
  if (store_) store_->unload();
  store_.reset();
  synthesizer_.reset();
}

}  // namespace corvane
