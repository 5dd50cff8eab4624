#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/diarization/lseend/lseend_input.h"
#include "engine/diarization/lseend/lseend_metadata.h"
#include "engine/diarization/lseend/streaming_chunk_queue.h"
#include "engine/foundation/audio_mel_spectrogram.h"

namespace corvane {

class AudioConverter;

// The LS-EEND feature session: audio in pieces of any size becomes mean-normalised log-mel
// frames, cut into the overlapping windows the model takes, one model input per chunk with the
// mask of the output frames that are valid. Audio and frames wait in two queues until a whole
// chunk with its context is there, so the windows do not depend on how the audio was cut. Every
// operation takes the session's lock.
class LSEENDFeatureProvider {
 public:
  struct Snapshot {
    LSEENDState state;
    StreamingChunkQueue melQueue;
    StreamingChunkQueue audioQueue;
    std::vector<float> cmnMean;
    std::int64_t cmnCount = 0;
    std::int64_t decoderMaskEnd = 0;
  };

  // log10(e): natural-log mel values to base 10.
  static constexpr float log10Scale = 0.43429446f;

  // Array errors of the input are thrown.
  explicit LSEENDFeatureProvider(const LSEENDMetadata& metadata,
                                 std::optional<Snapshot> snapshot = std::nullopt);
  ~LSEENDFeatureProvider();
  LSEENDFeatureProvider(const LSEENDFeatureProvider&) = delete;
  LSEENDFeatureProvider& operator=(const LSEENDFeatureProvider&) = delete;

  std::int64_t readyChunks() const;
  std::int64_t flushSampleCount() const { return flushSampleCount_; }
  const AudioConverter& converter() const { return *converter_; }

  // Samples at `sampleRate` (at the model's rate when absent), resampled when the rate differs.
  // The converter's error leaves the queue as it was. Eagerly, mel frames are made at once.
  void enqueueAudio(std::span<const float> samples, std::optional<double> sampleRate,
                    bool eagerPreprocessing);
  // The whole file at the model's rate; returns the samples added. File errors are thrown.
  std::int64_t enqueueAudioFile(const std::filesystem::path& path);
  // Silence that lets the last frames out: half a transform, the right context and the model's
  // delay, then up to whole audio chunks.
  void drainRightContextWithSilence(bool flush);
  // The input of the next chunk, or null when none is ready. It is the session's one input
  // object, overwritten by the next call. LSEENDError invalidInputSize when a window does not
  // fit the input's arrays.
  LSEENDInput* emitNextChunk();

  // A deep copy of the model state with copies of the queues and statistics; the array error is
  // thrown.
  Snapshot takeSnapshot() const;
  // The snapshot's queues and statistics, and unless `keepingState` its state arrays (installed,
  // not copied: a snapshot serves one roll-back of the state).
  void rollback(const Snapshot& snapshot, bool keepingState);
  void reset();

  // For tests: the queues and the running mean as they stand.
  Snapshot inspect() const;

 private:
  void processPendingAudio();

  std::unique_ptr<AudioMelSpectrogram> melSpectrogram_;
  AudioMelSpectrogram::FlatResult mel_;  // reused by every chunk
  std::unique_ptr<AudioConverter> converter_;
  LSEENDInput input_;
  StreamingChunkQueue melQueue_;
  StreamingChunkQueue audioQueue_;
  std::vector<float> cmnMean_;
  std::int64_t cmnCount_ = 0;
  std::int64_t decoderMaskEnd_ = 0;
  mutable std::mutex lock_;
  std::vector<float> decoderMask_;
  std::int64_t flushSampleCount_;
  std::int64_t chunkFrames_;
  std::int64_t nMels_;
};

}  // namespace corvane
