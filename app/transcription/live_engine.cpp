#include "app/transcription/live_engine.h"

#include <utility>

#include "platform/async/serial_executor.h"
#include "platform/audio/pcm_buffer.h"

namespace sayl {
namespace {

template <typename... Callables>
struct Overloaded : Callables... {
  using Callables::operator()...;
};
template <typename... Callables>
Overloaded(Callables...) -> Overloaded<Callables...>;

}  // namespace

LiveEngine::LiveEngine(Recognizer recognizer,
                       std::shared_ptr<platform::async::SerialExecutor> executor)
    : recognizer_(std::move(recognizer)), executor_(std::move(executor)) {}

LiveEngine::~LiveEngine() = default;

std::optional<LiveEngine::Kind> LiveEngine::kindOf(CorvaneEngine engine) {
  switch (engine.kind) {
    case CorvaneEngine::Kind::nemotronEnglish:
      return Kind::nemotron;
    case CorvaneEngine::Kind::nemotronMultilingual:
      return Kind::multilingual;
    case CorvaneEngine::Kind::parakeetUnified:
      return Kind::unified;
    case CorvaneEngine::Kind::parakeetTdt:
    case CorvaneEngine::Kind::cohere:
      return std::nullopt;
  }
  return std::nullopt;
}

double LiveEngine::chunkSeconds(Kind kind) {
  switch (kind) {
    case Kind::nemotron:
      return 1.12;
    case Kind::multilingual:
      return 2.24;
    case Kind::unified:
      return 0.56;
  }
  return 1.12;
}

QCoro::Task<void> LiveEngine::append(std::shared_ptr<const platform::audio::PcmBuffer> buffer) {
  return executor_->run([recognizer = recognizer_, buffer = std::move(buffer)] {
    std::visit(Overloaded{
                   [&](const std::shared_ptr<UnifiedStreamingRecognizer>& unified) {
                     unified->appendAudio(*buffer);
                     unified->processBufferedAudio();
                   },
                   [&](const auto& nemotron) { nemotron->processAudio(*buffer); },
               },
               recognizer);
  });
}

QCoro::Task<std::string> LiveEngine::finish() {
  return executor_->run([recognizer = recognizer_] {
    return std::visit(Overloaded{
                          [](const std::shared_ptr<NemotronMultilingualRecognizer>& multilingual) {
                            return multilingual->flush();
                          },
                          [](const auto& other) { return other->finish(); },
                      },
                      recognizer);
  });
}

QCoro::Task<void> LiveEngine::reset() {
  return executor_->run(
      [recognizer = recognizer_] { std::visit([](const auto& r) { r->reset(); }, recognizer); });
}

QCoro::Task<void> LiveEngine::setPartialTranscriptCallback(PartialTranscriptHandler handler) {
  return executor_->run([recognizer = recognizer_, handler = std::move(handler)] {
    std::visit([&](const auto& r) { r->setPartialTranscriptCallback(handler); }, recognizer);
  });
}

QCoro::Task<std::optional<std::string>> LiveEngine::detectedLanguage() {
  return executor_->run([recognizer = recognizer_]() -> std::optional<std::string> {
    if (const auto* multilingual =
            std::get_if<std::shared_ptr<NemotronMultilingualRecognizer>>(&recognizer)) {
      return (*multilingual)->detectedLanguage();
    }
    return std::nullopt;
  });
}

QCoro::Task<void> LiveEngine::cleanup() {
  return executor_->run(
      [recognizer = recognizer_] { std::visit([](const auto& r) { r->cleanup(); }, recognizer); });
}

}  // namespace sayl
