/*
 * Lays a text or number on the screen first and then speaks it. Both paths wait out a run pause
 * before they touch PrintMode or the screen, and PrintMode is set before WriteScreen because that
 * call reads it.
 */
#include "runtime/print.h"

#include <chrono>
#include <string>

#include "platform/services.h"
#include "runtime/machine.h"
#include "runtime/numbers.h"
#include "runtime/run_pause.h"
#include "runtime/screen.h"

namespace runtime {
namespace {

constexpr std::chrono::milliseconds kPausePerMark{300};

bool IsPauseMark(char c) { return c == '.' || c == ',' || c == ';' || c == '?'; }

}  // namespace

void PrintText(std::string_view text, std::uint8_t mode) {
  WaitWhileRunPaused();
  Machine().PrintMode = mode;
  WriteScreen(text);
  if (text.empty()) return;

  std::string_view rest = text;
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= 32) rest.remove_prefix(1);
  // Only an unbroken row of marks counts: " ..Go" sleeps 600 ms and speaks "Go", but ". .Go"
  // sleeps 300 ms and speaks " .Go".
  if (!rest.empty() && IsPauseMark(rest.front())) {
    while (!rest.empty() && IsPauseMark(rest.front())) {
      platform::TheClock().sleepFor(kPausePerMark);  // blocks; keys wait for the next event pass
      rest.remove_prefix(1);
    }
    SpeakForRun(rest);
  } else {
    SpeakForRun(text);
  }
}

void PrintNumber(std::uint8_t mode, double value) {
  WaitWhileRunPaused();
  const std::string s = NumberText(value);
  Machine().PrintMode = mode;
  WriteScreen(s);
  if (!s.empty()) SpeakForRun(s);
}

}  // namespace runtime
