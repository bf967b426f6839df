// A run holds still while a menu is open over it, over fakes: a line the menu cut is said again once
// it closes, and nothing of the run goes on meanwhile.
#include "runtime/run_pause.h"

#include "runtime/input.h"
#include "runtime/print.h"
#include "runtime_fixture.h"

namespace {

using runtime::Machine;
using runtime::SetRunPaused;
using Texts = std::vector<std::string>;

class RunPause : public RuntimeTest {};

// The engine's reports, as the notify sink would set them.
void SpeechBegins() { speech::State().Sapi4Speaking = true; }
void SpeechEnds() { speech::State().Sapi4Speaking = false; }

TEST_F(RunPause, ALineAMenuCutIsSaidAgainFromItsStartWhenTheMenuCloses) {
  pump.then(SpeechBegins);
  pump.then([] {
    SetRunPaused(true);  // the menu opens and says its title over the line
    speech::StopEverySpeech();
    SpeechEnds();
  });
  pump.then([&] {
    EXPECT_EQ(spoken(), Texts{"chce\x9A pravidl\xE1?"}) << "not said again while the menu is open";
    SetRunPaused(false);
  });
  runtime::PrintText("chce\x9A pravidl\xE1?", 0);
  EXPECT_EQ(spoken(), (Texts{"chce\x9A pravidl\xE1?", "chce\x9A pravidl\xE1?"}));
  EXPECT_TRUE(pump.idle());
}

// The key that opens a menu (Alt) cuts the line before the menu is there; the run goes on to its
// next step, which finds the menu open: the line is said again when it closes.
TEST_F(RunPause, ALineTheMenusKeyCutIsSaidAgainWhenTheMenuCloses) {
  pump.then(SpeechBegins);
  pump.then([] {
    speech::StopSpeech();  // Alt
    SpeechEnds();
  });
  runtime::PrintText("chce\x9A k\xF3\x64y?", 0);
  SetRunPaused(true);
  pump.then([] { SetRunPaused(false); });
  EXPECT_EQ(runtime::PollKey(), "");
  EXPECT_EQ(spoken(), (Texts{"chce\x9A k\xF3\x64y?", "chce\x9A k\xF3\x64y?"}));

  // A line heard to its end is not said again after a menu.
  log.clear();
  runtime::PrintText("hra hokej.", 0);
  SetRunPaused(true);
  pump.then([] { SetRunPaused(false); });
  runtime::PollKey();
  EXPECT_EQ(spoken(), Texts{"hra hokej."});
}

TEST_F(RunPause, NothingOfTheRunGoesOnWhileAMenuIsOpen) {
  const struct {
    const char* name;
    std::function<void()> step;
  } rows[] = {
      {"a line", [] { runtime::PrintText("g\xF3l", 0); }},
      {"a number", [] { runtime::PrintNumber(0, 10); }},
      {"a key poll", [] { EXPECT_EQ(runtime::PollKey(), "k"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    runtime::ResetMachineState();
    log.clear();
    SetRunPaused(true);
    pump.then([] { Machine().KeyBuffer = "k"; });  // the player answers while the menu is open
    pump.then([&] {
      EXPECT_EQ(Machine().KeyBuffer, "k") << "the key is not taken while the menu is open";
      EXPECT_EQ(Line(0), std::string()) << "nothing printed";
      EXPECT_TRUE(spoken().empty()) << "nothing said";
      SetRunPaused(false);
    });
    row.step();
    EXPECT_TRUE(pump.idle());
  }
}

}  // namespace
