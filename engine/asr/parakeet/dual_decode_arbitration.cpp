#include "engine/asr/parakeet/dual_decode_arbitration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "platform/error/stop_check.h"
#include "platform/text/characters.h"

namespace corvane {

namespace {

using Decision = ChunkProcessor::ChunkStartDecision;

constexpr float minimumCountRatioC = 1.15f;
constexpr float minimumAgreement = 0.75f;
constexpr float confidenceBand = 0.03f;
constexpr float minimumCountRatioB = 0.6f;
constexpr float maximumCountRatioB = 0.9f;
constexpr float confidenceMarginB = 0.001f;

float meanConfidence(const DualDecodeArbitration::Tally& tally) {
  return tally.tokenCount == 0 ? -std::numeric_limits<float>::infinity()
                               : tally.confidenceSum / static_cast<float>(tally.tokenCount);
}

char letter(DualDecodeArbitration::Layout layout) {
  switch (layout) {
    case DualDecodeArbitration::Layout::A:
      return 'A';
    case DualDecodeArbitration::Layout::B:
      return 'B';
    case DualDecodeArbitration::Layout::C:
      return 'C';
  }
  return 'A';
}

// Decodes chunks of one recording one after the other on the calling recognizer.
class SequentialChunkDecoder {
 public:
  SequentialChunkDecoder(const ChunkProcessor& processor, AsrManager& manager, int decoderLayers,
                         std::optional<Language> language, std::stop_token stop)
      : processor_(processor),
        manager_(manager),
        decoderLayers_(decoderLayers),
        language_(language),
        stop_(std::move(stop)),
        geometry_{DualDecodeArbitration::chunkSamples,
                  processor.strideSamples(DualDecodeArbitration::chunkSamples), 0,
                  DualDecodeArbitration::warmupPrefixSamples},
        speechEnd_(processor.trailingSpeechEnd()) {}

  std::int64_t strideSamples() const { return geometry_.strideSamples; }

  std::vector<ChunkToken> decode(const Decision& decision, int index) const {
    const auto window = processor_.chunkWindow(decision.start, index, decision.useWarmupPrefix,
                                               geometry_, speechEnd_);
    if (!window) return {};
    std::vector<float> samples(static_cast<std::size_t>(window->readEnd - window->readStart), 0.0f);
    processor_.sampleSource()->copySamples(samples, window->readStart,
                                           window->readEnd - window->readStart);
    return processor_
        .decodeChunk(std::move(samples), decoderLayers_, window->contextSamples,
                     window->globalSampleOffset, window->isLastChunk, manager_,
                     DualDecodeArbitration::bufferSamples, language_, window->warmStartFrame, index,
                     0, stop_)
        .tokens;
  }

 private:
  const ChunkProcessor& processor_;
  AsrManager& manager_;
  int decoderLayers_;
  std::optional<Language> language_;
  std::stop_token stop_;
  ChunkProcessor::ChunkGeometry geometry_;
  std::int64_t speechEnd_;
};

}  // namespace

void DualDecodeArbitration::Tally::add(const std::vector<ChunkToken>& list) {
  lists.push_back(list);
  tokenCount += static_cast<int>(list.size());
  for (const ChunkToken& token : list) confidenceSum += token.confidence;
}

bool DualDecodeArbitration::applies(const AsrManager& manager) {
  const std::optional<AsrModels> models = manager.asrModels();
  return manager.config().dualDecodeArbitration && models && isV3Family(models->version()) &&
         !manager.usesMelChunkContext();
}

int DualDecodeArbitration::agreementWindowFrames(double overlapSeconds) {
  // Whole frames of the overlap: 2.0 s is 25 frames however 2.0 / 0.08 rounds in binary.
  const auto frames = static_cast<int>(std::floor(overlapSeconds / 0.08 + 1e-9));
  return frames / 2;
}

DualDecodeArbitration::Statistics DualDecodeArbitration::statistics(const Tally& a, const Tally& b,
                                                                    const Tally& c,
                                                                    int agreementWindow) {
  Statistics result;
  result.countA = a.tokenCount;
  result.countB = b.tokenCount;
  result.countC = c.tokenCount;
  result.confidenceA = meanConfidence(a);
  result.confidenceB = meanConfidence(b);
  result.confidenceC = meanConfidence(c);
  if (a.tokenCount == 0) return result;
  const auto countA = static_cast<float>(a.tokenCount);
  result.ratioB = static_cast<float>(b.tokenCount) / countA;
  result.ratioC = static_cast<float>(c.tokenCount) / countA;
  int matches = 0;
  for (std::size_t index = 0; index < a.lists.size(); ++index) {
    static const std::vector<ChunkToken> none;
    const std::vector<ChunkToken>& partners = index < c.lists.size() ? c.lists[index] : none;
    for (const ChunkToken& token : a.lists[index]) {
      const bool partnered = std::any_of(partners.begin(), partners.end(), [&](const auto& p) {
        return p.token == token.token && std::abs(p.timestamp - token.timestamp) <= agreementWindow;
      });
      if (partnered) ++matches;
    }
  }
  result.agreement = static_cast<float>(matches) / countA;
  return result;
}

DualDecodeArbitration::Layout DualDecodeArbitration::decide(const Statistics& s) {
  if (s.countA == 0) return Layout::A;
  const float lowerBand = s.confidenceA - confidenceBand;
  const float upperBand = s.confidenceA + confidenceBand;
  if (s.ratioC >= minimumCountRatioC && s.agreement >= minimumAgreement &&
      s.confidenceC <= upperBand && s.confidenceC >= lowerBand) {
    return Layout::C;
  }
  const float marginB = s.confidenceA + confidenceMarginB;
  if (s.ratioB >= minimumCountRatioB && s.ratioB <= maximumCountRatioB && s.confidenceB > marginB) {
    return Layout::B;
  }
  return Layout::A;
}

std::string DualDecodeArbitration::shortestText(float value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string DualDecodeArbitration::probeLine(const Statistics& s, Layout winner) {
  return "[dual-decode probe] A=(n=" + std::to_string(s.countA) +
         ", conf=" + shortestText(s.confidenceA) + ") B=(n=" + std::to_string(s.countB) +
         ", conf=" + shortestText(s.confidenceB) + ") C=(n=" + std::to_string(s.countC) +
         ", conf=" + shortestText(s.confidenceC) + ") B/A=" + shortestText(s.ratioB) +
         " C/A=" + shortestText(s.ratioC) + " C-agree=" + shortestText(s.agreement) + " -> " +
         letter(winner);
}

ASRResult DualDecodeArbitration::process(const ChunkProcessor& processor, AsrManager& manager,
                                         int decoderLayers, std::optional<Language> language,
                                         const std::function<void(double)>& progressHandler,
                                         std::chrono::steady_clock::time_point startTime,
                                         std::stop_token stop) {
  const AppLogger logger("ChunkProcessor");
  const SequentialChunkDecoder decoder(processor, manager, decoderLayers, language, stop);
  const std::int64_t stride = decoder.strideSamples();
  const std::vector<Decision> layoutA = processor.planChunkStarts(chunkSamples, stride, false);
  const std::vector<Decision> layoutB =
      processor.planChunkStarts(chunkSamples, stride, true, warmupPrefixSamples);
  const std::vector<Decision> layoutC = processor.uniformChunkStarts(stride);
  const auto chunkCountA = static_cast<double>(layoutA.size());
  const auto report = [&](double fraction) {
    if (progressHandler) progressHandler(std::min(fraction, 1.0));
  };

  std::vector<std::vector<ChunkToken>> lists;
  lists.push_back(decoder.decode(layoutA.front(), 0));
  report(1.0 / chunkCountA);

  const int lastProbe = layoutA.size() >= 4 ? lastProbeIndex : static_cast<int>(layoutA.size()) - 1;
  Tally tallyA, tallyB, tallyC;
  for (int index = 1; index <= lastProbe; ++index) {
    platform::throwIfStopped(stop);
    const auto at = static_cast<std::size_t>(index);
    const std::vector<ChunkToken> listA = decoder.decode(layoutA[at], index);
    tallyA.add(listA);
    // B and C reuse A's transcript wherever their chunk would be the same audio.
    if (at >= layoutB.size() ||
        (!layoutB[at].useWarmupPrefix && layoutB[at].start == layoutA[at].start)) {
      tallyB.add(listA);
    } else {
      tallyB.add(decoder.decode(layoutB[at], index));
    }
    if (at >= layoutC.size() || layoutC[at].start == layoutA[at].start) {
      tallyC.add(listA);
    } else {
      tallyC.add(decoder.decode(layoutC[at], index));
    }
  }

  const Statistics stats =
      statistics(tallyA, tallyB, tallyC, agreementWindowFrames(processor.overlapSeconds()));
  const Layout winner = decide(stats);
  logger.debug(probeLine(stats, winner));

  const Tally& winningTally =
      winner == Layout::A ? tallyA : (winner == Layout::B ? tallyB : tallyC);
  const std::vector<Decision>& winningLayout =
      winner == Layout::A ? layoutA : (winner == Layout::B ? layoutB : layoutC);
  lists.insert(lists.end(), winningTally.lists.begin(), winningTally.lists.end());
  if (lastProbe > 0) report((lastProbe + 1) / chunkCountA);

  for (std::size_t index = static_cast<std::size_t>(std::max(lastProbe, 0)) + 1;
       index < winningLayout.size(); ++index) {
    platform::throwIfStopped(stop);
    lists.push_back(decoder.decode(winningLayout[index], static_cast<int>(index)));
    report(static_cast<double>(index + 1) / chunkCountA);
  }

  const auto vocabulary = manager.vocabulary();
  std::vector<ChunkToken> tokens = lists.front();
  if (lists.size() > 1) {
    const auto wordBoundaries = ChunkProcessor::wordBoundaryTokenIds(*vocabulary);
    const auto caseVariants = ChunkProcessor::tokenIdsByLowercasedPiece(*vocabulary);
    for (std::size_t index = 1; index < lists.size(); ++index) {
      tokens = processor.mergeChunkTokens(tokens, lists[index], wordBoundaries, caseVariants);
    }
  }
  std::stable_sort(tokens.begin(), tokens.end(), [](const ChunkToken& a, const ChunkToken& b) {
    return a.timestamp < b.timestamp;
  });
  if (lists.size() > 1) tokens = processor.removeDuplicateWords(tokens, *vocabulary);

  std::vector<int> ids, timestamps, durations;
  std::vector<float> confidences;
  for (const ChunkToken& token : tokens) {
    ids.push_back(token.token);
    timestamps.push_back(token.timestamp);
    confidences.push_back(token.confidence);
    durations.push_back(token.duration);
  }
  ASRResult result;
  result.text = manager.convertTokensToText(ids);
  result.tokenTimings = manager.buildTokenTimings(ids, timestamps, confidences, durations);
  result.confidence = manager.calculateConfidence(
      static_cast<int>(ids.size()), platform::text::trimmingWhitespace(result.text).empty(),
      confidences);
  result.duration = static_cast<double>(processor.totalSamples()) / manager.config().sampleRate;
  result.processingTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
  return result;
}

}  // namespace corvane
