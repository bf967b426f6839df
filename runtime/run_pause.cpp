#include "runtime/run_pause.h"

#include <string>

#include "platform/services.h"
#include "speech/speech_layer.h"

namespace runtime {
namespace {

bool& Paused() {
  static bool paused = false;
  return paused;
}

// The run's last line, and whether something cut it before its end (the key that opens a menu, the
// menu's own speech).
struct RunLine {
  std::string text;
  bool cut = false;
};

RunLine& LastLine() {
  static RunLine line;
  return line;
}

void SayLine(std::string_view text) {
  LastLine().text = text;
  for (;;) {
    const std::uint64_t cuts = speech::State().speechCuts;
    speech::SpeakAndWait(text);
    LastLine().cut = speech::State().speechCuts != cuts;
    if (!Paused()) return;
    platform::ThePump().waitWhile(Paused());
    if (!LastLine().cut) return;
  }
}

}  // namespace

void SetRunPaused(bool paused) { Paused() = paused; }

bool RunPaused() { return Paused(); }

void ForgetRunLine() { LastLine() = {}; }

void WaitWhileRunPaused() {
  if (!Paused()) return;
  platform::ThePump().waitWhile(Paused());
  // The line the player was hearing when the menu came is said again before the run goes on.
  if (LastLine().cut) SayLine(std::string(LastLine().text));
}

void SpeakForRun(std::string_view text) {
  WaitWhileRunPaused();
  SayLine(text);
}

}  // namespace runtime
