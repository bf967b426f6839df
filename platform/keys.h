#pragma once
// Keys as the handlers see them: Windows virtual-key codes, the modifier set of a key-down, and which
// keys were held as of the event being handled.

namespace platform {

namespace vk {
inline constexpr int kBack = 8, kTab = 9, kReturn = 13, kShift = 16, kControl = 17, kMenu = 18, kEscape = 27,
                     kSpace = 32, kPrior = 33, kNext = 34, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39,
                     kDown = 40, kInsert = 45, kDelete = 46, kF1 = 112, kF2 = 113, kF4 = 115, kF6 = 117, kF7 = 118,
                     kF8 = 119, kOemSlash = 191, kOemUnknown = 0xDF;
// The numeric keypad with Num Lock on: digits 96-105, then * + - . / (108, the separator, is not on
// our keyboards). Keypad Enter is kReturn.
inline constexpr int kNumpad0 = 96, kMultiply = 106, kAdd = 107, kSubtract = 109, kDecimal = 110, kDivide = 111;
// Letters and digits are their ASCII capitals and digits: 'A' is 65, '0' is 48.
}  // namespace vk

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Which keys were down when the event being handled was generated (not the live keyboard).
class KeyState {
 public:
  virtual ~KeyState() = default;
  virtual bool held(int virtual_key) const = 0;
};

}  // namespace platform
