#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/clock/clock.h"

namespace sayl {

class TapWriter;

// The slot of the recording in progress and the pre-roll ring that fills while there is none.
// Captured buffers arrive through route() on the capture's delivery thread: they go to the
// writer when a recording is active, otherwise into the ring, which keeps about the last 0.3 s of
// input in reused buffers. Installing a writer writes the recent ring first, under the same lock
// the delivery thread needs, so the file holds the pre-roll and then the live buffers without a
// gap.
// Lock order: the box's lock before a writer's lock.
class WriterBox {
 public:
  // Ring buffers older than this at a writer's installation are not written.
  static constexpr double preRollMaxAgeSeconds = 0.5;

  explicit WriterBox(platform::clock::Clock& clock) : clock_(clock) {}

  // Empties and disables the ring, then, with a limit and slot size, preallocates
  // (limit + slotFrames − 1) / slotFrames + 1 slots of `format`.
  void configurePreRoll(std::uint32_t frameLimit, const platform::audio::FormatRef& format,
                        std::uint32_t slotFrames);
  // Forgets the ring's audio; its slots stay for reuse.
  void clearRing();

  // The capture handler.
  void route(const std::shared_ptr<platform::audio::PcmBuffer>& buffer);

  // Makes `writer` the recording's and writes the ring's buffers captured within the last
  // 0.5 s, oldest first; answers their frame count (in input frames).
  std::uint32_t installWriter(std::shared_ptr<TapWriter> writer);
  std::shared_ptr<TapWriter> takeWriter();
  bool hasWriter();
  // The active writer, if any (for reading its statistics).
  std::shared_ptr<TapWriter> writer();

  // Ring state, for tests and logs.
  std::size_t slotCount();
  std::size_t ringCount();
  std::uint32_t preRollFrames();

 private:
  void appendPreRoll(const platform::audio::PcmBuffer& buffer);

  platform::clock::Clock& clock_;
  std::mutex lock_;
  std::shared_ptr<TapWriter> writer_;
  std::vector<std::shared_ptr<platform::audio::PcmBuffer>> ringSlots_;
  std::vector<platform::clock::Instant> ringCapturedAt_;
  std::size_t ringHead_ = 0;
  std::size_t ringCount_ = 0;
  std::uint32_t preRollFrames_ = 0;
  std::uint32_t preRollFrameLimit_ = 0;
};

}  // namespace sayl
