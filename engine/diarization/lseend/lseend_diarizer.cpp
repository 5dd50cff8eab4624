#include "engine/diarization/lseend/lseend_diarizer.h"

#include <map>
#include <set>

#include "engine/diarization/lseend/lseend_error.h"
#include "engine/diarization/lseend/lseend_feature_provider.h"
#include "engine/diarization/lseend/lseend_model.h"

namespace corvane {

DiarizerTimelineConfig LSEENDDiarizer::defaultTimelineConfig() {
  DiarizerTimelineConfig config;
  config.numSpeakers = 1;
  config.frameDurationSeconds = 0.1f;
  return config;
}

LSEENDDiarizer::LSEENDDiarizer(std::optional<DiarizerTimelineConfig> timelineConfig)
    : timelineConfig_(timelineConfig.value_or(defaultTimelineConfig())) {
  timeline_ = std::make_unique<DiarizerTimeline>(timelineConfig_);
}

LSEENDDiarizer::LSEENDDiarizer(std::shared_ptr<LSEENDModel> model,
                               std::optional<DiarizerTimelineConfig> timelineConfig)
    : timelineConfig_(timelineConfig.value_or(defaultTimelineConfig())) {
  auto session = std::make_unique<LSEENDFeatureProvider>(model->metadata());
  install(std::move(model), std::move(session));
}

LSEENDDiarizer::LSEENDDiarizer(ModelNames::LSEEND::Variant variant,
                               ModelNames::LSEEND::StepSize stepSize,
                               std::optional<DiarizerTimelineConfig> timelineConfig)
    : LSEENDDiarizer(LSEENDModel::loadFromHuggingFace(variant, stepSize, std::nullopt,
                                                      platform::ml::MLComputeUnits::cpuOnly),
                     std::move(timelineConfig)) {}

LSEENDDiarizer::~LSEENDDiarizer() = default;

void LSEENDDiarizer::install(std::shared_ptr<LSEENDModel> model,
                             std::unique_ptr<LSEENDFeatureProvider> session) {
  const LSEENDMetadata& metadata = model->metadata();
  timelineConfig_.numSpeakers = metadata.maxSpeakers;
  timelineConfig_.frameDurationSeconds = metadata.frameDurationSeconds;
  timeline_ = std::make_unique<DiarizerTimeline>(timelineConfig_);
  session_ = std::move(session);
  model_ = std::move(model);
  targetSampleRate_ = metadata.sampleRate;
  modelFrameHz_ = 1.0 / static_cast<double>(metadata.frameDurationSeconds);
  numSpeakers_ = metadata.maxSpeakers;
  isAvailable_ = true;
}

void LSEENDDiarizer::initialize(std::shared_ptr<LSEENDModel> model) {
  auto session = std::make_unique<LSEENDFeatureProvider>(model->metadata());
  install(std::move(model), std::move(session));
  session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
}

void LSEENDDiarizer::initialize(ModelNames::LSEEND::Variant variant,
                                ModelNames::LSEEND::StepSize stepSize,
                                const std::optional<std::filesystem::path>& cacheDirectory,
                                platform::ml::MLComputeUnits computeUnits,
                                const ProgressHandler& progressHandler, std::stop_token stop) {
  initialize(LSEENDModel::loadFromHuggingFace(variant, stepSize, cacheDirectory, computeUnits,
                                              progressHandler, std::move(stop)));
}

std::int64_t LSEENDDiarizer::numFramesProcessed() const { return timeline_->numFinalizedFrames(); }

void LSEENDDiarizer::addAudio(std::span<const float> samples,
                              std::optional<std::int64_t> sourceSampleRate) {
  if (samples.empty()) return;
  if (!session_) throw LSEENDError::notInitialized();
  session_->enqueueAudio(samples,
                         sourceSampleRate
                             ? std::optional<double>(static_cast<double>(*sourceSampleRate))
                             : std::nullopt,
                         true);
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process() {
  DiarizerTimelineUpdate update;
  if (!process(update)) return std::nullopt;
  return update;
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::processSamples(
    std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate) {
  addAudio(samples, sourceSampleRate);
  return process();
}

bool LSEENDDiarizer::process(DiarizerTimelineUpdate& update) {
  return runChunks(true, nullptr, update);
}

bool LSEENDDiarizer::processSamples(std::span<const float> samples,
                                    std::optional<std::int64_t> sourceSampleRate,
                                    DiarizerTimelineUpdate& update) {
  addAudio(samples, sourceSampleRate);
  return process(update);
}

bool LSEENDDiarizer::runChunks(bool warmupTracking, const ProgressCallback* progress,
                               DiarizerTimelineUpdate& update) {
  if (!session_ || !model_) throw LSEENDError::notInitialized();
  const LSEENDMetadata& metadata = model_->metadata();
  const std::int64_t samplesPerChunk =
      metadata.hopLength * metadata.subsampling * metadata.chunkSize;
  const std::int64_t readyChunks = session_->readyChunks();
  std::int64_t total = readyChunks * samplesPerChunk;
  accumulator_.clear();
  accumulator_.reserve(
      static_cast<std::size_t>(readyChunks * metadata.maxSpeakers * metadata.chunkSize));

  std::int64_t chunks = 0;
  try {
    while (LSEENDInput* input = session_->emitNextChunk()) {
      if (warmupTracking) {
        input->setWarmupFrames(std::max<std::int64_t>(
            0, std::min(metadata.chunkSize, metadata.convDelay - framesFedToModel_)));
      }
      model_->predict(*input, accumulator_);
      // Counted once the chunk's frames are in hand, so a failed chunk leaves no gap behind.
      if (warmupTracking) framesFedToModel_ += metadata.chunkSize;
      ++chunks;
      if (progress != nullptr && *progress) {
        const std::int64_t processed = chunks * samplesPerChunk;
        // The session may cut more chunks than were ready when the run began.
        total = std::max(total, processed);
        (*progress)(processed, total, chunks);
      }
    }
  } catch (...) {
    // The chunks already run have moved the model's state and the queues on: their frames must
    // reach the timeline, or every later frame would be numbered too early.
    if (!accumulator_.empty()) timeline_->addPredictions(accumulator_, {});
    throw;
  }
  if (accumulator_.empty()) return false;
  timeline_->addPredictions(accumulator_, {}, update);
  return true;
}

void LSEENDDiarizer::reset() {
  if (session_) session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  timeline_->withLock([](DiarizerTimeline::Locked& locked) { locked.resetUnlocked(false); });
}

void LSEENDDiarizer::cleanup() {
  if (session_) session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  model_.reset();
  session_.reset();
  modelFrameHz_.reset();
  numSpeakers_.reset();
  targetSampleRate_.reset();
  isAvailable_ = false;
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::finalizeSession() {
  if (finalized_) return std::nullopt;
  if (!session_) throw LSEENDError::notInitialized();
  session_->drainRightContextWithSilence(true);
  DiarizerTimelineUpdate update;
  const bool ran = runChunks(true, nullptr, update);
  timeline_->withLock([](DiarizerTimeline::Locked& locked) { locked.finalizeUnlocked(); });
  finalized_ = true;
  if (!ran) return std::nullopt;
  return update;
}

void LSEENDDiarizer::startWholeRecording(std::optional<bool> keepingSpeakers) {
  if (!session_ || !model_) throw LSEENDError::notInitialized();
  // Speakers enrolled before the run keep their names; a finished session's speakers go.
  const bool keep = keepingSpeakers.value_or(!timeline_->hasSegments());
  session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  timeline_->withLock([keep](DiarizerTimeline::Locked& locked) { locked.resetUnlocked(keep); });
}

void LSEENDDiarizer::finishWholeRecording(bool finalizeOnCompletion,
                                          const ProgressCallback& progress) {
  if (finalizeOnCompletion) session_->drainRightContextWithSilence(true);
  DiarizerTimelineUpdate update;
  runChunks(true, &progress, update);
  if (finalizeOnCompletion) {
    timeline_->withLock([](DiarizerTimeline::Locked& locked) { locked.finalizeUnlocked(); });
    finalized_ = true;
  }
}

DiarizerTimeline& LSEENDDiarizer::processComplete(std::span<const float> samples,
                                                  std::optional<std::int64_t> sourceSampleRate,
                                                  std::optional<bool> keepingSpeakers,
                                                  bool finalizeOnCompletion,
                                                  const ProgressCallback& progressCallback) {
  startWholeRecording(keepingSpeakers);
  addAudio(samples, sourceSampleRate);
  finishWholeRecording(finalizeOnCompletion, progressCallback);
  return *timeline_;
}

DiarizerTimeline& LSEENDDiarizer::processCompleteFile(const std::filesystem::path& url,
                                                      std::optional<bool> keepingSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const ProgressCallback& progressCallback) {
  startWholeRecording(keepingSpeakers);
  session_->enqueueAudioFile(url);
  finishWholeRecording(finalizeOnCompletion, progressCallback);
  return *timeline_;
}

std::set<std::int64_t> LSEENDDiarizer::occupiedSpeakerIndices(
    const std::optional<std::string>& name) const {
  return timeline_->withLock([&name](DiarizerTimeline::Locked& locked) {
    std::set<std::int64_t> indices;
    for (const auto& [index, speaker] : locked.speakers()) {
      if (!name || speaker->name()) indices.insert(index);
    }
    return indices;
  });
}

std::optional<std::int64_t> LSEENDDiarizer::chooseEnrolledIndex(
    const DiarizerTimelineUpdate& update, const std::set<std::int64_t>& occupied,
    const std::optional<std::string>& name, bool overwritingAssignedSpeakerName) {
  std::map<std::int64_t, float> scores;
  for (const auto* segments : {&update.finalizedSegments, &update.tentativeSegments}) {
    for (const DiarizerSegment& segment : *segments) {
      scores[segment.speakerIndex] +=
          segment.activity * static_cast<float>(segment.endFrame - segment.startFrame);
    }
  }
  std::optional<std::int64_t> chosen;
  bool chosenFree = false;
  float chosenScore = 0.0f;
  for (const auto& [index, score] : scores) {
    const bool free = !occupied.contains(index);
    if (!chosen || (free && !chosenFree) || (free == chosenFree && score > chosenScore)) {
      chosen = index;
      chosenFree = free;
      chosenScore = score;
    }
  }
  if (chosen && name && !overwritingAssignedSpeakerName && !chosenFree) return std::nullopt;
  return chosen;
}

std::shared_ptr<DiarizerSpeaker> LSEENDDiarizer::enrollSpeaker(
    std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate,
    std::optional<std::string> name, bool overwritingAssignedSpeakerName) {
  if (!session_) throw LSEENDError::notInitialized();
  const auto sessionSnapshot = session_->takeSnapshot();
  const auto timelineSnapshot = timeline_->snapshot();
  const std::int64_t framesBefore = framesFedToModel_;
  const auto rollBack = [&] {
    session_->rollback(sessionSnapshot, false);
    timeline_->restore(timelineSnapshot, false);
    framesFedToModel_ = framesBefore;
  };

  if (timeline_->hasSegments()) {
    logger_.warning("Enrolling speaker mid session. The timeline will be reset if successful.");
  }
  DiarizerTimelineUpdate update;
  std::set<std::int64_t> occupied;
  bool ran = false;
  try {
    session_->drainRightContextWithSilence(true);
    runChunks(true, nullptr, update);
    // Taken before the sample runs: its own segments make a speaker of every slot it touches.
    occupied = occupiedSpeakerIndices(name);
    session_->enqueueAudio(samples,
                           sourceSampleRate
                               ? std::optional<double>(static_cast<double>(*sourceSampleRate))
                               : std::nullopt,
                           false);
    session_->drainRightContextWithSilence(true);
    ran = runChunks(false, nullptr, update);
  } catch (...) {
    // A failed trial must not leave the sample's voice in the model or its frames in the
    // timeline, whatever step it failed in.
    rollBack();
    throw;
  }
  if (!ran || update.finalizedSegments.empty()) {
    rollBack();
    return nullptr;
  }
  const auto chosen = chooseEnrolledIndex(update, occupied, name, overwritingAssignedSpeakerName);
  auto speaker = chosen ? timeline_->nameSpeaker(name, *chosen) : nullptr;
  if (!speaker) {
    rollBack();
    return nullptr;
  }
  timeline_->withLock([](DiarizerTimeline::Locked& locked) { locked.resetUnlocked(true); });
  framesFedToModel_ = 0;
  return speaker;
}

}  // namespace corvane
