#include "app/audio/tap_writer.h"

#include <exception>
#include <string>

#include "app/audio/recorder_log.h"
#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_file.h"
#include "platform/log/logger.h"

namespace sayl {

using platform::audio::AudioConverter;
using platform::audio::AudioFileWriter;
using platform::audio::PcmBuffer;

std::shared_ptr<TapWriter> TapWriter::make(std::unique_ptr<AudioFileWriter> file, Format input,
                                           Format target,
                                           std::optional<AudioMeterStream::Continuation> meter,
                                           std::optional<LivePCMStream::Continuation> live,
                                           platform::clock::Clock& clock,
                                           std::shared_ptr<RecordingSampleSink> samples) {
  auto converter = AudioConverter::make(input, target);
  if (!converter) {
    const std::string from = input ? input->description() : "none";
    const std::string to = target ? target->description() : "none";
    recorderLog().error("No converter from %{public}@ to %{public}@", from, to);
    return nullptr;
  }
  return std::shared_ptr<TapWriter>(
      new TapWriter(std::move(file), std::move(converter), std::move(input), std::move(target),
                    std::move(meter), std::move(live), clock, std::move(samples)));
}

TapWriter::TapWriter(std::unique_ptr<AudioFileWriter> file,
                     std::unique_ptr<AudioConverter> converter, Format input, Format target,
                     std::optional<AudioMeterStream::Continuation> meter,
                     std::optional<LivePCMStream::Continuation> live, platform::clock::Clock& clock,
                     std::shared_ptr<RecordingSampleSink> samples)
    : file_(std::move(file)),
      converter_(std::move(converter)),
      cachedInputFormat_(std::move(input)),
      targetFormat_(std::move(target)),
      frameRatio_(targetFormat_->sampleRate / cachedInputFormat_->sampleRate),
      meterStream_(std::move(meter)),
      live_(std::move(live)),
      clock_(clock),
      samples_(std::move(samples)),
      lastBufferAt_(clock.now()),
      meter_(targetFormat_->sampleRate) {}

TapWriter::~TapWriter() { close(); }

void TapWriter::close() {
  std::lock_guard guard(lock_);
  if (closed_) return;
  closed_ = true;
  writeResamplerTail();
  try {
    file_->close();
  } catch (const std::exception& error) {
    recorderLog().error("Failed to write audio buffer: %{public}s", error.what());
    tellSampleSink([](RecordingSampleSink& sink) { sink.abandon(); });
    samples_.reset();
  }
  tellSampleSink([](RecordingSampleSink& sink) { sink.finish(); });
  samples_.reset();
}

void TapWriter::writeTapBuffer(const Buffer& buffer) {
  std::lock_guard guard(lock_);
  if (failure_ || closed_) return;
  if (buffer.format() != cachedInputFormat_) reconfigure(buffer.format());
  if (converterFailed_) return;
  lastBufferAt_ = clock_.now();

  const auto capacity = static_cast<std::uint32_t>(buffer.frameLength() * frameRatio_) + 16;
  auto output = PcmBuffer::make(targetFormat_, capacity);
  if (!output) return;
  try {
    converter_->convert(buffer, *output);
  } catch (const std::exception& error) {
    fail("audio conversion failed", std::string("Audio conversion failed: ") + error.what());
    return;
  }
  if (output->frameLength() == 0) return;

  if (auto frame = meter_.measure(output->samples(0)); frame && meterStream_)
    meterStream_->yield(*frame);

  writeToFile(*output);
  if (live_) live_->yield(LivePCMChunk{std::move(output)});
}

void TapWriter::writeToFile(const Buffer& output) {
  try {
    file_->write(output);
    tellSampleSink([&output](RecordingSampleSink& sink) { sink.append(output.samples(0)); });
  } catch (const platform::audio::AudioError& error) {
    if (error.kind() == platform::audio::AudioErrorKind::diskFull) {
      fail("disk full",
           std::string("Failed to write audio buffer: disk full (") + error.what() + ")");
    } else {
      fail(error.what(), std::string("Failed to write audio buffer: ") + error.what());
    }
  } catch (const std::exception& error) {
    fail(error.what(), std::string("Failed to write audio buffer: ") + error.what());
  }
}

void TapWriter::fail(std::string reason, const std::string& logLine) {
  recorderLog().error("%{public}s", logLine);
  const double kept = static_cast<double>(file_->framesWritten()) / targetFormat_->sampleRate;
  failure_ = TapWriterFailure{std::move(reason), kept};
  tellSampleSink([](RecordingSampleSink& sink) { sink.abandon(); });
  samples_.reset();
}

template <typename Call>
void TapWriter::tellSampleSink(Call call) {
  if (!samples_) return;
  try {
    call(*samples_);
  } catch (const std::exception& error) {
    recorderLog().error("The recording's sample sink failed: %{public}s", error.what());
    samples_.reset();
  }
}

// The resampler holds back a few milliseconds of audio; when its input ends (the recording, or
// the route), they still belong in the file.
void TapWriter::writeResamplerTail() {
  if (failure_ || converterFailed_) return;
  auto tail = PcmBuffer::make(targetFormat_, converter_->outputCapacityFor(0) + 4096);
  if (!tail) return;
  std::uint32_t frames = 0;
  try {
    frames = converter_->flush(*tail);
  } catch (const std::exception& error) {
    fail("audio conversion failed", std::string("Audio conversion failed: ") + error.what());
    return;
  }
  if (frames > 0) writeToFile(*tail);
}

void TapWriter::reconfigure(const Format& format) {
  if (format && *format == *converter_->inputFormat()) {
    cachedInputFormat_ = format;
    converterFailed_ = false;
    return;
  }
  if (auto converter = AudioConverter::make(format, targetFormat_)) {
    writeResamplerTail();
    converter_ = std::move(converter);
    converterFailed_ = false;
    cachedInputFormat_ = format;
    frameRatio_ = targetFormat_->sampleRate / format->sampleRate;
    return;
  }
  if (!converterFailed_) {
    const std::string description = format ? format->description() : "none";
    recorderLog().error("No converter from %{public}@ after route change", description);
  }
  converterFailed_ = true;
  cachedInputFormat_ = format;
}

}  // namespace sayl
