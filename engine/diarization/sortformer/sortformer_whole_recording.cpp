#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "engine/diarization/sortformer/sortformer_diarizer.h"
#include "engine/diarization/sortformer/sortformer_log_text.h"
#include "engine/foundation/audio_converter.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

std::string enrolledWho(const std::optional<std::string>& name) {
  return name ? "named '" + *name + "'" : "(no name)";
}

}  // namespace

DiarizerTimeline& SortformerDiarizer::processComplete(std::span<const float> samples,
                                                      std::optional<std::int64_t> sourceSampleRate,
                                                      std::optional<bool> keepingSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const ProgressCallback& progressCallback) {
  const std::vector<float> audio = resampled(samples, sourceSampleRate);
  std::lock_guard guard(lock_);
  return processCompleteLocked(audio, keepingSpeakers, finalizeOnCompletion, progressCallback);
}

DiarizerTimeline& SortformerDiarizer::processCompleteFile(
    const std::filesystem::path& url, std::optional<bool> keepingSpeakers,
    bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
  const AudioConverter converter(static_cast<double>(config_.sampleRate));
  const std::vector<float> audio = converter.resampleAudioFile(url);
  std::lock_guard guard(lock_);
  return processCompleteLocked(audio, keepingSpeakers, finalizeOnCompletion, progressCallback);
}

DiarizerTimeline& SortformerDiarizer::processCompleteLocked(
    std::span<const float> samples, std::optional<bool> keepingSpeakers, bool finalizeOnCompletion,
    const ProgressCallback& progressCallback) {
  requireModel();
  const bool keep =
      keepingSpeakers.value_or(features_.samplesReceived() == 0 && diarizerChunkIndex_ == 0);
  if (!keep) state_ = SortformerStreamingState(config_);
  resetSession(keep);

  SortformerFeatureLoader loader(config_, samples);
  const auto total = static_cast<std::int64_t>(samples.size());
  ChunkPass pass;
  std::int64_t chunks = 0;
  while (auto chunk = loader.next()) {
    runChunk(chunk->chunkFeatures, chunk->chunkLength, chunk->leftOffset, chunk->rightOffset, pass);
    ++chunks;
    if (progressCallback) {
      progressCallback(
          std::min(total, diarizerChunkIndex_ * config_.coreFrames() * config_.melStride), total,
          chunks);
    }
  }
  const auto values = static_cast<std::int64_t>(pass.confirmed.size() + pass.tentative.size());
  numFramesProcessed_ = values / config_.numSpeakers;
  if (config_.debugMode) {
    std::cout << "[DEBUG] Phase 2 complete: diarizerChunks=" << diarizerChunkIndex_
              << ", totalProbs=" << values << ", totalFrames=" << numFramesProcessed_ << std::endl;
  }
  timeline_.rebuild(pass.confirmed, pass.tentative, keep, finalizeOnCompletion);
  return timeline_;
}

std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollSpeaker(
    std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate,
    std::optional<std::string> name, bool overwritingAssignedSpeakerName) {
  const std::string who = enrolledWho(name);
  if (samples.empty()) {
    logger_.warning("Failed to enroll speaker " + who + " because no speech detected");
    return nullptr;
  }
  const std::vector<float> audio = resampled(samples, sourceSampleRate);
  std::lock_guard guard(lock_);
  requireModel();
  if (timeline_.hasSegments()) {
    logger_.warning(
        "Trying to enroll a speaker while timeline has segments; timeline will be reset");
  }
  std::set<std::int64_t> known;
  timeline_.withLock([&](DiarizerTimeline::Locked& locked) {
    locked.resetUnlocked(true);
    for (const auto& [index, speaker] : locked.speakers()) known.insert(index);
  });
  // A failed enrollment must leave no trace of the sample's voice in the cache and FIFO.
  const SortformerStreamingState before = state_;
  const auto forgetEnrollment = [&] {
    resetFeatures();
    diarizerChunkIndex_ = 0;
    numFramesProcessed_ = 0;
  };
  const auto keepKnownSpeakers = [&] {
    timeline_.resetKeepingSpeakers(
        [&](const DiarizerSpeaker& speaker) { return known.count(speaker.index()) > 0; });
  };
  const auto rollBack = [&] {
    state_ = before;
    keepKnownSpeakers();
    forgetEnrollment();
  };

  resetFeatures();
  diarizerChunkIndex_ = 0;
  features_.append(audio);
  features_.flush();

  std::map<std::int64_t, std::int64_t> speechFrames;
  DiarizerTimelineUpdate update;
  try {
    bool ran = processLocked(update);
    if (!ran) {
      const float minimum = static_cast<float>(config_.chunkLen + config_.chunkRightContext) *
                            static_cast<float>(config_.melStride) *
                            static_cast<float>(config_.subsamplingFactor) /
                            static_cast<float>(config_.sampleRate);
      logger_.warning("Failed to enroll speaker " + who +
                      ": not enough audio was provided. Please provide at least " +
                      sortformerFixedDecimals(minimum, 2) + " seconds of speech.");
      rollBack();
      return nullptr;
    }
    DiarizerTimelineUpdate last;
    while (ran) {
      for (const DiarizerSegment& segment : update.finalizedSegments) {
        speechFrames[segment.speakerIndex] += segment.endFrame - segment.startFrame;
      }
      std::swap(last, update);
      ran = processLocked(update);
    }
    for (const DiarizerSegment& segment : last.tentativeSegments) {
      speechFrames[segment.speakerIndex] += segment.endFrame - segment.startFrame;
    }
  } catch (...) {
    rollBack();
    throw;
  }

  std::optional<std::int64_t> chosen;
  std::int64_t chosenFrames = 0;
  for (const auto& [index, frames] : speechFrames) {
    if (!chosen || frames > chosenFrames) {
      chosen = index;
      chosenFrames = frames;
    }
  }
  if (!chosen || chosenFrames < 1) {
    logger_.warning("Failed to enroll speaker " + who + " because no speech detected");
    rollBack();
    return nullptr;
  }
  const auto speakers = timeline_.speakers();
  const auto holder = speakers.find(*chosen);
  if (holder != speakers.end()) {
    if (const auto oldName = holder->second->name()) {
      if (!overwritingAssignedSpeakerName) {
        logger_.warning("Failed to enroll speaker " + who +
                        ": diarizer matched existing speaker '" + *oldName + "' at index " +
                        platform::text::integerText(*chosen) +
                        " and overwritingAssignedSpeakerName=false");
        rollBack();
        return nullptr;
      }
      logger_.warning("Newly-enrolled speaker " + who + " will overwrite the old one named " +
                      *oldName + " at index " + platform::text::integerText(*chosen));
    }
  }
  std::shared_ptr<DiarizerSpeaker> enrolled = timeline_.nameSpeaker(name, *chosen);
  if (enrolled) known.insert(*chosen);
  keepKnownSpeakers();
  const float seconds = static_cast<float>(audio.size()) / static_cast<float>(config_.sampleRate);
  logger_.info("Enrolled speaker " + who + " with " + platform::text::integerText(audio.size()) +
               " samples (" + sortformerFixedDecimals(seconds, 1) +
               "s), spkcache=" + platform::text::integerText(state_.spkcacheLength) +
               ", fifo=" + platform::text::integerText(state_.fifoLength));
  forgetEnrollment();
  return enrolled;
}

}  // namespace corvane
