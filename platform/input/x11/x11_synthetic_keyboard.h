#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/synthetic_keyboard.h"

class QObject;
struct _XDisplay;

namespace platform::input::x11 {

// Posts keys through the XTEST extension. A character no key of the layout types (at the plain
// or the Shift level) is typed on a spare key code (one the keymap leaves empty), mapped to it
// for the moment. A spare keeps its character until typing has paused for kKeymapCatchUp, since
// applications read a key by the keymap of the moment they handle it; then the spares are given
// back. A text whose characters the spares still free cannot hold is refused whole.
class X11SyntheticKeyboard : public SyntheticKeyboard {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  // `now` tells the time. None when the X server cannot be reached or lacks XTEST.
  static std::unique_ptr<X11SyntheticKeyboard> open(std::shared_ptr<SyntheticEventLedger> ledger,
                                                    Now now = std::chrono::steady_clock::now);
  ~X11SyntheticKeyboard() override;

  bool postKeys(std::span<const KeyStroke> strokes) override;
  bool typeText(std::string_view text) override;
  bool postNeutralKeyTap() override;

 private:
  X11SyntheticKeyboard(_XDisplay* display, std::shared_ptr<SyntheticEventLedger> ledger, Now now);

  struct Press {
    unsigned x11Code;
    bool withShift;
  };

  void readMapping();
  std::optional<Press> findOnLayout(unsigned long keysym) const;
  bool mapSpares(const std::vector<unsigned long>& keysyms);
  void restoreSpares();
  void scheduleRestore();
  void post(unsigned x11Code, bool down);
  // Releases the modifier keys held now (and Caps Lock's lock when asked); returns what to put
  // back afterwards.
  std::vector<unsigned> liftModifiers(bool includingCapsLock);
  void putBack(const std::vector<unsigned>& lifted);
  // The highest key code that types nothing and is not lent out as a spare; 0 when none.
  unsigned neutralKey();

  _XDisplay* display_;
  std::shared_ptr<SyntheticEventLedger> ledger_;
  Now now_;
  int minCode_ = 8;
  int maxCode_ = 255;
  int perCode_ = 0;
  std::vector<unsigned long> mapping_;
  std::map<unsigned long, unsigned> spares_;
  std::chrono::steady_clock::time_point lastSpareUse_;
  std::unique_ptr<QObject> timerContext_;
};

}  // namespace platform::input::x11
