#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/asr/streaming/sliding_window_asr_error.h"
#include "engine/asr/streaming/sliding_window_asr_manager.h"
#include "engine/asr/streaming/sliding_window_transcriber.h"

namespace corvane {
namespace sliding_window_decoding_test {

// One window's scripted answer: its tokens with their frames in the window, one confidence for
// all, and how many kept tokens the seam repair withdraws; or a failure.
struct Answer {
  std::vector<int> tokens;
  std::vector<int> frames;
  float confidence = 0.5f;
  int drop = 0;
  bool fails = false;
};

// What the recognizer asked for one window.
struct Call {
  std::size_t samples = 0;
  int frameOffset = 0;
  bool isLastChunk = false;
  std::vector<int> previousTokens;
  std::vector<int> previousFrames;
  // The decoder state it was handed: the last token of the window before, kept across windows.
  std::optional<int> lastToken;
};

// A transcriber that answers each window from a script (no tokens once it runs out) and records
// what it was asked. Its pieces spell words; "▁" starts one.
class ScriptedTranscriber final : public SlidingWindowTranscriber {
 public:
  explicit ScriptedTranscriber(std::vector<Answer> answers)
      : answers_(answers.begin(), answers.end()) {}

  const std::vector<Call>& calls() const { return calls_; }

  int sampleRate() const override { return 16000; }
  int decoderLayers() const override { return 2; }

  SlidingWindowResult transcribeWindow(std::span<const float> samples,
                                       TdtDecoderState& decoderState,
                                       std::span<const int> previousTokens,
                                       std::span<const int> previousFrames, int frameOffset,
                                       bool isLastChunk, std::optional<Language>,
                                       std::stop_token) override {
    calls_.push_back({samples.size(), frameOffset, isLastChunk,
                      std::vector<int>(previousTokens.begin(), previousTokens.end()),
                      std::vector<int>(previousFrames.begin(), previousFrames.end()),
                      decoderState.lastToken});
    Answer answer;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    if (answer.fails) throw std::runtime_error("scripted window failure");
    if (!answer.tokens.empty()) decoderState.lastToken = answer.tokens.back();
    SlidingWindowResult result;
    result.tokens = answer.tokens;
    result.timestamps = answer.frames;
    result.confidences.assign(answer.tokens.size(), answer.confidence);
    result.droppedPreviousTokenCount = answer.drop;
    return result;
  }

  std::string convertTokensToText(std::span<const int> tokenIds) const override {
    std::string text;
    for (const int id : tokenIds) {
      const std::string& piece = pieces().at(id);
      text += piece.starts_with("\u2581") ? " " + piece.substr(3) : piece;
    }
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }

  std::vector<TokenTiming> buildTokenTimings(std::span<const int> tokenIds,
                                             std::span<const int> frames,
                                             std::span<const float> confidences) const override {
    std::vector<TokenTiming> timings;
    for (std::size_t i = 0; i < tokenIds.size() && i < frames.size(); ++i) {
      timings.push_back({pieces().at(tokenIds[i]), tokenIds[i], frames[i] * 0.08,
                         (frames[i] + 1) * 0.08, confidences[i]});
    }
    return timings;
  }

  float calculateConfidence(int tokenCount, bool isEmpty,
                            std::span<const float> confidences) const override {
    if (isEmpty || tokenCount == 0) return 0.1f;
    return confidences.front();
  }

  void cleanup() override {}

  static const std::map<int, std::string>& pieces() {
    static const std::map<int, std::string> table{{1, "\u2581good"},     {2, "\u2581morning"},
                                                  {3, "\u2581everyone"}, {4, "\u2581hello"},
                                                  {5, "\u2581world"},    {6, "."},
                                                  {7, "\u2581wor"},      {8, "ld"}};
    return table;
  }

 private:
  std::deque<Answer> answers_;
  std::vector<Call> calls_;
};

enum Token {
  good = 1,
  morning = 2,
  everyone = 3,
  hello = 4,
  world = 5,
  period = 6,
  wor = 7,
  ld = 8
};

// Windows on whole encoder frames: 1.6 s chunks with 0.8 s of context on each side, and text
// confirmed from 2 s of stream on. Window k starts at max(0, k × 25600 − 12800).
SlidingWindowAsrConfig alignedConfig() {
  SlidingWindowAsrConfig config = SlidingWindowAsrConfig::withChunk(1.6, 0.85);
  config.leftContextSeconds = 0.8;
  config.rightContextSeconds = 0.8;
  config.minContextForConfirmation = 2.0;
  return config;
}

struct Recognizer {
  explicit Recognizer(std::vector<Answer> answers, SlidingWindowAsrConfig config = alignedConfig())
      : transcriber(std::make_shared<ScriptedTranscriber>(std::move(answers))),
        manager(std::move(config)) {
    manager.useTranscriber(transcriber);
    manager.start(AudioSource::microphone);
  }

  // Enough stream for `windows` live windows.
  void feedWindows(int windows) {
    manager.processNewSamples(std::vector<float>(38400 + (windows - 1) * 25600, 0.0f));
  }

  std::shared_ptr<ScriptedTranscriber> transcriber;
  SlidingWindowAsrManager manager;
};

// The window a call decoded: its length, its start in encoder frames and whether it was the last.
struct Window {
  std::size_t samples;
  int frameOffset;
  bool isLastChunk;

  bool operator==(const Window&) const = default;
};

TEST(SlidingWindowDecodingTest, WindowsOfTheDefaultPreset) {
  struct Case {
    const char* name;
    std::vector<int> feeds;
    std::vector<Window> live;
    std::vector<Window> flushed;
  };
  // The flush has no right context, and its last window reaches back to span up to a chunk and
  // its left context.
  const std::vector<Case> cases{
      {"two live windows and a short last one",
       {400000},
       {{208000, 0, false}, {240000, 112, false}},
       {{208000, 150, true}}},
      {"arriving in pieces",
       {100000, 108000, 176000, 16000},
       {{208000, 0, false}, {240000, 112, false}},
       {{208000, 150, true}}},
      {"all in the flush", {100000}, {}, {{100000, 0, true}}},
      {"a flush of a full centre and a rest",
       {207999},
       {},
       {{176000, 0, false}, {207999, 0, true}}},
      {"nothing at all", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recognizer r({}, SlidingWindowAsrConfig::defaultConfig());
    for (const int feed : c.feeds) r.manager.processNewSamples(std::vector<float>(feed, 0.0f));
    const auto windows = [&r] {
      std::vector<Window> decoded;
      for (const Call& call : r.transcriber->calls()) {
        decoded.push_back({call.samples, call.frameOffset, call.isLastChunk});
      }
      return decoded;
    };
    EXPECT_EQ(windows(), c.live);
    r.manager.finish();
    std::vector<Window> all = c.live;
    all.insert(all.end(), c.flushed.begin(), c.flushed.end());
    EXPECT_EQ(windows(), all);
  }
}

TEST(SlidingWindowDecodingTest, SeamsKeepEachTokenOnceAndTakeWithdrawnOnesOutOfTheText) {
  struct Case {
    const char* name;
    std::vector<Answer> windows;
    std::vector<int> tokens;
    std::vector<int> frames;
    std::string confirmed;
    std::string volatileText;
    std::string final;
  };
  // Window k starts at stream frame 0, 10, 30, 50, ...
  const std::vector<Case> cases{
      {"new words are appended at their stream frames",
       {{{good, morning}, {2, 5}}, {{everyone}, {25}}},
       {good, morning, everyone},
       {2, 5, 35},
       "",
       "good morning everyone",
       "good morning everyone"},
      {"a word the next window heard again is withdrawn with its space",
       {{{good, morning, everyone}, {2, 5, 9}}, {{everyone, hello}, {0, 6}, 0.5f, 1}},
       {good, morning, everyone, hello},
       {2, 5, 10, 16},
       "",
       "good morning everyone hello",
       "good morning everyone hello"},
      {"a word the seam split is withdrawn piece by piece and heard whole",
       {{{hello, wor, ld}, {2, 8, 9}}, {{world, period}, {0, 3}, 0.5f, 2}},
       {hello, world, period},
       {2, 10, 13},
       "",
       "hello world.",
       "hello world."},
      {"withdrawing more than was kept empties the text",
       {{{hello}, {2}}, {{hello, world}, {0, 4}, 0.5f, 5}},
       {hello, world},
       {10, 14},
       "",
       "hello world",
       "hello world"},
      {"a confident window confirms what was volatile before it",
       {{{good}, {2}, 0.9f}, {{morning}, {25}, 0.9f}, {{everyone}, {20}, 0.3f}},
       {good, morning, everyone},
       {2, 35, 50},
       "good",
       "morning everyone",
       "good morning everyone"},
      {"a withdrawn word leaves the volatile text a confirming window started",
       {{{good}, {2}, 0.9f}, {{morning}, {25}, 0.9f}, {{morning, everyone}, {0, 4}, 0.3f, 1}},
       {good, morning, everyone},
       {2, 30, 34},
       "good",
       "morning everyone",
       "good morning everyone"},
      {"frames fewer than tokens are kept as -1",
       {{{good, morning, everyone}, {2}}},
       {good, morning, everyone},
       {2, -1, -1},
       "",
       "good morning everyone",
       "good morning everyone"},
      {"a failed window adds nothing and the stream goes on",
       {{{good}, {2}}, {{}, {}, 0.5f, 0, true}, {{morning}, {4}}},
       {good, morning},
       {2, 34},
       "",
       "good morning",
       "good morning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recognizer r(c.windows);
    r.feedWindows(static_cast<int>(c.windows.size()));
    EXPECT_EQ(r.manager.accumulatedTokens(), c.tokens);
    EXPECT_EQ(r.manager.accumulatedTokenTimestamps(), c.frames);
    EXPECT_EQ(r.manager.confirmedTranscript(), c.confirmed);
    EXPECT_EQ(r.manager.volatileTranscript(), c.volatileText);
    // Each window is decoded against the tokens kept before it, seam withdrawals included.
    const auto& calls = r.transcriber->calls();
    ASSERT_EQ(calls.size(), c.windows.size());
    EXPECT_TRUE(calls.front().previousTokens.empty());
    EXPECT_EQ(r.manager.finish(), c.final);
  }
}

TEST(SlidingWindowDecodingTest, TheDecoderStateCarriesAcrossWindowsAndAFailureStartsItAfresh) {
  Recognizer r({{{good}, {2}}, {{morning}, {4}}, {{}, {}, 0.5f, 0, true}, {{everyone}, {6}}});
  r.feedWindows(4);
  std::vector<std::optional<int>> handed;
  std::vector<std::vector<int>> previous;
  for (const Call& call : r.transcriber->calls()) {
    handed.push_back(call.lastToken);
    previous.push_back(call.previousTokens);
  }
  EXPECT_EQ(handed, (std::vector<std::optional<int>>{std::nullopt, good, morning, std::nullopt}));
  EXPECT_EQ(previous,
            (std::vector<std::vector<int>>{{}, {good}, {good, morning}, {good, morning}}));
  EXPECT_EQ(r.manager.failedWindowCount(), 1);
  EXPECT_EQ(r.manager.processedChunks(), 3);
}

TEST(SlidingWindowDecodingTest, EveryWindowPublishesWhatItAddedAtItsStreamTimes) {
  Recognizer r({{{good, morning}, {2, 5}, 0.9f}, {{morning, everyone}, {0, 4}, 0.4f, 1}});
  auto updates = r.manager.transcriptionUpdates();
  r.feedWindows(2);
  std::vector<std::string> texts;
  std::vector<bool> confirmed;
  std::vector<std::vector<double>> starts;
  while (auto update = updates.tryNext()) {
    texts.push_back(update->text);
    confirmed.push_back(update->isConfirmed);
    std::vector<double> times;
    for (const TokenTiming& timing : update->tokenTimings) times.push_back(timing.startTime);
    starts.push_back(times);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"good morning", "morning everyone"}));
  EXPECT_EQ(confirmed, (std::vector<bool>{true, false}));
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], (std::vector<double>{2 * 0.08, 5 * 0.08}));
  EXPECT_EQ(starts[1], (std::vector<double>{10 * 0.08, 14 * 0.08}));
}

TEST(SlidingWindowDecodingTest, FinishThrowsWhenEveryWindowFailed) {
  Recognizer r({{{}, {}, 0.5f, 0, true}, {{}, {}, 0.5f, 0, true}, {{}, {}, 0.5f, 0, true}});
  r.feedWindows(2);
  EXPECT_THROW(r.manager.finish(), SlidingWindowAsrError);
}

}  // namespace sliding_window_decoding_test
}  // namespace corvane
