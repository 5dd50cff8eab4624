#include "app/audio/writer_box.h"

#include <algorithm>

#include "app/audio/tap_writer.h"

namespace sayl {

using platform::audio::PcmBuffer;

void WriterBox::configurePreRoll(std::uint32_t frameLimit, const platform::audio::FormatRef& format,
                                 std::uint32_t slotFrames) {
  std::lock_guard guard(lock_);
  preRollFrameLimit_ = frameLimit;
  ringSlots_.clear();
  ringCapturedAt_.clear();
  ringHead_ = 0;
  ringCount_ = 0;
  preRollFrames_ = 0;
  if (frameLimit == 0 || slotFrames == 0) return;
  const std::uint32_t slotTotal = (frameLimit + slotFrames - 1) / slotFrames + 1;
  for (std::uint32_t i = 0; i < slotTotal; ++i) {
    auto slot = PcmBuffer::make(format, slotFrames);
    if (!slot) break;
    ringSlots_.push_back(std::move(slot));
    ringCapturedAt_.push_back(platform::clock::Instant{});
  }
}

void WriterBox::clearRing() {
  std::lock_guard guard(lock_);
  ringCount_ = 0;
  preRollFrames_ = 0;
}

void WriterBox::route(const std::shared_ptr<PcmBuffer>& buffer) {
  std::unique_lock guard(lock_);
  if (auto writer = writer_) {
    guard.unlock();
    writer->writeTapBuffer(*buffer);
    return;
  }
  appendPreRoll(*buffer);
}

void WriterBox::appendPreRoll(const PcmBuffer& buffer) {
  const std::uint32_t frames = buffer.frameLength();
  if (preRollFrameLimit_ == 0 || frames == 0 || buffer.channelCount() == 0) return;

  // Every slot holds audio still wanted: grow by one in front of the head, so the oldest entry
  // stays the oldest.
  if (ringCount_ == ringSlots_.size()) {
    auto grown = PcmBuffer::make(buffer.format(), frames);
    if (!grown) return;
    ringSlots_.insert(ringSlots_.begin() + static_cast<std::ptrdiff_t>(ringHead_),
                      std::move(grown));
    ringCapturedAt_.insert(ringCapturedAt_.begin() + static_cast<std::ptrdiff_t>(ringHead_),
                           platform::clock::Instant{});
  }

  auto& slot = ringSlots_[ringHead_];
  const bool fits = slot->frameCapacity() >= frames &&
                    (slot->format() == buffer.format() || *slot->format() == *buffer.format());
  if (!fits) {
    auto replacement = PcmBuffer::make(buffer.format(), frames);
    if (!replacement) return;
    slot = std::move(replacement);
  }
  for (std::uint32_t channel = 0; channel < buffer.channelCount(); ++channel)
    std::copy_n(buffer.channelData(channel), frames, slot->channelData(channel));
  slot->setFrameLength(frames);

  ringCapturedAt_[ringHead_] = clock_.now();
  ringHead_ = (ringHead_ + 1) % ringSlots_.size();
  ++ringCount_;
  preRollFrames_ += frames;

  while (preRollFrames_ > preRollFrameLimit_ && ringCount_ > 0) {
    const std::size_t oldest = (ringHead_ + ringSlots_.size() - ringCount_) % ringSlots_.size();
    preRollFrames_ -= ringSlots_[oldest]->frameLength();
    --ringCount_;
  }
}

std::uint32_t WriterBox::installWriter(std::shared_ptr<TapWriter> writer) {
  std::lock_guard guard(lock_);
  writer_ = std::move(writer);
  const auto cutoff = clock_.now() - platform::clock::seconds(preRollMaxAgeSeconds);
  std::uint32_t written = 0;
  const std::size_t slotTotal = ringSlots_.size();
  for (std::size_t age = ringCount_; age > 0; --age) {
    const std::size_t index = (ringHead_ + slotTotal - age) % slotTotal;
    if (ringCapturedAt_[index] < cutoff) continue;
    writer_->writeTapBuffer(*ringSlots_[index]);
    written += ringSlots_[index]->frameLength();
  }
  ringCount_ = 0;
  preRollFrames_ = 0;
  return written;
}

std::shared_ptr<TapWriter> WriterBox::takeWriter() {
  std::lock_guard guard(lock_);
  return std::exchange(writer_, nullptr);
}

bool WriterBox::hasWriter() {
  std::lock_guard guard(lock_);
  return writer_ != nullptr;
}

std::shared_ptr<TapWriter> WriterBox::writer() {
  std::lock_guard guard(lock_);
  return writer_;
}

std::size_t WriterBox::slotCount() {
  std::lock_guard guard(lock_);
  return ringSlots_.size();
}

std::size_t WriterBox::ringCount() {
  std::lock_guard guard(lock_);
  return ringCount_;
}

std::uint32_t WriterBox::preRollFrames() {
  std::lock_guard guard(lock_);
  return preRollFrames_;
}

}  // namespace sayl
