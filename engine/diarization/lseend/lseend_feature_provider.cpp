#include "engine/diarization/lseend/lseend_feature_provider.h"

#include <algorithm>

#include "engine/foundation/audio_converter.h"
#include "engine/foundation/audio_mel_spectrogram.h"

namespace corvane {

namespace {

StreamingChunkQueue lseendAudioQueue(const LSEENDMetadata& m) {
  const std::int64_t halfFFT = m.nFFT() / 2;
  return StreamingChunkQueue(m.chunkSize * m.subsampling * m.hopLength, halfFFT,
                             halfFFT - m.hopLength, 1);
}

StreamingChunkQueue lseendMelQueue(const LSEENDMetadata& m) {
  return StreamingChunkQueue(m.chunkSize * m.subsampling, m.contextSize,
                             m.contextSize - m.subsampling + 1, m.nMels);
}

std::vector<float> lseendDecoderMask(const LSEENDMetadata& m) {
  std::vector<float> mask(static_cast<std::size_t>(m.convDelay + m.chunkSize), 1.0f);
  std::fill_n(mask.begin(), m.convDelay, 0.0f);
  return mask;
}

}  // namespace

LSEENDFeatureProvider::LSEENDFeatureProvider(const LSEENDMetadata& m,
                                             std::optional<Snapshot> snapshot)
    : melSpectrogram_(std::make_unique<AudioMelSpectrogram>(
          static_cast<int>(m.sampleRate), static_cast<int>(m.nMels), static_cast<int>(m.nFFT()),
          static_cast<int>(m.hopLength), static_cast<int>(m.winLength), 1, 0.0f, 1e-10f,
          AudioMelSpectrogram::LogFloorMode::clamped, true)),
      converter_(std::make_unique<AudioConverter>(static_cast<double>(m.sampleRate))),
      input_(m, snapshot ? std::optional<LSEENDState>(snapshot->state) : std::nullopt),
      melQueue_(snapshot ? snapshot->melQueue : lseendMelQueue(m)),
      audioQueue_(snapshot ? snapshot->audioQueue : lseendAudioQueue(m)),
      cmnMean_(snapshot ? snapshot->cmnMean
                        : std::vector<float>(static_cast<std::size_t>(m.nMels), 0.0f)),
      cmnCount_(snapshot ? snapshot->cmnCount : 0),
      decoderMaskEnd_(snapshot ? snapshot->decoderMaskEnd : 0),
      decoderMask_(lseendDecoderMask(m)),
      flushSampleCount_(m.hopLength * (m.convDelay * m.subsampling + m.contextSize) + m.nFFT() / 2),
      chunkFrames_(m.chunkSize),
      nMels_(m.nMels) {}

LSEENDFeatureProvider::~LSEENDFeatureProvider() = default;

std::int64_t LSEENDFeatureProvider::readyChunks() const {
  std::lock_guard guard(lock_);
  return melQueue_.readyChunks();
}

void LSEENDFeatureProvider::enqueueAudio(std::span<const float> samples,
                                         std::optional<double> sampleRate,
                                         bool eagerPreprocessing) {
  std::lock_guard guard(lock_);
  const double targetRate = static_cast<double>(melSpectrogram_->sampleRate());
  if (sampleRate && !samples.empty() && *sampleRate != targetRate) {
    audioQueue_.append(converter_->resample(samples, *sampleRate, targetRate));
  } else {
    audioQueue_.append(samples);
  }
  if (eagerPreprocessing) processPendingAudio();
}

std::int64_t LSEENDFeatureProvider::enqueueAudioFile(const std::filesystem::path& path) {
  const auto samples = converter_->resampleAudioFile(path);
  std::lock_guard guard(lock_);
  audioQueue_.append(samples);
  processPendingAudio();
  return static_cast<std::int64_t>(samples.size());
}

void LSEENDFeatureProvider::drainRightContextWithSilence(bool flush) {
  std::lock_guard guard(lock_);
  audioQueue_.appendZeros(flushSampleCount_);
  const std::int64_t chunk = audioQueue_.chunkFloats();
  const std::int64_t r =
      std::max<std::int64_t>(0, audioQueue_.unreadFloats() - audioQueue_.contextFloats()) % chunk;
  audioQueue_.appendZeros((chunk - r) % chunk);
  if (flush) processPendingAudio();
}

void LSEENDFeatureProvider::processPendingAudio() {
  const auto taken = audioQueue_.popAllChunks();
  if (!taken) return;
  AudioMelSpectrogram::FlatResult& mel = mel_;
  melSpectrogram_->computeFlat(*taken, mel, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded);
  const auto bins = static_cast<std::size_t>(nMels_);
  const auto frames = static_cast<std::size_t>(mel.frameCount);
  float* values = mel.features.data();
  for (std::size_t i = 0; i < frames * bins; ++i) values[i] *= log10Scale;
  float* mean = cmnMean_.data();
  for (std::size_t t = 0; t < frames; ++t) {
    ++cmnCount_;
    const auto count = static_cast<float>(cmnCount_);
    float* frame = values + t * bins;
    for (std::size_t m = 0; m < bins; ++m) {
      mean[m] += (frame[m] - mean[m]) / count;
      frame[m] -= mean[m];
    }
  }
  melQueue_.append(std::span<const float>(values, frames * bins));
}

LSEENDInput* LSEENDFeatureProvider::emitNextChunk() {
  std::lock_guard guard(lock_);
  processPendingAudio();
  const auto window = melQueue_.popWindow();
  if (!window) return nullptr;
  const auto maskCount = static_cast<std::int64_t>(decoderMask_.size());
  const std::int64_t end = std::min(maskCount, decoderMaskEnd_ + chunkFrames_);
  decoderMaskEnd_ = end;
  const std::int64_t warmup = std::min(chunkFrames_, maskCount - end);
  const std::span<const float> maskWindow(decoderMask_.data() + (end - chunkFrames_),
                                          static_cast<std::size_t>(chunkFrames_));
  input_.loadInputs(*window, maskWindow, warmup);
  return &input_;
}

LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::takeSnapshot() const {
  std::lock_guard guard(lock_);
  return Snapshot{
      input_.state().deepCopy(), melQueue_, audioQueue_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::inspect() const {
  std::lock_guard guard(lock_);
  return Snapshot{input_.state(), melQueue_, audioQueue_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

void LSEENDFeatureProvider::rollback(const Snapshot& snapshot, bool keepingState) {
  std::lock_guard guard(lock_);
  if (!keepingState) input_.setState(snapshot.state);
  melQueue_ = snapshot.melQueue;
  audioQueue_ = snapshot.audioQueue;
  cmnMean_ = snapshot.cmnMean;
  cmnCount_ = snapshot.cmnCount;
  decoderMaskEnd_ = snapshot.decoderMaskEnd;
}

void LSEENDFeatureProvider::reset() {
  std::lock_guard guard(lock_);
  std::fill(cmnMean_.begin(), cmnMean_.end(), 0.0f);
  cmnCount_ = 0;
  decoderMaskEnd_ = 0;
  melQueue_.reset();
  audioQueue_.reset();
  input_.resetState();
}

}  // namespace corvane
